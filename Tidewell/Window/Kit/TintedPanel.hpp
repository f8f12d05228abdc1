#pragma once
#include <QColor>
#include <QFrame>

#include <optional>

class QVBoxLayout;

namespace tw {

// A note, hint or preview on a rounded panel of its tint at 8 % (no tint: the neutral panel
// fill), spanning the width it is offered with its content on the leading side.
class TintedPanel : public QFrame {
 public:
  TintedPanel(std::optional<QColor> tint, int padding, QWidget* parent = nullptr);

  QColor fillColor() const;
  QVBoxLayout* content() const { return content_; }
  // 8 unless a surface asks for rounder corners (the ask-your-agent card: 10).
  void setCornerRadius(int radius);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> tint_;
  QVBoxLayout* content_;
  int cornerRadius_ = 8;
};

}  // namespace tw
