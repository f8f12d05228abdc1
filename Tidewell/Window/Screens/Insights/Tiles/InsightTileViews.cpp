#include "Tidewell/Window/Screens/Insights/Tiles/InsightTileViews.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/AttentionTileModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/InboxTileModels.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTile.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTileModels.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/SnapshotAgeLabel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSkeletons.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TopMoversTileModel.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Shell/ServiceNotices.hpp"

namespace tw {

namespace {

using TileLook::qs;

// Runs `action` each time the widget is shown.
class TileShowWatch final : public QObject {
 public:
  TileShowWatch(QWidget* watched, std::function<void()> action) : QObject(watched), action_(std::move(action)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) action_();
    return false;
  }

 private:
  std::function<void()> action_;
};

// Redraws the tile on every change of the model, for as long as the tile lives.
template <class Model>
void tileFollow(PortfolioTile* tile, const std::shared_ptr<Model>& model, std::function<void()> render) {
  const auto token = model->addObserver(render);
  std::weak_ptr<Model> weak = model;
  QObject::connect(tile, &QObject::destroyed, [weak, token] {
    if (auto strong = weak.lock()) strong->removeObserver(token);
  });
  render();
}

void tileOnSnapshots(PortfolioTile* tile, const TileEnvironment& environment, std::function<void()> reload) {
  if (environment.notices)
    QObject::connect(environment.notices, &ServiceNotices::aggregatorSnapshotUpdated, tile,
                     [reload](const QString&) { reload(); });
}

QWidget* tileRow(QWidget* parent, int spacing) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return row;
}

QWidget* tileText(const std::string& text, QWidget* parent) {
  auto* label = TileLook::label(text, TileLook::callout(), TileTone::secondary, parent);
  label->setObjectName(QStringLiteral("tile-body-text"));
  label->setWordWrap(true);
  return label;
}

IconButton* tileIconButton(const char* symbol, const char* name, const std::string& tooltip, QWidget* parent) {
  auto* button = new IconButton(symbol, 12, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(plainToolTip(tooltip));
  button->setAccessibleName(qs(tooltip));
  return button;
}

QPushButton* tileTextButton(const std::string& text, const char* name, const QFont& font, TileTone tone, QWidget* parent) {
  auto* button = new QPushButton(qs(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFlat(true);
  button->setFont(font);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 1px 3px;"
                                       " min-height: 0; }")
                            .arg(Theme::cssColor(TileLook::color(tone))));
  return button;
}

// The big figure, its unit, then the right-hand column.
QWidget* tileCountRow(long long figure, TileTone tone, const std::string& unit, QWidget* column, QWidget* parent) {
  auto* row = tileRow(parent, 8);
  auto* layout = static_cast<QHBoxLayout*>(row->layout());
  auto* count = TileLook::label(localizedFormat("%lld", {figure}), TileLook::countFont(), tone, row);
  count->setObjectName(QStringLiteral("tile-count"));
  layout->addWidget(count, 0, Qt::AlignBaseline);
  auto* unitLabel = TileLook::label(unit, TileLook::caption(), TileTone::tertiary, row);
  unitLabel->setObjectName(QStringLiteral("tile-unit"));
  layout->addWidget(unitLabel, 0, Qt::AlignBaseline);
  layout->addStretch(1);
  if (column) {
    column->setParent(row);
    layout->addWidget(column, 0, Qt::AlignVCenter);
  }
  return row;
}

QWidget* tileColumn(QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->setAlignment(Qt::AlignRight);
  return column;
}

}  // namespace

PortfolioTile* makeAttentionTile(std::shared_ptr<AttentionTileModel> model, const TileEnvironment& environment,
                                 QWidget* parent) {
  auto* tile = new PortfolioTile("exclamationmark.triangle.fill", TileLook::color(TileTone::orange),
                                 localized("Needs Attention"), environment.navigation, parent);
  tile->setObjectName(QStringLiteral("intel-attention-tile"));
  std::weak_ptr<AttentionTileModel> weak = model;
  tile->setOnActivate([weak] {
    if (auto strong = weak.lock()) strong->setOpen(true);
  });
  tileFollow(tile, model, [tile, weak] {
    auto strong = weak.lock();
    if (!strong) return;
    tile->setInteractive(strong->interactive());
    const auto& snapshot = strong->snapshot();
    if (!snapshot) {
      tile->setContent(TileSkeletons::makeCount(2, tile));
      return;
    }
    const AttentionCounts& counts = snapshot->counts;
    if (counts.total == 0) {
      tile->setContent(tileText(localized("all clear \u2014 nothing needs attention"), tile));
      return;
    }
    auto* column = tileColumn(tile);
    if (counts.critical >= 1) {
      auto* critical = TileLook::label(localizedFormat("%lld critical", {counts.critical}), TileLook::callout(),
                                       TileTone::red, column);
      column->layout()->addWidget(critical);
    }
    auto* line = tileRow(column, 4);
    if (counts.warning >= 1)
      line->layout()->addWidget(TileLook::label(localizedFormat("%lld warning", {counts.warning}), TileLook::callout(),
                                                TileTone::orange, line));
    if (counts.warning >= 1 && counts.info >= 1)
      line->layout()->addWidget(TileLook::label("\u00b7", TileLook::callout(), TileTone::tertiary, line));
    if (counts.info >= 1)
      line->layout()->addWidget(
          TileLook::label(localizedFormat("%lld info", {counts.info}), TileLook::callout(), TileTone::secondary, line));
    column->layout()->addWidget(line);
    tile->setContent(tileCountRow(counts.total, TileTexts::attentionTotalTone(counts),
                                  counts.total == 1 ? localized("ITEM") : localized("ITEMS"), column, tile));
  });
  auto reload = [weak] {
    if (auto strong = weak.lock()) strong->load();
  };
  new TileShowWatch(tile, reload);
  tileOnSnapshots(tile, environment, reload);
  // Coming back to the portfolio reads the attention list again.
  if (environment.navigation) {
    std::weak_ptr<NavigationModel> navigation = environment.navigation;
    const auto token = environment.navigation->addObserver([navigation, reload](NavigationModel::Field field) {
      auto strong = navigation.lock();
      if (strong && field == NavigationModel::Field::route &&
          strong->route().kind == NavigationModel::Route::Kind::portfolio)
        reload();
    });
    QObject::connect(tile, &QObject::destroyed, [navigation, token] {
      if (auto strong = navigation.lock()) strong->removeObserver(token);
    });
  }
  return tile;
}

namespace {

PortfolioTile* tileSheetOpener(const char* icon, QColor tint, const std::string& title, const char* tileName,
                               const char* openName, std::function<void()> open,
                               std::function<std::string()> line, const TileEnvironment& environment, QWidget* parent) {
  auto* tile = new PortfolioTile(icon, tint, title, environment.navigation, parent);
  tile->setObjectName(QString::fromLatin1(tileName));
  tile->setInteractive(true);
  tile->setOnActivate(open);
  auto* chevron = tileIconButton("chevron.right", openName, localized("Open details"), tile);
  QObject::connect(chevron, &QAbstractButton::clicked, tile, [open] { open(); });
  tile->setTrailing(chevron);
  auto* text = static_cast<QLabel*>(tileText(line(), tile));
  tile->setContent(text);
  // The agent's name follows the configuration each time the tile shows.
  new TileShowWatch(tile, [text, line] { text->setText(qs(line())); });
  return tile;
}

std::string tileAgent(const TileEnvironment& environment) {
  return environment.agentName ? environment.agentName() : std::string("Claude");
}

}  // namespace

PortfolioTile* makePlanTile(std::shared_ptr<PortfolioTileSheetState> sheets, const TileEnvironment& environment,
                            QWidget* parent) {
  return tileSheetOpener(
      "calendar.badge.clock", TileLook::purple(), localized("Plan this week"), "intel-plan-tile", "intel-plan-open",
      [sheets] { sheets->setPlanOpen(true); },
      [environment] {
        std::string text = localized("Rank apps by metrics + send to %@");
        text.replace(text.find("%@"), 2, tileAgent(environment));
        return text;
      },
      environment, parent);
}

PortfolioTile* makeDigestTile(std::shared_ptr<PortfolioTileSheetState> sheets, const TileEnvironment& environment,
                              QWidget* parent) {
  return tileSheetOpener(
      "newspaper.fill", TileLook::indigo(), localized("Weekly digest"), "intel-digest-tile", "intel-digest-open",
      [sheets] { sheets->setDigestOpen(true); },
      [environment] { return localized("Summarize this week's changes + send to ") + tileAgent(environment); },
      environment, parent);
}

namespace {

QWidget* tileMoverRow(const TileTexts::Mover& mover, bool gainer, QWidget* parent) {
  const TileTone tone = gainer ? TileTone::green : TileTone::red;
  auto* row = tileRow(parent, 6);
  row->setObjectName(gainer ? QStringLiteral("intel-movers-gainer") : QStringLiteral("intel-movers-loser"));
  auto* layout = static_cast<QHBoxLayout*>(row->layout());
  auto* arrow = TileLook::label(gainer ? "\u2191" : "\u2193", TileLook::callout(), tone, row);
  arrow->setFixedWidth(10);
  arrow->setAlignment(Qt::AlignCenter);
  layout->addWidget(arrow);
  layout->addWidget(TileLook::elidedLabel(mover.app.appName, TileLook::callout(), TileTone::primary, row), 1);
  QFont bold = TileLook::callout();
  bold.setWeight(QFont::DemiBold);
  auto* change = TileLook::label(TileTexts::signedCompactCount(mover.change), bold, tone, row);
  change->setObjectName(QStringLiteral("intel-movers-change"));
  layout->addWidget(change);
  if (mover.app.installsTodayPct)
    layout->addWidget(TileLook::label(TileTexts::signedPercent("%.0f", *mover.app.installsTodayPct), TileLook::caption(),
                                      TileTone::tertiary, row));
  return row;
}

}  // namespace

PortfolioTile* makeTopMoversTile(std::shared_ptr<TopMoversTileModel> model, const TileEnvironment& environment,
                                 QWidget* parent) {
  auto* tile = new PortfolioTile("chart.line.uptrend.xyaxis", TileLook::color(TileTone::green), localized("Top movers"),
                                 environment.navigation, parent);
  tile->setObjectName(QStringLiteral("intel-movers-tile"));
  std::weak_ptr<TopMoversTileModel> weak = model;
  tile->setOnActivate([weak] {
    if (auto strong = weak.lock()) strong->setOpen(true);
  });
  auto* trailing = tileRow(tile, 6);
  auto* asOf = TileLook::label({}, TileLook::caption2(), TileTone::tertiary, trailing);
  asOf->setObjectName(QStringLiteral("intel-movers-as-of"));
  trailing->layout()->addWidget(asOf);
  auto* refresh = tileIconButton("arrow.clockwise", "intel-movers-refresh", localized("Refresh top movers"), trailing);
  QObject::connect(refresh, &QAbstractButton::clicked, tile, [weak] {
    if (auto strong = weak.lock()) strong->refresh();
  });
  trailing->layout()->addWidget(refresh);
  tile->setTrailing(trailing);
  tileFollow(tile, model, [tile, weak, asOf, refresh] {
    auto strong = weak.lock();
    if (!strong) return;
    const auto& data = strong->data();
    asOf->setVisible(data && data->asOf);
    if (data && data->asOf) asOf->setText(qs(localized("as of ") + *data->asOf));
    refresh->setEnabled(!strong->isLoading());
    refresh->setToolTip(qs(strong->isLoading() ? localized("Refreshing…") : localized("Re-pull Play install movers")));
    const TileTexts::MoverPick pick = TileTexts::tileMovers(data ? data->perApp : std::vector<PlayInsightsAppSummary>{});
    tile->setInteractive(data && data->status == PlayInsightsStatus::ok && (pick.gainer || pick.loser));
    if (!data) {
      tile->setContent(TileSkeletons::makeRows(2, tile));
    } else if (data->status != PlayInsightsStatus::ok) {
      tile->setContent(tileText(TileTexts::moversStatusLine(*data), tile));
    } else if (pick.gainer || pick.loser) {
      auto* column = new QWidget(tile);
      auto* layout = new QVBoxLayout(column);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(4);
      if (pick.gainer) layout->addWidget(tileMoverRow(*pick.gainer, true, column));
      if (pick.loser) layout->addWidget(tileMoverRow(*pick.loser, false, column));
      tile->setContent(column);
    } else {
      tile->setContent(tileText(localized("no movement yet"), tile));
    }
  });
  new TileShowWatch(tile, [weak] {
    if (auto strong = weak.lock()) strong->appeared();
  });
  return tile;
}

namespace {

// The sweep button of an inbox tile's header, and the no-snapshot row's "run sweep".
IconButton* tileSweepButton(const char* name, const std::string& help, std::function<void()> sweep, QWidget* parent) {
  auto* button = tileIconButton("arrow.clockwise", name, help, parent);
  QObject::connect(button, &QAbstractButton::clicked, parent, [sweep] { sweep(); });
  return button;
}

QWidget* tileNoSnapshotRow(bool sweeping, const char* sweepName, std::function<void()> sweep, QWidget* parent) {
  auto* row = tileRow(parent, 6);
  row->setObjectName(QStringLiteral("tile-no-snapshot"));
  row->layout()->addWidget(TileLook::label(sweeping ? localized("sweeping…") : localized("no snapshot yet \u2014"),
                                           TileLook::callout(), TileTone::secondary, row));
  if (!sweeping) {
    auto* run = tileTextButton(localized("run sweep"), sweepName, TileLook::callout(), TileTone::accent, row);
    QObject::connect(run, &QPushButton::clicked, row, [sweep] { sweep(); });
    row->layout()->addWidget(run);
  }
  static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
  return row;
}

}  // namespace

PortfolioTile* makeReviewInboxTile(std::shared_ptr<ReviewInboxTileModel> model, const TileEnvironment& environment,
                                   QWidget* parent) {
  auto* tile = new PortfolioTile("text.bubble.fill", TileLook::teal(), localized("Review Inbox"), environment.navigation,
                                 parent);
  tile->setObjectName(QStringLiteral("inbox-reviews-tile"));
  std::weak_ptr<ReviewInboxTileModel> weak = model;
  auto sweep = [weak] {
    if (auto strong = weak.lock()) strong->sweep();
  };
  tile->setOnActivate([weak] {
    if (auto strong = weak.lock()) strong->setOpen(true);
  });
  auto* trailing = tileRow(tile, 6);
  auto* batch = tileTextButton(localized("Batch"), "inbox-reviews-batch", TileLook::caption(), TileTone::accent, trailing);
  batch->setToolTip(qs(localized("Batch draft replies for all apps")));
  QObject::connect(batch, &QPushButton::clicked, tile, [weak] {
    if (auto strong = weak.lock()) strong->setBatchOpen(true);
  });
  trailing->layout()->addWidget(batch);
  auto* age = new SnapshotAgeLabel(localized("review sweep"), trailing);
  trailing->layout()->addWidget(age);
  auto* sweepButton = tileSweepButton("inbox-reviews-sweep", localized("Fetch the latest reviews now"), sweep, trailing);
  trailing->layout()->addWidget(sweepButton);
  tile->setTrailing(trailing);
  tileFollow(tile, model, [tile, weak, batch, age, sweepButton, sweep] {
    auto strong = weak.lock();
    if (!strong) return;
    const auto& snapshot = strong->snapshot();
    tile->setInteractive(strong->interactive());
    batch->setVisible(snapshot && !snapshot->apps.empty() && snapshot->totalUnanswered >= 1);
    age->setSnapshot(snapshot ? snapshot->fetchedAt : std::nullopt,
                     snapshot && snapshot->status == AggregatorStatus::stale);
    sweepButton->setEnabled(!strong->sweeping());
    sweepButton->setToolTip(qs(strong->sweeping() ? localized("Sweep running…") : localized("Fetch the latest reviews now")));
    if (strong->isLoading()) {
      tile->setContent(TileSkeletons::makeCount(2, tile));
    } else if (!snapshot || snapshot->status == AggregatorStatus::missing) {
      tile->setContent(tileNoSnapshotRow(strong->sweeping(), "inbox-reviews-sweep", sweep, tile));
    } else if (!snapshot->apps.empty()) {
      auto* column = tileColumn(tile);
      column->layout()->addWidget(
          TileLook::label(TileTexts::appCount(strong->appCount()), TileLook::callout(), TileTone::tertiary, column));
      if (strong->erroredCount() > 0)
        column->layout()->addWidget(TileLook::label(localizedFormat("\u26a0 %lld errored", {strong->erroredCount()}),
                                                    TileLook::callout(), TileTone::orange, column));
      tile->setContent(
          tileCountRow(snapshot->totalUnanswered, TileTone::accent, localized("UNANSWERED"), column, tile));
    } else {
      tile->setContent(tileText(localized("all caught up \u2014 no unanswered reviews"), tile));
    }
  });
  auto reload = [weak] {
    if (auto strong = weak.lock()) strong->load();
  };
  new TileShowWatch(tile, reload);
  tileOnSnapshots(tile, environment, reload);
  return tile;
}

PortfolioTile* makeCrashInboxTile(std::shared_ptr<CrashInboxTileModel> model, const TileEnvironment& environment,
                                  QWidget* parent) {
  auto* tile = new PortfolioTile("ladybug.fill", TileLook::color(TileTone::red), localized("Crash Inbox"),
                                 environment.navigation, parent);
  tile->setObjectName(QStringLiteral("inbox-crashes-tile"));
  std::weak_ptr<CrashInboxTileModel> weak = model;
  auto sweep = [weak] {
    if (auto strong = weak.lock()) strong->sweep();
  };
  tile->setOnActivate([weak] {
    if (auto strong = weak.lock()) strong->setOpen(true);
  });
  auto* trailing = tileRow(tile, 8);
  auto* age = new SnapshotAgeLabel(localized("crash sweep"), trailing);
  trailing->layout()->addWidget(age);
  auto* sweepButton = tileSweepButton("inbox-crashes-sweep", localized("Fetch the latest crash data now"), sweep, trailing);
  trailing->layout()->addWidget(sweepButton);
  auto* busy = new QProgressBar(trailing);
  busy->setObjectName(QStringLiteral("inbox-crashes-sweeping"));
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(14, 6);
  trailing->layout()->addWidget(busy);
  tile->setTrailing(trailing);
  tileFollow(tile, model, [tile, weak, age, sweepButton, busy, sweep] {
    auto strong = weak.lock();
    if (!strong) return;
    const auto& snapshot = strong->snapshot();
    tile->setInteractive(strong->interactive());
    age->setSnapshot(snapshot ? snapshot->fetchedAt : std::nullopt,
                     snapshot && snapshot->status == AggregatorStatus::stale);
    sweepButton->setEnabled(!strong->sweeping());
    sweepButton->setVisible(!strong->sweeping());
    busy->setVisible(strong->sweeping());
    busy->setToolTip(qs(localized("Sweep running…")));
    sweepButton->setToolTip(qs(strong->sweeping() ? localized("Sweep running…") : localized("Fetch the latest crash data now")));
    if (strong->isLoading()) {
      tile->setContent(TileSkeletons::makeCount(2, tile));
    } else if (!snapshot || snapshot->status == AggregatorStatus::missing) {
      tile->setContent(tileNoSnapshotRow(strong->sweeping(), "inbox-crashes-sweep", sweep, tile));
    } else if (strong->interactive()) {
      const bool urgent = strong->urgent() >= 1;
      auto* column = tileColumn(tile);
      if (strong->appCount() >= 1)
        column->layout()->addWidget(
            TileLook::label(TileTexts::appCount(strong->appCount()), TileLook::callout(), TileTone::tertiary, column));
      if (strong->errorCount() > 0)
        column->layout()->addWidget(TileLook::label(localizedFormat("\u26a0 %lld errored", {strong->errorCount()}),
                                                    TileLook::callout(), TileTone::orange, column));
      tile->setContent(tileCountRow(urgent ? strong->urgent() : strong->crashCount(),
                                    urgent ? TileTone::red : TileTone::primary,
                                    urgent ? localized("URGENT") : localized("TRACKED"), column, tile));
    } else {
      tile->setContent(tileText(localized("all green \u2014 no urgent crashes"), tile));
    }
  });
  auto reload = [weak] {
    if (auto strong = weak.lock()) strong->load();
  };
  new TileShowWatch(tile, reload);
  tileOnSnapshots(tile, environment, reload);
  return tile;
}

}  // namespace tw
