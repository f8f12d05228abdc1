#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioCrashDetailSheet.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

namespace tw {

std::vector<std::pair<std::string, std::string>> PortfolioCrashDetailSheet::facts(const AggregatedCrashItem& crash) {
  const auto upper = [](std::string label) { return QString::fromStdString(label).toUpper().toStdString(); };
  return {
      {upper(localized("app")), crash.appName},  // Crash detail row label
      {upper(localized("events")), TileTexts::groupedInteger(crash.crash.eventCount)},
      {upper(localized("users")), TileTexts::groupedInteger(crash.crash.userCount)},
      {upper(localized("version")), crash.crash.version.value_or(TileTexts::dash)},
      {upper(localized("urgency")), TileTexts::crashUrgency(crash.urgencyScore)},
      {upper(localized("issue id")), crash.crash.issueId},
  };
}

PortfolioCrashDetailSheet::PortfolioCrashDetailSheet(const AggregatedCrashItem& crash,
                                                     std::function<void()> openAppOverview, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("inbox-crash-detail"));
  setWindowTitle(TileLook::qs(crash.crash.title));
  setFixedWidth(560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* title = TileLook::elidedLabel(crash.crash.title, TileLook::title3(), TileTone::primary, this);
  title->setObjectName(QStringLiteral("inbox-crash-detail-title"));
  header->addWidget(title, 1);
  header->addWidget(new CloseButton([this] { reject(); }, std::nullopt, this));
  column->addLayout(header);
  if (crash.crash.subtitle) {
    auto* subtitle = TileLook::label(*crash.crash.subtitle, TileLook::caption(), TileTone::secondary, this);
    subtitle->setObjectName(QStringLiteral("inbox-crash-detail-subtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
  }
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  int row = 0;
  for (const auto& fact : facts(crash)) {
    auto* label = TileLook::label(fact.first, TileLook::caption(), TileTone::tertiary, this);
    label->setFixedWidth(110);
    grid->addWidget(label, row, 0);
    auto* value = TileLook::label(fact.second, TileLook::callout(), TileTone::primary, this);
    value->setObjectName(QStringLiteral("inbox-crash-fact-%1").arg(row));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(value, row, 1);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  auto* open = new QPushButton(symbolIcon("arrow.right"), TileLook::qs(localized("view in app overview")), this);
  open->setObjectName(QStringLiteral("inbox-crash-open-app"));
  open->setFont(TileLook::caption());
  open->setFlat(true);
  open->setAutoDefault(false);
  connect(open, &QPushButton::clicked, this, [openAppOverview] {
    if (openAppOverview) openAppOverview();
  });
  auto* actions = new QHBoxLayout();
  actions->addWidget(open);
  actions->addStretch(1);
  column->addLayout(actions);
}

}  // namespace tw
