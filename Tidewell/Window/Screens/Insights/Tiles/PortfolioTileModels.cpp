#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTileModels.hpp"

#include <QCoreApplication>

#include <map>
#include <mutex>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

TileWork tileOffGui() {
  return [](std::function<std::function<void()>(std::stop_token)> work) {
    // Each job keeps its own key: the models drop superseded results themselves.
    static std::uint64_t jobs = 0;
    OffGuiRunner::shared().run<std::function<void()>>(
        QCoreApplication::instance(), "insight-tiles-" + std::to_string(++jobs), std::move(work),
        [](std::function<void()> continuation) {
          if (continuation) continuation();
        });
  };
}

std::shared_ptr<PortfolioTileModels> PortfolioTileModels::shared(const std::shared_ptr<AppServices>& services) {
  static std::map<const AppServices*, std::weak_ptr<PortfolioTileModels>> made;
  if (auto existing = made[services.get()].lock()) return existing;
  auto models = std::make_shared<PortfolioTileModels>();
  models->attention = std::make_shared<AttentionTileModel>(AttentionTileModel::liveDeps(services, tileOffGui()));
  models->topMovers = std::make_shared<TopMoversTileModel>(TopMoversTileModel::liveDeps(services, tileOffGui()));
  models->reviewInbox = std::make_shared<ReviewInboxTileModel>(ReviewInboxTileModel::liveDeps(services, tileOffGui()));
  models->crashInbox = std::make_shared<CrashInboxTileModel>(CrashInboxTileModel::liveDeps(services, tileOffGui()));
  models->sheets = std::make_shared<PortfolioTileSheetState>();
  made[services.get()] = models;
  return models;
}

}  // namespace tw
