#include "Tidewell/Window/Screens/Insights/Tiles/PlanThisWeekModal.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/MetricNotes.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PlanTableModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioAggregatesModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSheetFrame.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSkeletons.hpp"

namespace tw {

namespace {

std::string planWithAgent(std::string text, const std::string& agent) {
  const auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, agent);
  return text;
}

}  // namespace

PlanThisWeekModal::PlanThisWeekModal(std::shared_ptr<PortfolioAggregatesModel> model, Actions actions, QWidget* parent)
    : AggregatesSheet(std::move(model), actions.agentName, parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("intel-plan-modal"));
  setWindowTitle(TileLook::qs(localized("Plan this week")));
  setFixedWidth(900);
  resize(900, 540);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* icon = new QLabel(this);
  icon->setPixmap(Theme::tintedSymbol("sparkles", TileLook::color(TileTone::accent), 16));
  header->addWidget(icon);
  auto* titleLayout = TileSheetFrame::header(
      this, localized("Plan this week"),
      localized("\u2014 ranked by crash urgency \u00b7 DAU \u00b7 installs \u00b7 reviews \u00b7 revenue"),
      "intel-plan-subtitle", 8);
  header->addLayout(titleLayout, 1);
  assemble(header, "intel-plan-send");
}

bool PlanThisWeekModal::hasContent() const { return !model().aggregates().rankedApps().empty(); }

JSONValue PlanThisWeekModal::payload() const {
  JSONValue::Array ranked;
  for (const auto& app : model().aggregates().rankedApps()) ranked.push_back(app.json());
  return JSONValue::Object{{"ranked_apps", JSONValue(std::move(ranked))}};
}

std::string PlanThisWeekModal::skillMissingText() const {
  return localized("The /kel-plan-this-week skill is missing from Tidewell's bundled skills. Reinstall Tidewell to use "
                   "this feature.");
}

std::string PlanThisWeekModal::sentText() const {
  return planWithAgent(localized("Prompt sent \u2014 switch to your portfolio %@ panel to watch the output."), agentName());
}

std::string PlanThisWeekModal::sendLabel() const {
  if (sendState().sent) return localized("Sent");
  return planWithAgent(localized("Send to %@"), agentName());
}

QWidget* PlanThisWeekModal::buildBody() {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  table_ = nullptr;
  if (model().isLoading()) {
    body->setObjectName(QStringLiteral("intel-plan-skeleton"));
    auto* titles = new QHBoxLayout();
    titles->setSpacing(10);
    static const char* const names[] = {"#", "App", "Score", "Crashes", ("Installs \u0394" "7d"), "Reviews", "Revenue", "DAU"};
    static const int widths[] = {16, 0, 44, 52, 84, 54, 70, 44};
    for (int index = 0; index < 8; ++index) {
      auto* title = TileLook::label(localized(names[index]), Theme::captionStrongFont(), TileTone::tertiary, body);
      if (widths[index] > 0) title->setFixedWidth(widths[index]);
      titles->addWidget(title, widths[index] > 0 ? 0 : 1);
    }
    column->addLayout(titles);
    auto* bars = new SkeletonCanvas(TileLook::qs(localized("Fetching portfolio metrics")),
                                    [](double width) { return TileSkeletons::planTable(width); }, true, body);
    bars->setObjectName(QStringLiteral("intel-plan-skeleton-rows"));
    column->addWidget(bars);
    column->addStretch(1);
    return body;
  }
  MetricNotes::add(column, model().metricError(), model().metricNotes(), body);
  const PortfolioAggregates aggregates = model().aggregates();
  std::vector<RankApps::RankedApp> ranked = aggregates.rankedApps();
  if (ranked.empty()) {
    auto* empty = new QWidget(body);
    empty->setObjectName(QStringLiteral("intel-plan-empty"));
    auto* stack = new QVBoxLayout(empty);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(8);
    auto* text = TileLook::label(
        localized("No apps with metric data yet. Revenue, installs, users and crashes appear here once AdMob, Play "
                  "Insights, Firebase and crash reports are connected (Guide \u2192 Extra features)."),
        TileLook::caption(), TileTone::secondary, empty);
    text->setWordWrap(true);
    stack->addWidget(text);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* guide = new QPushButton(TileLook::qs(localized("Open Extra Features")), empty);
    guide->setObjectName(QStringLiteral("portfolio-plan-open-guide"));
    guide->setFlat(true);
    guide->setAutoDefault(false);
    guide->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }")
                             .arg(Theme::cssColor(TileLook::color(TileTone::accent))));
    connect(guide, &QPushButton::clicked, this, [this] {
      reject();
      if (actions_.openGuide) actions_.openGuide();
    });
    row->addWidget(guide);
    if (actions_.askAgent) row->addWidget(actions_.askAgent(empty));
    row->addStretch(1);
    stack->addLayout(row);
    column->addWidget(empty);
    column->addStretch(1);
    return body;
  }
  auto* model = new PlanTableModel(body);
  model->setApps(std::move(ranked), aggregates.admob ? std::optional<std::string>(aggregates.admob->currency) : std::nullopt);
  table_ = new QTableView(body);
  table_->setObjectName(QStringLiteral("intel-plan-table"));
  table_->setModel(model);
  table_->verticalHeader()->hide();
  table_->setShowGrid(false);
  table_->setFrameShape(QFrame::NoFrame);
  table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  table_->setWordWrap(false);
  table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(TileLook::callout()).height() + 5);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  const int widths[] = {36, 0, 64, 72, 104, 74, 90, 64};
  for (int index = 0; index < PlanTableModel::columns; ++index)
    if (widths[index] > 0) table_->setColumnWidth(index, widths[index]);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->setMinimumHeight(300);
  column->addWidget(table_, 1);
  return body;
}

}  // namespace tw
