#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioInsightTiles.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/InsightTileViews.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTile.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTileModels.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTileSheets.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

namespace tw {

PortfolioInsightTiles::PortfolioInsightTiles(WindowContext context, QWidget* leading, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), models_(PortfolioTileModels::shared(context_.services)) {
  setObjectName(QStringLiteral("portfolio-insight-tiles"));
  TileEnvironment environment;
  environment.navigation = context_.navigation;
  environment.notices = context_.notices;
  std::weak_ptr<AppServices> weak = context_.services;
  environment.agentName = [weak] {
    auto strong = weak.lock();
    return TileTexts::agentName(strong ? strong->config() : std::nullopt);
  };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  auto* top = new QHBoxLayout();
  top->setSpacing(16);
  if (leading) {
    leading->setParent(this);
    top->addWidget(leading, 1);
  } else {
    top->addStretch(1);
  }
  auto* attention = makeAttentionTile(models_->attention, environment, this);
  attention->setFixedWidth(320);
  top->addWidget(attention);
  column->addLayout(top);

  column->addWidget(new SectionHeading(
      localized("Insights & inboxes"),
      localized("Weekly planning, install movers, and the reviews and crashes waiting across every app."), nullptr, this));
  auto* grid = new QWidget(this);
  auto* columns = new AdaptiveColumns(260, 3, 12, grid);
  columns->setCellsFillHeight(true);
  columns->addWidget(makePlanTile(models_->sheets, environment, grid));
  columns->addWidget(makeDigestTile(models_->sheets, environment, grid));
  columns->addWidget(makeTopMoversTile(models_->topMovers, environment, grid));
  columns->addWidget(makeReviewInboxTile(models_->reviewInbox, environment, grid));
  columns->addWidget(makeCrashInboxTile(models_->crashInbox, environment, grid));
  column->addWidget(grid);
}

PortfolioInsightTiles::~PortfolioInsightTiles() = default;

void PortfolioInsightTiles::showEvent(QShowEvent* event) {
  // The first instance on screen presents the sheets; a second view of the same models does not.
  if (!models_->presenter) sheets_ = new PortfolioTileSheets(models_, context_, this);
  QWidget::showEvent(event);
}

}  // namespace tw
