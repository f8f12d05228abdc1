#include "Tidewell/Window/Kit/SheetGuard.hpp"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace tw::SheetGuard {

bool isSheetOpen() {
  for (auto* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || widget->windowType() == Qt::Tool) continue;
    if (widget->isModal() || widget->windowModality() != Qt::NonModal) return true;
  }
  return false;
}

void runWhenNoSheet(std::function<void()> task) {
  if (!isSheetOpen()) {
    task();
    return;
  }
  // Qt has no end-of-sheet notification: look again shortly, on the GUI thread.
  QTimer::singleShot(100, qApp, [task = std::move(task)]() mutable { runWhenNoSheet(std::move(task)); });
}

}  // namespace tw::SheetGuard
