#include "Tidewell/Window/Screens/Doctor/LoginsPlacement.hpp"

#include <QHBoxLayout>
#include <QWidget>

#include <chrono>

#include "Tidewell/Window/Screens/Doctor/LoginsModal.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginsTile.hpp"
#include "Tidewell/Window/Shell/WindowMonitors.hpp"

namespace tw {

namespace {

Instant wallClock() { return std::chrono::system_clock::now(); }

}  // namespace

QWidget* makePortfolioLoginsBanner(const WindowContext& context, QWidget* parent) {
  if (!context.monitors) return new QWidget(parent);
  auto* banner = new LoginsBannerView(context.monitors->logins(), parent);
  new LoginsModalPresenter(context.monitors->logins(), wallClock, banner);
  return banner;
}

QWidget* makePortfolioLoginsTile(const WindowContext& context, QWidget* parent) {
  auto* holder = new QWidget(parent);
  if (!context.monitors) return holder;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(24, 0, 24, 0);
  auto* tile = new LoginsTileView(context.monitors->logins(), wallClock, holder);
  tile->setFixedWidth(320);
  row->addWidget(tile);
  row->addStretch(1);
  return holder;
}

}  // namespace tw
