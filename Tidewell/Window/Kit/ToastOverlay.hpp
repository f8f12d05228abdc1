#pragma once
#include <QWidget>

#include <cstdint>
#include <memory>

class QVBoxLayout;

namespace tw {

class ToastCenter;

// Draws the toast queue in the bottom-trailing corner of its parent and tells the center which
// bubble the pointer holds.
class ToastOverlay final : public QWidget {
 public:
  ToastOverlay(std::shared_ptr<ToastCenter> center, QWidget* parent);
  ~ToastOverlay() override;

  void rebuild();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  std::shared_ptr<ToastCenter> center_;
  QVBoxLayout* bubbles_ = nullptr;
  std::uint64_t observer_ = 0;
};

}  // namespace tw
