#include "Tidewell/Window/Screens/Doctor/LoginsTile.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginStatusMonitor.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginTexts.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginsLook.hpp"

namespace tw {

namespace {

QString tileQText(const std::string& value) { return QString::fromStdString(value); }

QString tileColourStyle(const QColor& colour) { return QStringLiteral("color: %1;").arg(Theme::cssColor(colour)); }

QWidget* tileRow(const LoginItem& item, Instant now, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(tileQText("logins-tile-row-" + AXID::slug(item.id)));
  row->setToolTip(plainToolTip(item.label + ": " + item.summary));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(new LoginDot(loginDotColour(item.state), 6, row));
  auto* name = new PlainLabel(tileQText(shortLoginName(item)), row);
  name->setObjectName(QStringLiteral("logins-tile-row-name"));
  name->setFont(Theme::calloutFont());
  layout->addWidget(name);
  layout->addStretch(1);
  layout->addSpacing(6);
  auto* left = new PlainLabel(tileQText(loginTimeLeftLabel(item, now)), row);
  left->setObjectName(QStringLiteral("logins-tile-row-left"));
  left->setFont(Theme::calloutFont());
  left->setStyleSheet(tileColourStyle(loginTimeLeftColour(item.state)));
  layout->addWidget(left);
  return row;
}

}  // namespace

LoginsTileView::LoginsTileView(LoginStatusMonitor& monitor, std::function<Instant()> now, QWidget* parent)
    : QFrame(parent), monitor_(monitor), now_(std::move(now)) {
  setObjectName(QStringLiteral("logins-tile"));
  setAccessibleName(tileQText(localized("Logins")));
  setFocusPolicy(Qt::StrongFocus);
  Theme::applyCardLook(this, 12);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);

  auto* head = new QHBoxLayout();
  head->setSpacing(8);
  head->addWidget(new IconBadge("key.fill", Theme::toneColor(Theme::Tone::info), 20, this));
  auto* title = new PlainLabel(tileQText(localized("Logins")), this);
  title->setFont(Theme::calloutFont());
  head->addWidget(title);
  head->addStretch(1);
  age_ = new PlainLabel(this);
  age_->setObjectName(QStringLiteral("logins-tile-age"));
  age_->setFont(Theme::captionFont());
  age_->setStyleSheet(tileColourStyle(Theme::tertiaryText()));
  head->addWidget(age_);
  recheck_ = new QToolButton(this);
  recheck_->setObjectName(QStringLiteral("logins-recheck"));
  recheck_->setIcon(symbolIcon("arrow.clockwise"));
  recheck_->setIconSize(QSize(10, 10));
  recheck_->setAutoRaise(true);
  recheck_->setAccessibleName(tileQText(localized("Re-check logins")));
  connect(recheck_, &QToolButton::clicked, this, [this] { monitor_.check(false); });
  head->addWidget(recheck_);
  column->addLayout(head);

  skeleton_ = new QWidget(this);
  skeleton_->setObjectName(QStringLiteral("logins-tile-skeleton"));
  auto* bars = new QVBoxLayout(skeleton_);
  bars->setContentsMargins(0, 0, 0, 0);
  bars->setSpacing(6);
  for (int width : {180, 150, 165}) bars->addWidget(makeSkeletonBar(width, 10, skeleton_));
  applySkeletonLook(skeleton_, tileQText(localized("Loading logins")));
  column->addWidget(skeleton_);
  rows_ = new QWidget(this);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(3);
  column->addWidget(rows_);
  column->addStretch(1);

  ageTimer_ = new QTimer(this);
  ageTimer_->setInterval(30'000);
  connect(ageTimer_, &QTimer::timeout, this, [this] { renderAge(); });
  ageTimer_->start();
  observer_ = monitor_.addObserver([this] { render(); });
  render();
}

LoginsTileView::~LoginsTileView() { monitor_.removeObserver(observer_); }

bool LoginsTileView::interactive() const { return monitor_.report().has_value(); }

void LoginsTileView::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  monitor_.start();  // the first time the portfolio is shown; later calls do nothing
}

void LoginsTileView::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void LoginsTileView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    activate();
    return;
  }
  QFrame::keyPressEvent(event);
}

void LoginsTileView::activate() {
  if (interactive()) monitor_.setModalOpen(true);
}

void LoginsTileView::render() {
  const bool running = monitor_.running();
  recheck_->setEnabled(!running);
  recheck_->setToolTip(plainToolTip(running ? localized("Checking logins…") : localized("Re-check every login now")));
  const auto& report = monitor_.report();
  setCursor(report ? Qt::PointingHandCursor : Qt::ArrowCursor);
  skeleton_->setVisible(!report);
  rows_->setVisible(report.has_value());
  renderAge();
  while (auto* child = rowsLayout_->takeAt(0)) {
    delete child->widget();
    delete child;
  }
  if (!report) return;
  const Instant now = now_();
  std::vector<LoginItem> shown;
  for (const auto& item : report->items)
    if (item.state != LoginState::notSetUp) shown.push_back(item);
  for (const auto& item : orderedLogins(shown)) rowsLayout_->addWidget(tileRow(item, now, rows_));
  const auto hidden = static_cast<long long>(report->items.size() - shown.size());
  if (hidden >= 1) {
    auto* more = new PlainLabel(tileQText(localizedFormat("+%lld not set up", {hidden})), rows_);
    more->setObjectName(QStringLiteral("logins-tile-not-set-up"));
    more->setFont(Theme::calloutFont());
    more->setStyleSheet(tileColourStyle(Theme::secondaryText()));
    more->setContentsMargins(0, 2, 0, 0);
    rowsLayout_->addWidget(more);
  }
}

void LoginsTileView::renderAge() {
  const auto& report = monitor_.report();
  age_->setVisible(report.has_value());
  if (report) age_->setText(tileQText(TWFormatters::shortAgo(report->checkedAt, now_())));
}

LoginsBannerView::LoginsBannerView(LoginStatusMonitor& monitor, QWidget* parent) : QFrame(parent), monitor_(monitor) {
  setObjectName(QStringLiteral("logins-banner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 6, 14, 6);
  row->setSpacing(8);
  symbol_ = new QLabel(this);
  row->addWidget(symbol_, 0, Qt::AlignTop);
  title_ = new PlainLabel(this);
  title_->setObjectName(QStringLiteral("logins-banner-title"));
  title_->setFont(Theme::captionFont());
  title_->setWordWrap(true);
  title_->setMaximumHeight(title_->fontMetrics().lineSpacing() * 2 + 2);
  row->addWidget(title_, 1);
  renew_ = new QPushButton(this);
  renew_->setObjectName(QStringLiteral("logins-banner-renew"));
  Theme::styleButton(renew_, Theme::ButtonKind::secondary);
  connect(renew_, &QPushButton::clicked, this, [this] {
    if (renewAction_) renewAction_();
  });
  row->addWidget(renew_);
  review_ = new QPushButton(tileQText(localized("Logins…")), this);
  review_->setObjectName(QStringLiteral("logins-banner-review"));
  review_->setAccessibleName(tileQText(localized("Review logins")));
  Theme::styleButton(review_, Theme::ButtonKind::secondary);
  connect(review_, &QPushButton::clicked, this, [this] { monitor_.setModalOpen(true); });
  row->addWidget(review_);
  setAutoFillBackground(true);
  observer_ = monitor_.addObserver([this] { render(); });
  render();
}

LoginsBannerView::~LoginsBannerView() { monitor_.removeObserver(observer_); }

void LoginsBannerView::render() {
  const auto items = loginsNeedingAttention(monitor_.report());
  setVisible(!items.empty());
  renewAction_ = {};
  if (items.empty()) return;
  bool needsRenewal = false;
  bool signInNeeded = true;
  for (const auto& item : items) {
    if (item.state != LoginState::renew) continue;
    needsRenewal = true;
    if (!item.signedOut.value_or(false)) signInNeeded = false;
  }
  const QColor tint = Theme::toneColor(needsRenewal ? Theme::Tone::critical : Theme::Tone::caution);
  QPalette fill = palette();
  QColor wash = tint;
  wash.setAlphaF(0.08f);
  fill.setColor(QPalette::Window, wash);
  setPalette(fill);
  const char* symbolName = needsRenewal ? "key.fill" : "clock.badge.exclamationmark";
  symbol_->setObjectName(QString::fromLatin1(symbolName));
  symbol_->setPixmap(Theme::tintedSymbol(symbolName, tint, 14));
  title_->setText(tileQText(loginsBannerTitle(items, needsRenewal, signInNeeded)));
  title_->setStyleSheet(tileColourStyle(tint));
  title_->setToolTip(plainToolTip(loginsSummaryLine(items)));
  const LoginItem& first = items.front();
  renew_->setVisible(!first.actions.empty());
  if (first.actions.empty()) return;
  const LoginAction& action = first.actions.front();
  if (action.kind == LoginAction::Kind::terminal) {
    renew_->setText(tileQText(localized("Renew ") + shortLoginName(first)));
    renew_->setToolTip(plainToolTip(localized("Opens Terminal with: ") + action.value));
  } else {
    renew_->setText(tileQText(action.label));
    renew_->setToolTip(plainToolTip(action.value));
  }
  renewAction_ = [this, action, first] { monitor_.runAction(action, first); };
}

}  // namespace tw
