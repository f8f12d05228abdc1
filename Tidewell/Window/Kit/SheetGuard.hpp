#pragma once
#include <functional>

namespace tw::SheetGuard {

// True while a window of the application that is not a panel shows a modal dialog.
bool isSheetOpen();
// Runs the task at once when no sheet is open, else once the last sheet has closed.
void runWhenNoSheet(std::function<void()> task);

}  // namespace tw::SheetGuard
