#pragma once
// The portfolio's tile models, made once per container and shared by every view of the tiles
// (the grid and the table layout both show them), so loaded data and open sheets outlive rebuilds.
#include <cstdint>
#include <functional>
#include <memory>

#include "Tidewell/Window/Screens/Insights/Tiles/AttentionTileModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/InboxTileModels.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileObservers.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TopMoversTileModel.hpp"

class QObject;

namespace tw {

class AppServices;

// The flags of the plan and digest sheets; a write of the value already held tells nobody.
class PortfolioTileSheetState {
 public:
  std::uint64_t addObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
  void removeObserver(std::uint64_t token) { observers_.remove(token); }
  bool planOpen() const { return planOpen_; }
  bool digestOpen() const { return digestOpen_; }
  void setPlanOpen(bool open) { observers_.set(planOpen_, open); }
  void setDigestOpen(bool open) { observers_.set(digestOpen_, open); }

 private:
  TileObservers observers_;
  bool planOpen_ = false;
  bool digestOpen_ = false;
};

struct PortfolioTileModels {
  std::shared_ptr<AttentionTileModel> attention;
  std::shared_ptr<TopMoversTileModel> topMovers;
  std::shared_ptr<ReviewInboxTileModel> reviewInbox;
  std::shared_ptr<CrashInboxTileModel> crashInbox;
  std::shared_ptr<PortfolioTileSheetState> sheets;
  // The one presenter of the tiles' sheets while a view of the tiles lives.
  QObject* presenter = nullptr;

  // The container's models, made on the first call; later calls give the same objects for as long
  // as someone holds them.
  static std::shared_ptr<PortfolioTileModels> shared(const std::shared_ptr<AppServices>& services);
};

// The window's off-GUI work for the tiles: the shared bounded pool, results back on the GUI thread.
TileWork tileOffGui();

}  // namespace tw
