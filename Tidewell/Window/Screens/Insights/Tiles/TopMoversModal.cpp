#include "Tidewell/Window/Screens/Insights/Tiles/TopMoversModal.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileClickRow.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSheetFrame.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

namespace tw {

namespace {

QWidget* moversSection(const std::string& title, TileTone tone, const std::vector<TileTexts::Mover>& movers,
                       const char* name, std::function<void(const std::string&)> choose, QWidget* parent) {
  auto* section = new QWidget(parent);
  section->setObjectName(QString::fromLatin1(name));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  QFont bold = TileLook::caption();
  bold.setBold(true);
  header->addWidget(TileLook::label(QString::fromStdString(title).toUpper().toStdString(), bold, tone, section));
  header->addWidget(TileLook::label(localizedFormat("%lld", {static_cast<long long>(movers.size())}), TileLook::caption(),
                                    TileTone::tertiary, section));
  header->addStretch(1);
  column->addLayout(header);
  column->addWidget(TileSheetFrame::divider(section));
  if (movers.empty()) {
    auto* none = TileLook::label(localized("none today"), TileLook::callout(), TileTone::tertiary, section);
    none->setContentsMargins(0, 6, 0, 6);
    column->addWidget(none);
  }
  for (const TileTexts::Mover& mover : movers) {
    const std::string appId = mover.app.appID;
    auto* row = new TileClickRow([choose, appId] { choose(appId); }, std::nullopt, section);
    row->setObjectName(TileLook::qs("intel-mover-row-" + AXID::slug(appId)));
    auto* line = new QHBoxLayout();
    line->setSpacing(14);
    line->addWidget(TileLook::elidedLabel(mover.app.appName, TileLook::callout(), TileTone::primary, row), 1);
    const std::string days = localizedFormat("%lld \u2192 %lld", {static_cast<long long>(mover.app.installsYesterday.value_or(0)),
                                               static_cast<long long>(mover.app.installsToday.value_or(0))});
    line->addWidget(TileLook::label(days, TileLook::callout(), TileTone::tertiary, row));
    QFont strong = TileLook::callout();
    strong.setWeight(QFont::DemiBold);
    auto* change = TileLook::label(TileTexts::signedCount(mover.change), strong, tone, row);
    change->setObjectName(QStringLiteral("intel-mover-change"));
    change->setMinimumWidth(48);
    change->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(change);
    auto* percent = TileLook::label(
        mover.app.installsTodayPct ? TileTexts::signedPercent("%.1f", *mover.app.installsTodayPct) : TileTexts::dash,
        TileLook::callout(), TileTone::tertiary, row);
    percent->setObjectName(QStringLiteral("intel-mover-percent"));
    percent->setMinimumWidth(56);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(percent);
    row->column()->addLayout(line);
    column->addWidget(row);
  }
  return section;
}

}  // namespace

TopMoversModal::TopMoversModal(const std::vector<PlayInsightsAppSummary>& perApp, const std::optional<std::string>& asOf,
                               std::function<void(const std::string&)> showApp, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("intel-movers-modal"));
  setWindowTitle(TileLook::qs(localized("Top movers")));
  setFixedWidth(640);
  setMaximumHeight(540);
  resize(640, 480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const std::string subtitle = asOf ? localized("previous day \u2192 latest day \u00b7 as of ") + *asOf
                                    : localized("previous day \u2192 latest day");
  auto* header = TileSheetFrame::header(this, localized("Top movers"), subtitle, "intel-movers-subtitle");
  header->setContentsMargins(16, 14, 16, 14);
  column->addLayout(header);
  column->addWidget(TileSheetFrame::divider(this));
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* stack = new QVBoxLayout(body);
  stack->setContentsMargins(16, 12, 16, 12);
  stack->setSpacing(16);
  const TileTexts::MoverLists lists = TileTexts::modalMovers(perApp);
  auto choose = [this, showApp](const std::string& appId) {
    accept();
    if (showApp) showApp(appId);
  };
  if (lists.gainers.empty() && lists.losers.empty()) {
    auto* flat = TileLook::label(localized("no install movement today \u2014 all apps are flat"), TileLook::callout(),
                                 TileTone::tertiary, body);
    flat->setObjectName(QStringLiteral("intel-movers-flat"));
    flat->setAlignment(Qt::AlignCenter);
    flat->setContentsMargins(24, 24, 24, 24);
    stack->addWidget(flat);
  } else {
    stack->addWidget(moversSection(localized("Gainers"), TileTone::green, lists.gainers, "intel-movers-gainers", choose, body));
    stack->addWidget(moversSection(localized("Losers"), TileTone::red, lists.losers, "intel-movers-losers", choose, body));
  }
  stack->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
}

}  // namespace tw
