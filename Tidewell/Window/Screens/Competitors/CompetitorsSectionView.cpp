#include "Tidewell/Window/Screens/Competitors/CompetitorsSectionView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AskAgentTarget.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorCardParts.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorChangeLine.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorsSkeleton.hpp"
#include "Tidewell/Window/Screens/Competitors/ManageCompetitorsPanel.hpp"

namespace tw {

namespace {

QString cardText(const std::string& text) { return QString::fromStdString(text); }
QString cardLoc(const char* english) { return cardText(localized(english)); }

const QColor& cardPurple() {
  static const QColor purple(0xaf, 0x52, 0xde);
  return purple;
}

bool sameResponse(const CompetitorMonitorResponse& a, const CompetitorMonitorResponse& b) {
  return a.status == b.status && a.appId == b.appId && a.asOf == b.asOf && a.competitors == b.competitors &&
         a.changes == b.changes && a.detail == b.detail;
}

QWidget* cardColumn(QWidget* parent, int spacing) {
  auto* holder = new QWidget(parent);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return holder;
}

QVBoxLayout* columnOf(QWidget* holder) { return static_cast<QVBoxLayout*>(holder->layout()); }

// An address the card may offer as a link: it parses and names a scheme (only https opens).
bool cardLinkParses(const std::optional<std::string>& url) {
  if (!url) return false;
  const QUrl parsed(cardText(*url), QUrl::StrictMode);
  return parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.host().isEmpty();
}

}  // namespace

struct CompetitorsSectionView::Shown {
  std::optional<CompetitorMonitorResponse> data;
  CompetitorsSectionModel::MemoPhase phase;
  std::optional<std::string> memo;
  std::string agent;
  bool same(const std::optional<CompetitorMonitorResponse>& otherData, const CompetitorsSectionModel::MemoPhase& otherPhase,
            const std::optional<std::string>& otherMemo, const std::string& otherAgent) const {
    if (data.has_value() != otherData.has_value()) return false;
    if (data && !sameResponse(*data, *otherData)) return false;
    return phase == otherPhase && memo == otherMemo && agent == otherAgent;
  }
};

CompetitorsSectionView::CompetitorsSectionView(std::shared_ptr<CompetitorsSectionModel> model,
                                               std::function<std::string()> agentName, QWidget* parent)
    : QFrame(parent), model_(std::move(model)), agentName_(std::move(agentName)) {
  setObjectName(QStringLiteral("competitors-card"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  Theme::applyCardLook(this, 14);

  auto* controls = new QWidget(this);
  auto* controlRow = new QHBoxLayout(controls);
  controlRow->setContentsMargins(0, 0, 0, 0);
  controlRow->setSpacing(8);
  asOf_ = new PlainLabel(controls);
  asOf_->setObjectName(QStringLiteral("competitors-as-of"));
  asOf_->setFont(Theme::captionFont());
  asOf_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  asOf_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  controlRow->addWidget(asOf_);
  manage_ = new QPushButton(cardLoc("Manage"), controls);
  manage_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  manage_->setObjectName(QStringLiteral("competitors-manage"));
  Theme::styleButton(manage_, Theme::ButtonKind::secondary);
  connect(manage_, &QPushButton::clicked, this, [this] {
    if (model_->managing()) model_->discardDraft();
    model_->setManaging(!model_->managing());
  });
  controlRow->addWidget(manage_);
  refresh_ = new IconButton("arrow.clockwise", 14, controls);
  refresh_->setObjectName(QStringLiteral("competitors-refresh"));
  refresh_->setAccessibleName(cardLoc("Refresh"));
  refresh_->setToolTip(plainToolTip(localized("Re-check competitors")));
  connect(refresh_, &IconButton::clicked, this, [this] { model_->recheck(); });
  controlRow->addWidget(refresh_);
  column->addWidget(new PanelHeader(new CardTitle(localized("Competitors"), "chart.bar.fill", cardPurple()), controls, this));

  content_ = cardColumn(this, 10);
  content_->setObjectName(QStringLiteral("competitors-content"));
  panel_ = new ManageCompetitorsPanel(model_, content_);
  columnOf(content_)->addWidget(panel_);
  state_ = cardColumn(content_, 10);
  state_->setObjectName(QStringLiteral("competitors-state"));
  stateColumn_ = columnOf(state_);
  swap_ = new SkeletonSwap(CompetitorsSkeleton::make(content_), state_, content_);
  columnOf(content_)->addWidget(swap_);
  columnOf(content_)->addStretch(1);
  column->addWidget(content_, 1);

  observer_ = model_->addObserver([this] { refresh(); });
  refresh();
}

CompetitorsSectionView::~CompetitorsSectionView() { model_->removeObserver(observer_); }

void CompetitorsSectionView::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  model_->appeared();
}

void CompetitorsSectionView::refresh() {
  const auto& data = model_->data();
  const bool asOf = data && data->asOf;
  asOf_->setVisible(asOf);
  if (asOf) asOf_->setText(cardLoc("as of ") + cardText(*data->asOf).left(10));
  manage_->setText(cardLoc(model_->managing() ? "Done" : "Manage"));
  refresh_->setEnabled(!model_->isLoading());
  panel_->setVisible(model_->managing());
  if (model_->managing()) panel_->refresh();
  swap_->setLoading(!data);
  content_->setMinimumHeight(data ? 0 : 160);
  const std::string agent = agentName_ ? agentName_() : std::string("Claude");
  if (shown_ && shown_->same(data, model_->memoPhase(), model_->memo(), agent)) return;
  shown_ = std::make_unique<Shown>(Shown{data, model_->memoPhase(), model_->memo(), agent});
  rebuildState();
}

void CompetitorsSectionView::rebuildState() {
  // The old widgets leave the tree at once (the memo button may be the one being pressed).
  while (QLayoutItem* item = stateColumn_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  const auto& data = model_->data();
  if (!data) return;
  const std::string& status = data->status;
  if (status == "no_competitors") {
    auto* add = new QPushButton(symbolIcon("plus"), cardLoc("Add competitors"));
    add->setObjectName(QStringLiteral("competitors-add"));
    connect(add, &QPushButton::clicked, this, [this] { model_->setManaging(true); });
    auto* notice = new InlineNotice("person.3.fill", Theme::Tone::neutral, localized("No competitors tracked yet."),
                                    localized("Add a few rival apps to watch their ratings, versions, and what they ship."),
                                    add, state_);
    notice->setObjectName(QStringLiteral("competitors-empty"));
    stateColumn_->addWidget(notice);
  } else if (status == "no_data") {
    QWidget* empty = makeAnalyticsEmptyState("info.circle", localized("No competitor data yet"),
                                             localized("Hit refresh to fetch the latest listings."),
                                             static_cast<QWidget*>(nullptr), state_);
    empty->setObjectName(QStringLiteral("competitors-no-data"));
    stateColumn_->addWidget(empty);
  } else if (status == "ok" || status == "degraded") {
    stateColumn_->addWidget(snapshotColumn(*data, state_));
  } else {
    auto* error = competitorsText(data->detail.value_or(localized("Unknown error")), state_,
                                  Theme::toneColor(Theme::Tone::critical));
    error->setObjectName(QStringLiteral("competitors-error"));
    error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stateColumn_->addWidget(error);
  }
}

QWidget* CompetitorsSectionView::snapshotColumn(const CompetitorMonitorResponse& data, QWidget* parent) {
  QWidget* snapshot = cardColumn(parent, 10);
  snapshot->setObjectName(QStringLiteral("competitors-snapshot"));
  if (data.status == "degraded") {
    QWidget* note = tintedNote(localized("Google Play data is unavailable (scraping disabled or the listing couldn’t be "
                                         "fetched). Showing App Store data only."),
                               Theme::secondaryText(), snapshot);
    note->setObjectName(QStringLiteral("competitors-degraded"));
    columnOf(snapshot)->addWidget(note);
  }
  if (data.competitors.empty()) {
    auto* none = competitorsText(localized("No listings fetched yet — hit refresh."), snapshot, Theme::secondaryText());
    none->setObjectName(QStringLiteral("competitors-no-listings"));
    columnOf(snapshot)->addWidget(none);
  }
  for (const CompetitorListing& listing : data.competitors) columnOf(snapshot)->addWidget(listingRow(listing, snapshot));
  columnOf(snapshot)->addWidget(changesBlock(data, snapshot));
  columnOf(snapshot)->addWidget(memoPanel(snapshot));
  return snapshot;
}

QWidget* CompetitorsSectionView::listingRow(const CompetitorListing& listing, QWidget* parent) {
  auto* row = new QFrame(parent);
  row->setObjectName(QStringLiteral("competitors-listing-row"));
  row->setStyleSheet(QStringLiteral("#competitors-listing-row { background: %1; border-radius: 3px; }")
                         .arg(Theme::cssColor(Theme::panelFill())));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(6, 6, 6, 6);
  line->setSpacing(8);
  line->addWidget(storeBadge(listing.store, row));
  if (cardLinkParses(listing.url)) {
    auto* link = new QPushButton(cardText(listing.name), row);
    link->setObjectName(cardText("competitors-listing-" + listing.id));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(Theme::calloutFont());
    link->setToolTip(plainToolTip(*listing.url));
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    connect(link, &QPushButton::clicked, this, [url = *listing.url] { openWebPageInBackground(url); });
    line->addWidget(link);
  } else {
    line->addWidget(competitorsText(listing.name, row));
  }
  line->addStretch(1);
  if (listing.rating) line->addWidget(new StatBlock(localized("rating"), competitorRatingText(*listing.rating),
                                                    std::nullopt, std::nullopt, row));
  if (listing.version) line->addWidget(new StatBlock("v", *listing.version, std::nullopt, std::nullopt, row));
  if (listing.releaseDate)
    line->addWidget(new StatBlock(TW_L("updated", "Stat label: date of the latest release"), *listing.releaseDate,
                                  std::nullopt, std::nullopt, row));
  return row;
}

QWidget* CompetitorsSectionView::changesBlock(const CompetitorMonitorResponse& data, QWidget* parent) {
  if (data.changes.empty()) {
    auto* none = competitorsText(localized("No substantive competitor moves in the window."), parent,
                                 Theme::secondaryText());
    none->setObjectName(QStringLiteral("competitors-no-changes"));
    return none;
  }
  QWidget* block = cardColumn(parent, 4);
  block->setObjectName(QStringLiteral("competitors-changes"));
  auto* heading = new PlainLabel(cardLoc("RECENT CHANGES"), block);
  heading->setFont(Theme::captionFont());
  heading->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
  columnOf(block)->addWidget(heading);
  const std::size_t shown = std::min<std::size_t>(data.changes.size(), 12);
  for (std::size_t index = 0; index < shown; ++index) {
    const CompetitorChange& change = data.changes[index];
    auto* row = new QWidget(block);
    row->setObjectName(QStringLiteral("competitors-change-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(storeBadge(change.store, row));
    auto* name = competitorsText(change.name, row);
    QFont bold = Theme::calloutFont();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    name->setWordWrap(false);
    line->addWidget(name);
    auto* text = competitorsText(competitorChangeLine(change), row,
                                 change.lowSignal ? Theme::tertiaryText() : Theme::secondaryText());
    text->setObjectName(QStringLiteral("competitors-change-line"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->addWidget(text, 1);
    if (change.lowSignal) {
      auto* minor = new PlainLabel(cardLoc("(minor)"), row);
      minor->setObjectName(QStringLiteral("competitors-change-minor"));
      minor->setFont(Theme::captionFont());
      minor->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
      line->addWidget(minor);
    }
    columnOf(block)->addWidget(row);
  }
  return block;
}

QWidget* CompetitorsSectionView::memoPanel(QWidget* parent) {
  using Kind = CompetitorsSectionModel::MemoPhase::Kind;
  QWidget* panel = cardColumn(parent, 8);
  panel->setObjectName(QStringLiteral("competitors-memo-panel"));
  auto* divider = new QFrame(panel);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::hairline())));
  columnOf(panel)->addWidget(divider);

  const auto& phase = model_->memoPhase();
  const bool running = phase.kind == Kind::injecting || phase.kind == Kind::waiting;
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto* memo = new QPushButton(symbolIcon("play"), cardLoc(running ? "generating memo…" : "Generate competitor memo"), panel);
  memo->setObjectName(QStringLiteral("competitors-memo"));
  memo->setFont(Theme::captionFont());
  memo->setEnabled(!running);
  Theme::styleButton(memo, Theme::ButtonKind::secondary);
  connect(memo, &QPushButton::clicked, this, [this] { model_->generateMemo(); });
  row->addWidget(memo);
  auto* caption = new PlainLabel(cardText(localized("hands the snapshot to /kel-competitor-analysis in the ") +
                                          shown_->agent + localized(" panel")),
                                 panel);
  caption->setObjectName(QStringLiteral("competitors-memo-caption"));
  caption->setFont(Theme::captionFont());
  caption->setWordWrap(true);
  caption->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
  row->addWidget(caption, 1);
  columnOf(panel)->addLayout(row);

  QWidget* below = nullptr;
  switch (phase.kind) {
    case Kind::idle:
    case Kind::injecting: break;
    case Kind::waiting:
      below = competitorsText(localized("Waiting for the memo… polling every 1.5s (typically 30–90s)."), panel,
                              Theme::secondaryText());
      break;
    case Kind::ready: {
      auto* text = new QPlainTextEdit(panel);
      text->setReadOnly(true);
      text->setPlainText(cardText(model_->memo().value_or("")));
      text->setFont(Theme::calloutFont());
      text->setMaximumHeight(360);
      text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; padding: 8px; }")
                              .arg(Theme::cssColor(Theme::panelFill())));
      below = text;
      break;
    }
    case Kind::skillMissing:
      below = tintedNote(localized("The /kel-competitor-analysis skill is missing from ") + std::string(Brand::displayName) +
                             localized("'s bundled skills. Reinstall ") + std::string(Brand::displayName) +
                             localized(" and try again."),
                         Theme::toneColor(Theme::Tone::caution), panel);
      break;
    case Kind::error: below = tintedNote(phase.message, Theme::toneColor(Theme::Tone::critical), panel); break;
  }
  if (below) {
    below->setObjectName(QStringLiteral("competitors-memo-state"));
    columnOf(panel)->addWidget(below);
  }
  return panel;
}

}  // namespace tw
