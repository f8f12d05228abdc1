#pragma once
#include <string>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QMenu;

namespace tw::PortfolioOpenInMenu {

// "Reveal in Files", "Open in Terminal" and "Open in Editor" for a project folder. The openers
// wait for the desktop, so they run off the GUI thread and report failures as toasts.
void addItems(QMenu& menu, const WindowContext& context, const std::string& path);

}  // namespace tw::PortfolioOpenInMenu
