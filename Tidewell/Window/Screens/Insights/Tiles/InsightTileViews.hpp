#pragma once
// The six portfolio tiles over their models: attention, plan this week, weekly digest, top
// movers, review inbox and crash inbox. Each redraws when its model changes.
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace tw {

class AttentionTileModel;
class CrashInboxTileModel;
class NavigationModel;
class PortfolioTile;
class PortfolioTileSheetState;
class ReviewInboxTileModel;
class ServiceNotices;
class TopMoversTileModel;

struct TileEnvironment {
  std::shared_ptr<NavigationModel> navigation;
  // The new-snapshot notices of the aggregators; none in tests that drive the models directly.
  ServiceNotices* notices = nullptr;
  // "Claude" or "Codex", read whenever a tile draws.
  std::function<std::string()> agentName;
};

PortfolioTile* makeAttentionTile(std::shared_ptr<AttentionTileModel> model, const TileEnvironment& environment,
                                 QWidget* parent);
PortfolioTile* makePlanTile(std::shared_ptr<PortfolioTileSheetState> sheets, const TileEnvironment& environment,
                            QWidget* parent);
PortfolioTile* makeDigestTile(std::shared_ptr<PortfolioTileSheetState> sheets, const TileEnvironment& environment,
                              QWidget* parent);
PortfolioTile* makeTopMoversTile(std::shared_ptr<TopMoversTileModel> model, const TileEnvironment& environment,
                                 QWidget* parent);
PortfolioTile* makeReviewInboxTile(std::shared_ptr<ReviewInboxTileModel> model, const TileEnvironment& environment,
                                   QWidget* parent);
PortfolioTile* makeCrashInboxTile(std::shared_ptr<CrashInboxTileModel> model, const TileEnvironment& environment,
                                  QWidget* parent);

}  // namespace tw
