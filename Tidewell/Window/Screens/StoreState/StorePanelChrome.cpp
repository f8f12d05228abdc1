#include "Tidewell/Window/Screens/StoreState/StorePanelChrome.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/TWProgressView.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateModel.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateText.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreTables.hpp"

namespace tw {

namespace {

QString chromeText(const std::string& text) { return QString::fromStdString(text); }

StoreClock orSystemClock(StoreClock clock) {
  if (clock) return clock;
  return [] { return std::chrono::system_clock::now(); };
}

QColor levelColour(FetchedAgeLabel::Level level) {
  switch (level) {
    case FetchedAgeLabel::Level::fresh: return Theme::secondaryText();
    case FetchedAgeLabel::Level::stale: return QColor(0xff, 0x95, 0x00);
    case FetchedAgeLabel::Level::critical: break;
  }
  return QColor(0xff, 0x3b, 0x30);
}

}  // namespace

void keepNarrow(QLabel* label) {
  // A store error can hold a long run without spaces: it is cut at the panel's edge rather than
  // widening the panel.
  if (!label) return;
  label->setMinimumWidth(1);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// ---- Header ----

QWidget* makeStorePanelHeader(const std::string& title, const std::string& subtitle, const char* systemImage,
                              QColor tint, QWidget* meta, QWidget* actions, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("store-state-header"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new IconBadge(systemImage, tint, 34, header), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  auto* titleLabel = new PlainLabel(chromeText(title), header);
  titleLabel->setObjectName(QStringLiteral("store-state-title"));
  QFont titleFont = Theme::cardTitleFont();
  titleFont.setPixelSize(17);
  titleFont.setWeight(QFont::DemiBold);
  titleLabel->setFont(titleFont);
  titleLabel->setAccessibleDescription(QStringLiteral("header"));
  texts->addWidget(titleLabel);
  auto* subtitleLabel = new PlainLabel(chromeText(subtitle), header);
  subtitleLabel->setFont(Theme::calloutFont());
  subtitleLabel->setWordWrap(true);
  subtitleLabel->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(subtitleLabel);
  if (meta) {
    meta->setParent(header);
    meta->setContentsMargins(0, 2, 0, 0);
    texts->addWidget(meta, 0, Qt::AlignLeft);
  }
  row->addLayout(texts, 1);
  row->addSpacing(12);
  if (actions) {
    actions->setParent(header);
    actions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(actions, 0, Qt::AlignTop);
  }
  return header;
}

// ---- Fetched age ----

FetchedAgeLabel::FetchedAgeLabel(std::optional<Instant> fetchedAt, double staleAfter, StoreClock clock,
                                 QWidget* parent)
    : QWidget(parent),
      fetchedAt_(fetchedAt),
      staleAfter_(staleAfter),
      clock_(orSystemClock(std::move(clock))),
      icon_(new QLabel(this)),
      text_(new PlainLabel(this)) {
  setObjectName(QStringLiteral("store-state-age"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(icon_);
  row->addWidget(text_);
  text_->setFont(Theme::calloutFont());
  setToolTip(plainToolTip(fetchedAt_ ? localized("fetched ") + StoreStateText::storeDateText(fetchedAt_)
                                     : localized("never synced")));
  auto* timer = new QTimer(this);
  timer->setInterval(redrawMs);
  connect(timer, &QTimer::timeout, this, [this] { redraw(); });
  timer->start();
  redraw();
}

FetchedAgeLabel::Level FetchedAgeLabel::level(const std::optional<Instant>& fetchedAt, double staleAfter, Instant now) {
  if (!fetchedAt) return Level::critical;
  const double age = std::chrono::duration<double>(now - *fetchedAt).count();
  if (age > 86'400) return Level::critical;
  if (age > staleAfter) return Level::stale;
  return Level::fresh;
}

QString FetchedAgeLabel::text() const { return text_->text(); }

void FetchedAgeLabel::redraw() {
  const Instant now = clock_();
  level_ = level(fetchedAt_, staleAfter_, now);
  const QColor colour = levelColour(level_);
  icon_->setPixmap(Theme::tintedSymbol(level_ == Level::fresh ? "clock" : "clock.badge.exclamationmark", colour, 13));
  text_->setText(chromeText(StoreStateModel::fetchedAgeText(fetchedAt_, now)));
  text_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  setAccessibleName(text_->text());
}

// ---- Syncing ----

QWidget* makeSyncingNotice(const std::string& text, QWidget* parent) {
  auto* panel = new TintedPanel(std::nullopt, 12, parent);
  panel->setObjectName(QStringLiteral("store-state-syncing"));
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  auto* spinner = new TWProgressView(4, panel);
  spinner->setFraction(std::nullopt);
  spinner->setFixedSize(16, 16);
  row->addWidget(spinner);
  auto* label = new PlainLabel(chromeText(text), panel);
  label->setObjectName(QStringLiteral("store-state-syncing-text"));
  label->setFont(Theme::calloutFont());
  label->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(label);
  row->addStretch(1);
  panel->content()->addLayout(row);
  return panel;
}

// ---- Sync error ----

SyncErrorBanner::SyncErrorBanner(std::string error, bool parseAsc, std::optional<std::string> hint, QWidget* parent)
    : QWidget(parent), error_(std::move(error)) {
  setObjectName(QStringLiteral("store-state-sync-error"));
  auto* actions = new QWidget();
  auto* actionsLayout = new QHBoxLayout(actions);
  actionsLayout->setContentsMargins(0, 4, 0, 0);
  copyButton_ = new QPushButton(chromeText(localized("Copy error")), actions);
  Theme::styleButton(copyButton_, Theme::ButtonKind::secondary);
  copyButton_->setMinimumWidth(copyButton_->sizeHint().width());
  copyButton_->setObjectName(QStringLiteral("store-state-copy-error"));
  copyButton_->setProperty("controlSize", QStringLiteral("small"));
  actionsLayout->addWidget(copyButton_);
  connect(copyButton_, &QPushButton::clicked, this, [this] { copy(); });
  notice_ = new InlineNotice("xmark.octagon.fill", Theme::Tone::critical,
                             hint.value_or(localized("The last sync failed")),
                             StoreStateText::syncErrorShown(error_, parseAsc), actions, this);
  keepNarrow(notice_->detailLabel());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(notice_);
  setCopied(false);
}

void SyncErrorBanner::copy() {
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  clipboard->setText(chromeText(error_));
  setCopied(true);
  // Each click starts its own reset; the first to fire turns the title back.
  QTimer::singleShot(copiedResetMs, this, [this] { setCopied(false); });
}

void SyncErrorBanner::setCopied(bool copied) {
  copied_ = copied;
  copyButton_->setText(chromeText(copied ? localized("Copied") : localized("Copy error")));
}

// ---- Rate limit ----

RateLimitBanner::RateLimitBanner(Instant nextSyncAt, std::string store, StoreClock clock, QWidget* parent)
    : QWidget(parent), nextSyncAt_(nextSyncAt), store_(std::move(store)), clock_(orSystemClock(std::move(clock))),
      timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("store-state-rate-limit"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* notice = new InlineNotice("timer", Theme::Tone::caution, std::string(), std::nullopt, nullptr, this);
  title_ = notice->titleLabel();
  // The window's own sentence with the count in bold; every inserted part is escaped.
  title_->setTextFormat(Qt::RichText);
  notice_ = notice;
  layout->addWidget(notice);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_->start();
  tick();
}

QString RateLimitBanner::titleText() const { return title_->text(); }

void RateLimitBanner::tick() {
  remaining_ = StoreStateText::rateLimitRemaining(nextSyncAt_, clock_());
  if (remaining_ < 1) {
    remaining_ = 0;
    timer_->stop();
    hide();
    return;
  }
  const std::string sentence = localized("%1 allows one live sync per minute — next sync in %2 (%3). Showing cached data below.");
  const QString bold = QStringLiteral("<b>%1s</b>").arg(remaining_);
  title_->setText(chromeText(sentence)
                      .toHtmlEscaped()
                      .arg(chromeText(store_).toHtmlEscaped(), bold,
                           chromeText(StoreStateText::storeTimeText(nextSyncAt_)).toHtmlEscaped()));
}

// ---- Screenshot order ----

QWidget* makeScreenshotOrderSection(const std::map<std::string, bool>& order, const std::optional<Instant>& verifiedAt,
                                    QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("store-state-screenshot-order"));
  auto* layout = new QVBoxLayout(card);
  layout->setSpacing(12);
  layout->addWidget(new CardTitle(localized("Screenshot order on App Store Connect"), "photo.on.rectangle.angled",
                                  StoreColors::screenshots(), std::nullopt, card));
  auto* rows = new QVBoxLayout();
  rows->setSpacing(0);
  bool first = true;
  // std::map orders its keys by byte value, which for UTF-8 is the order of the code points.
  for (const auto& [type, inOrder] : order) {
    if (!first) {
      rows->addWidget(makeStoreDivider(card));
    }
    first = false;
    auto* row = new QWidget(card);
    row->setObjectName(QStringLiteral("store-state-order-row"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 8, 0, 8);
    rowLayout->setSpacing(8);
    auto* key = new PlainLabel(chromeText(type), row);
    key->setFont(Theme::fixedPitchFont());
    rowLayout->addWidget(key);
    rowLayout->addStretch(1);
    const std::string badgeText =
        inOrder ? TW_L("order ✓", "Screenshot order verified on App Store Connect")
                : TW_L("order ✗", "Screenshot order wrong on App Store Connect");
    rowLayout->addWidget(new StatusBadge(chromeText(StoreStateText::capitalizedFirst(badgeText)),
                                         inOrder ? Theme::Tone::positive : Theme::Tone::caution, std::nullopt, row));
    row->setAccessibleName(chromeText(type + " " + badgeText));
    rows->addWidget(row);
  }
  layout->addLayout(rows);
  auto* footer = new PlainLabel(
      chromeText(verifiedAt ? localized("verified ") + StoreStateText::storeDateText(verifiedAt) +
                                  localized(" — Assets → Verify / Fix order in ASC")
                            : localized("not verified yet — Assets → Verify order in ASC")),
      card);
  footer->setObjectName(QStringLiteral("store-state-order-footer"));
  footer->setFont(Theme::captionFont());
  footer->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(footer);
  Theme::applyCardLook(card, 16);
  return card;
}

}  // namespace tw
