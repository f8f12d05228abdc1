#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"

#include <QCoreApplication>
#include <QKeySequence>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

CloseButton::CloseButton(std::function<void()> action, const std::optional<QString>& help, QWidget* parent)
    : HoverPressButton(4, false, parent) {
  setObjectName(QStringLiteral("sheet-close"));
  setToolTip(plainToolTip(help.value_or(QCoreApplication::translate("CloseButton", "Close (esc)"))));
  setAccessibleName(QCoreApplication::translate("CloseButton", "Close"));
  setShortcut(QKeySequence(Qt::Key_Escape));
  setLabelPainter(
      [this](QPainter& painter, const QRectF& area) {
        ControlPaint::drawGlyph(painter, ControlPaint::Glyph::xmark, area.adjusted(6, 6, -6, -6),
                                ControlEnvironment::foreground(this, ControlEnvironment::Level::primary), 1.5);
      },
      QSize(20, 20));
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

}  // namespace tw
