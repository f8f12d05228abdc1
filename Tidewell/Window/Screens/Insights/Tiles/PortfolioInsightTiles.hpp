#pragma once
// The portfolio's tiles: the top row (the attention tile, beside the place of the AdMob and login
// cards) and the "Insights & inboxes" section with the plan, digest, movers, review and crash
// tiles. Every instance shows the container's one set of tile models.
#include <QWidget>

#include <memory>

#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

struct PortfolioTileModels;
class PortfolioTileSheets;

class PortfolioInsightTiles final : public QWidget {
 public:
  // `leading` (may be null) takes the top row's space before the attention tile.
  PortfolioInsightTiles(WindowContext context, QWidget* leading, QWidget* parent = nullptr);
  ~PortfolioInsightTiles() override;

  PortfolioTileModels& models() const { return *models_; }
  // The sheets' presenter, when this instance presents them (one per set of models).
  PortfolioTileSheets* sheets() const { return sheets_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  WindowContext context_;
  std::shared_ptr<PortfolioTileModels> models_;
  PortfolioTileSheets* sheets_ = nullptr;
};

}  // namespace tw
