#pragma once
// Where the portfolio puts the logins: the banner in its stack of notices (with the sheet it
// opens) and the tile in its column of tiles. Both read the window's one login monitor.
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QWidget;

namespace tw {

// The banner, and the presenter of the logins sheet over the window; an empty widget without monitors.
QWidget* makePortfolioLoginsBanner(const WindowContext& context, QWidget* parent);
// The tile, 320 wide on the leading side; an empty widget without monitors.
QWidget* makePortfolioLoginsTile(const WindowContext& context, QWidget* parent);

}  // namespace tw
