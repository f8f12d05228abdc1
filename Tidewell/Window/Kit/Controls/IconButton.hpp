#pragma once
#include <QColor>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/InteractiveButton.hpp"

namespace tw {

// An icon-only button: secondary glyph, primary on the hover fill under the pointer, press fill
// and shrink while pressed; tertiary, unlit and still when disabled.
class IconButton final : public InteractiveButton {
 public:
  IconButton(const char* systemImage, int iconSide, QWidget* parent = nullptr);
  ControlEnvironment::Level foregroundLevel() const;
  QColor stateFill() const;
  QSize sizeHint() const override { return {iconSide_ + 6, iconSide_ + 6}; }

 protected:
  void paintButton(QPainter& painter) override;

 private:
  const char* systemImage_;
  int iconSide_;
};

}  // namespace tw
