#include "Tidewell/Window/Screens/Insights/Tiles/WeeklyDigestModal.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/MetricNotes.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioAggregatesModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSheetFrame.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

namespace tw {

WeeklyDigestModal::WeeklyDigestModal(std::shared_ptr<PortfolioAggregatesModel> model,
                                     std::function<std::string()> agentName, QWidget* parent)
    : AggregatesSheet(std::move(model), std::move(agentName), parent) {
  setObjectName(QStringLiteral("intel-digest-modal"));
  setWindowTitle(TileLook::qs(localized("Weekly digest")));
  setFixedWidth(640);
  resize(640, 480);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* icon = new QLabel(this);
  icon->setPixmap(Theme::tintedSymbol("sparkles", TileLook::color(TileTone::accent), 16));
  header->addWidget(icon);
  header->addLayout(TileSheetFrame::header(this, localized("Weekly digest"),
                                           localized("\u2014 what changed across the portfolio this week"),
                                           "intel-digest-subtitle", 8),
                    1);
  assemble(header, "intel-digest-generate");
}

JSONValue WeeklyDigestModal::payload() const {
  return JSONValue::Object{{"summary", model().aggregates().json()}};
}

std::string WeeklyDigestModal::skillMissingText() const {
  return localized("The /kel-weekly-digest skill is missing from Tidewell's bundled skills. Reinstall Tidewell to use "
                   "this feature.");
}

std::string WeeklyDigestModal::sentText() const {
  return localized("Snapshot injected \u2014 switch to your portfolio ") + agentName() +
         localized(" panel to read the digest.");
}

std::string WeeklyDigestModal::sendLabel() const { return localized("Generate digest"); }

QWidget* WeeklyDigestModal::buildBody() {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (model().isLoading()) {
    body->setObjectName(QStringLiteral("intel-digest-skeleton"));
    auto* rows = new SkeletonCanvas(TileLook::qs(localized("Gathering portfolio metrics")),
                                    [](double width) { return SkeletonShapes::formRows({7, 16}, width); }, true, body);
    column->addWidget(rows);
    column->addStretch(1);
    return body;
  }
  MetricNotes::add(column, model().metricError(), model().metricNotes(), body);
  int index = 0;
  for (const auto& figure : TileTexts::digestFigures(model().aggregates())) {
    auto* row = new QHBoxLayout();
    row->addWidget(TileLook::label(figure.first, TileLook::callout(), TileTone::tertiary, body));
    row->addStretch(1);
    QFont strong = TileLook::callout();
    strong.setWeight(QFont::DemiBold);
    auto* value = TileLook::label(figure.second, strong, TileTone::primary, body);
    value->setObjectName(QStringLiteral("intel-digest-figure-%1").arg(index++));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(value);
    column->addLayout(row);
  }
  auto* caption = TileLook::label(localized("Sends this snapshot to your portfolio ") + agentName() +
                                      localized(" session, which writes the digest."),
                                  TileLook::callout(), TileTone::tertiary, body);
  caption->setObjectName(QStringLiteral("intel-digest-caption"));
  caption->setWordWrap(true);
  caption->setContentsMargins(0, 6, 0, 0);
  column->addWidget(caption);
  column->addStretch(1);
  return body;
}

}  // namespace tw
