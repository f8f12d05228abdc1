#pragma once
// A small panel that opens beside the control that asked for it (below it, or above when there is
// no room below, kept on the screen), holds one content widget, and closes on Escape or a click
// outside it. Closing hands the content back to nobody: the popover owns it.
#include <QFrame>

namespace tw {

class Popover final : public QFrame {
 public:
  Popover(QWidget* content, QWidget* anchor);

  // Shows the popover at its place beside the anchor.
  void open();
  // Where the popover goes for a size, beside an anchor rectangle, within the available area.
  static QPoint placement(const QRect& anchorGlobal, const QSize& size, const QRect& available);

 private:
  QWidget* anchor_;
};

}  // namespace tw
