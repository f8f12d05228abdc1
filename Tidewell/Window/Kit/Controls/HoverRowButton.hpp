#pragma once
// A flat row-wide button whose content is laid out by child widgets: it draws only a rounded
// hover fill. Painted directly rather than through a style sheet, so pages with many rows stay
// quick to build.
#include <QPushButton>

namespace tw {

class HoverRowButton final : public QPushButton {
 public:
  explicit HoverRowButton(double cornerRadius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double cornerRadius_;
};

}  // namespace tw
