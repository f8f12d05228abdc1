#include "Tidewell/Window/Screens/Updates/UpdateViews.hpp"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FactGrid.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/MarkdownView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateTexts.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateWatch.hpp"

namespace tw {

namespace {

using Kind = AppUpdater::Phase::Kind;

QString updateQText(const std::string& value) { return QString::fromStdString(value); }

QString updateColourStyle(const QColor& colour) { return QStringLiteral("color: %1;").arg(Theme::cssColor(colour)); }

QColor tintFor(const std::optional<UpdateRelease>& release, const QWidget* widget) {
  if (release && release->critical) return Theme::toneColor(Theme::Tone::caution);
  return widget->palette().color(QPalette::Highlight);
}

// Download progress, or the signature check; nothing in other phases.
QWidget* progressLabel(const AppUpdater::Phase& phase, QWidget* parent) {
  if (phase.kind == Kind::downloading) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("update-progress"));
    row->setAccessibleName(updateQText(localized("Downloading the update")));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* bar = new QProgressBar(row);
    bar->setObjectName(QStringLiteral("update-progress-bar"));
    bar->setFixedWidth(110);
    bar->setTextVisible(false);
    // The bar counts in thousandths so that sizes over 2 GB fit its integer range.
    const double total = phase.expected >= 1 ? static_cast<double>(phase.expected) : 1.0;
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::min(1.0, static_cast<double>(phase.received) / total) * 1000));
    layout->addWidget(bar);
    auto* counts = new PlainLabel(updateQText(UpdateTexts::byteCount(phase.received) + " / " + UpdateTexts::byteCount(phase.expected)), row);
    counts->setObjectName(QStringLiteral("update-progress-text"));
    counts->setFont(Theme::captionFont());
    counts->setStyleSheet(updateColourStyle(Theme::secondaryText()));
    layout->addWidget(counts);
    return row;
  }
  if (phase.kind == Kind::verifying) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("update-progress"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* spinner = new QProgressBar(row);
    spinner->setRange(0, 0);
    spinner->setFixedWidth(40);
    spinner->setTextVisible(false);
    layout->addWidget(spinner);
    auto* label = new PlainLabel(updateQText(localized("Checking the signature…")), row);
    label->setObjectName(QStringLiteral("update-progress-text"));
    label->setFont(Theme::captionFont());
    label->setStyleSheet(updateColourStyle(Theme::secondaryText()));
    layout->addWidget(label);
    return row;
  }
  return nullptr;
}

// The one button that starts, cancels, retries or finishes the update; none when idle with nothing
// to install.
QPushButton* actionButton(UpdateWatch& watch, const QString& id, QWidget* parent) {
  const UpdateSnapshot& state = watch.snapshot();
  QPushButton* button = nullptr;
  switch (state.phase.kind) {
    case Kind::ready:
      button = new QPushButton(updateQText(localized("Relaunch to Finish")), parent);
      button->setToolTip(plainToolTip(localized("Quit Tidewell, install the new version and open it again.")));
      Theme::styleButton(button, Theme::ButtonKind::primary);
      QObject::connect(button, &QPushButton::clicked, button, [&watch] { watch.actions().downloadAndStage(); });
      break;
    case Kind::downloading:
    case Kind::verifying:
      button = new QPushButton(updateQText(localized("Cancel")), parent);
      Theme::styleButton(button, Theme::ButtonKind::secondary);
      QObject::connect(button, &QPushButton::clicked, button, [&watch] { watch.actions().cancel(); });
      break;
    case Kind::failed:
      button = new QPushButton(updateQText(localized("Try Again")), parent);
      Theme::styleButton(button, Theme::ButtonKind::primary);
      QObject::connect(button, &QPushButton::clicked, button, [&watch] { watch.actions().downloadAndStage(); });
      break;
    case Kind::idle:
      if (!state.pending) return nullptr;
      // "&" would mark a shortcut letter; doubled it shows as itself.
      button = new QPushButton(updateQText(localized("Update & Relaunch")).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
      button->setToolTip(plainToolTip(
          localized("Download the new version, check its signature, then quit and reopen Tidewell on it.")));
      Theme::styleButton(button, Theme::ButtonKind::primary);
      QObject::connect(button, &QPushButton::clicked, button, [&watch] { watch.actions().downloadAndStage(); });
      break;
  }
  button->setObjectName(id);
  return button;
}

}  // namespace

UpdateBannerView::UpdateBannerView(UpdateWatch& watch, QWidget* parent) : QFrame(parent), watch_(watch) {
  setObjectName(QStringLiteral("update-banner"));
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 7, 14, 7);
  row->setSpacing(12);
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("update-banner-icon"));
  row->addWidget(icon_);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  title_ = new PlainLabel(this);
  title_->setObjectName(QStringLiteral("update-banner-title"));
  QFont strong = Theme::calloutFont();
  strong.setWeight(QFont::DemiBold);
  title_->setFont(strong);
  texts->addWidget(title_);
  detail_ = new PlainLabel(this);
  detail_->setObjectName(QStringLiteral("update-banner-detail"));
  detail_->setFont(Theme::captionFont());
  texts->addWidget(detail_);
  row->addLayout(texts, 1);
  row->addSpacing(8);
  progress_ = new QWidget(this);
  progressSlot_ = new QHBoxLayout(progress_);
  progressSlot_->setContentsMargins(0, 0, 0, 0);
  row->addWidget(progress_);
  details_ = new QPushButton(updateQText(localized("What's New…")), this);
  details_->setObjectName(QStringLiteral("update-banner-details"));
  Theme::styleButton(details_, Theme::ButtonKind::secondary);
  connect(details_, &QPushButton::clicked, this, [this] { watch_.setSheetOpen(true); });
  row->addWidget(details_);
  actionSlot_ = new QWidget(this);
  auto* actionLayout = new QHBoxLayout(actionSlot_);
  actionLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(actionSlot_);
  later_ = new QPushButton(updateQText(localized("Later")), this);
  later_->setObjectName(QStringLiteral("update-banner-later"));
  later_->setToolTip(plainToolTip(localized("Hide this for a day. The status bar keeps a reminder.")));
  later_->setAccessibleName(updateQText(localized("Remind me later")));
  Theme::styleButton(later_, Theme::ButtonKind::secondary);
  connect(later_, &QPushButton::clicked, this, [this] {
    watch_.actions().snooze();
    watch_.refresh();
  });
  row->addWidget(later_);
  observer_ = watch_.addObserver([this] { render(); });
  render();
}

UpdateBannerView::~UpdateBannerView() { watch_.removeObserver(observer_); }

void UpdateBannerView::render() {
  const UpdateSnapshot& state = watch_.snapshot();
  setVisible(state.shouldOffer);
  if (!state.shouldOffer) return;
  const bool critical = UpdateTexts::offerCritical(state);
  const QColor tint = tintFor(state.pending, this);
  QPalette fill = palette();
  QColor wash = tint;
  wash.setAlphaF(0.10f);
  fill.setColor(QPalette::Window, wash);
  setPalette(fill);
  const char* symbol = critical ? "exclamationmark.arrow.circlepath" : "arrow.down.circle.fill";
  icon_->setProperty("symbol", QString::fromLatin1(symbol));
  icon_->setPixmap(Theme::tintedSymbol(symbol, tint, 18));
  title_->setText(updateQText(UpdateTexts::headline(state)));
  const std::string detail = UpdateTexts::bannerDetail(state);
  detail_->setText(updateQText(detail));
  detail_->setToolTip(plainToolTip(detail));
  detail_->setStyleSheet(updateColourStyle(state.phase.kind == Kind::failed ? Theme::toneColor(Theme::Tone::critical)
                                                                      : Theme::secondaryText()));
  while (auto* item = progressSlot_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (QWidget* progress = progressLabel(state.phase, progress_)) progressSlot_->addWidget(progress);
  const bool busy = state.phase.kind == Kind::downloading || state.phase.kind == Kind::verifying;
  details_->setVisible(!busy);
  auto* actionLayout = actionSlot_->layout();
  while (auto* item = actionLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (QPushButton* action = actionButton(watch_, QStringLiteral("update-banner-install"), actionSlot_))
    actionLayout->addWidget(action);
  later_->setVisible(!critical && (state.phase.kind == Kind::idle || state.phase.kind == Kind::failed));
}

UpdatePillView::UpdatePillView(UpdateWatch& watch, QWidget* parent) : QPushButton(parent), watch_(watch) {
  setObjectName(QStringLiteral("update-pill"));
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QPushButton::clicked, this, [this] { watch_.setSheetOpen(true); });
  observer_ = watch_.addObserver([this] { render(); });
  render();
}

UpdatePillView::~UpdatePillView() { watch_.removeObserver(observer_); }

void UpdatePillView::render() {
  const UpdateSnapshot& state = watch_.snapshot();
  const auto pill = UpdateTexts::pillText(state);
  setVisible(pill.has_value());
  if (!pill) return;
  const QColor tint = tintFor(state.pending, this);
  setText(updateQText(*pill));
  setIcon(QIcon(Theme::tintedSymbol("arrow.down.circle.fill", tint, 12)));
  setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 5px; color: %1; }").arg(Theme::cssColor(tint)));
  const std::string headline = UpdateTexts::headline(state);
  setToolTip(plainToolTip(headline));
  setAccessibleName(updateQText(headline));
}

UpdateSheet::UpdateSheet(UpdateWatch& watch, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), watch_(watch), dismiss_(std::move(dismiss)) {
  setObjectName(QStringLiteral("update-sheet"));
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  observer_ = watch_.addObserver([this] { render(); });
  render();
}

UpdateSheet::~UpdateSheet() { watch_.removeObserver(observer_); }

void UpdateSheet::render() {
  const UpdateSnapshot& state = watch_.snapshot();
  if (body_) {
    // Its buttons may be in the middle of their click: the old body leaves now and goes later.
    layout()->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  const std::optional<UpdateRelease> shown = state.pending ? state.pending : state.blocked;
  auto* title = new SheetTitleBar(UpdateTexts::headline(state), UpdateTexts::sheetSubtitle(state),
                                  "arrow.down.circle.fill", tintFor(shown, this), nullptr, body_);
  title->setObjectName(QStringLiteral("update-sheet-title"));
  column->addWidget(title);

  auto* facts = new FactGrid(body_);
  facts->setObjectName(QStringLiteral("update-sheet-facts"));
  facts->addRow(localized("This copy"),
                new FactValue(UpdateTexts::versionWithBuild(state.installed.version, state.installed.build), true, facts));
  if (shown) {
    facts->addRow(localized("New version"), new FactValue(UpdateTexts::versionWithBuild(shown->version, shown->build), true, facts));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(shown->publishedAt.time_since_epoch()).count();
    const QDate published = QDateTime::fromSecsSinceEpoch(seconds).date();
    facts->addRow(localized("Released"),
                  new FactValue(QLocale().toString(published, QStringLiteral("MMM d, yyyy")).toStdString(), false, facts));
    facts->addRow(localized("Download"), new FactValue(UpdateTexts::byteCount(shown->size), false, facts));
  }
  column->addWidget(facts);

  if (state.releaseNotes && shown) {
    auto* heading = new PlainLabel(updateQText(localized("What's new")), body_);
    QFont strong = Theme::calloutFont();
    strong.setWeight(QFont::DemiBold);
    heading->setFont(strong);
    column->addWidget(heading);
    auto* panel = new TintedPanel(std::nullopt, 12, body_);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("update-sheet-notes"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* notes = new MarkdownBlocksView(*state.releaseNotes, scroll);
    scroll->setWidget(notes);
    scroll->setMaximumHeight(240);
    scroll->setMinimumHeight(std::min(240, notes->sizeHint().height()));
    panel->content()->addWidget(scroll);
    column->addWidget(panel);
  }
  if (state.blocked && state.blocked->minimumOS) {
    auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution,
                                    localized("This version needs macOS ") + *state.blocked->minimumOS + localized(" or later."),
                                    localized("Update macOS in System Settings → General → Software Update, then come back here."),
                                    nullptr, body_);
    notice->setObjectName(QStringLiteral("update-sheet-blocked"));
    column->addWidget(notice);
  }
  if (state.phase.kind == Kind::failed) {
    auto* notice = new InlineNotice("exclamationmark.circle.fill", Theme::Tone::critical, state.phase.text, std::nullopt,
                                    nullptr, body_);
    notice->setObjectName(QStringLiteral("update-sheet-failed"));
    column->addWidget(notice);
  }
  if (state.phase.kind == Kind::ready) {
    auto* notice = new InlineNotice("checkmark.seal.fill", Theme::Tone::positive,
                                    localized("Tidewell ") + state.phase.text + localized(" is downloaded and verified."),
                                    localized("It installs the next time Tidewell quits. Relaunch now to finish."), nullptr,
                                    body_);
    notice->setObjectName(QStringLiteral("update-sheet-ready"));
    column->addWidget(notice);
  }

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  if (QWidget* progress = progressLabel(state.phase, body_)) buttons->addWidget(progress);
  buttons->addStretch(1);
  const bool later = state.pending && !state.pending->critical;
  auto* close = new QPushButton(updateQText(later ? localized("Later") : localized("Close")), body_);
  close->setObjectName(QStringLiteral("update-sheet-close"));
  close->setShortcut(QKeySequence(Qt::Key_Escape));
  close->setAutoDefault(false);
  Theme::styleButton(close, Theme::ButtonKind::secondary);
  connect(close, &QPushButton::clicked, this, [this] { if (dismiss_) dismiss_(); });
  buttons->addWidget(close);
  if (QPushButton* action = actionButton(watch_, QStringLiteral("update-sheet-install"), body_)) {
    action->setDefault(true);
    action->setAutoDefault(true);
    buttons->addWidget(action);
  }
  column->addLayout(buttons);
  layout()->addWidget(body_);
}

UpdateSheetPresenter::UpdateSheetPresenter(UpdateWatch& watch, QWidget* window)
    : QObject(window), watch_(watch), window_(window) {
  observer_ = watch_.addObserver([this] { follow(); });
  follow();
}

UpdateSheetPresenter::~UpdateSheetPresenter() { watch_.removeObserver(observer_); }

void UpdateSheetPresenter::follow() {
  QPointer<QWidget> open(dialog_);
  if (!watch_.snapshot().sheetOpen) {
    if (open) static_cast<QDialog*>(open.data())->close();
    return;
  }
  if (open) return;
  auto* dialog = new QDialog(window_->window());
  dialog->setObjectName(QStringLiteral("update-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(updateQText(localized("Software Update")));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new UpdateSheet(watch_, [dialog] { dialog->accept(); }, dialog));
  connect(dialog, &QDialog::finished, this, [this] { watch_.setSheetOpen(false); });
  connect(dialog, &QObject::destroyed, this, [this, dialog] {
    if (dialog_ == dialog) dialog_ = nullptr;
  });
  dialog_ = dialog;
  dialog->open();
}

}  // namespace tw
