#include "Tidewell/Window/Screens/Reviews/ReviewInboxModal.hpp"

#include "Tidewell/Window/Screens/Reviews/ReviewsQtText.hpp"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardDelegate.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardSkeleton.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardText.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxListModel.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

using Phase = ReviewInboxModalModel::Phase;

namespace {

using reviews_ui::qs;

QColor badgeColour(ReviewCardText::Badge::Colour colour) {
  switch (colour) {
    case ReviewCardText::Badge::Colour::orange: return Theme::toneColor(Theme::Tone::caution);
    case ReviewCardText::Badge::Colour::red: return Theme::toneColor(Theme::Tone::critical);
    case ReviewCardText::Badge::Colour::green: return Theme::toneColor(Theme::Tone::positive);
    case ReviewCardText::Badge::Colour::secondary: break;
  }
  return Theme::secondaryText();
}

QLabel* errorBoxLabel(const char* name, QWidget* parent) {
  auto* box = new PlainLabel(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setWordWrap(true);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  box->setFont(Theme::calloutFont());
  QColor fill = Theme::toneColor(Theme::Tone::critical);
  fill.setAlphaF(0.06f);
  box->setStyleSheet(QStringLiteral("color: %1; background: %2; padding: 10px;")
                         .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical)), Theme::cssColor(fill)));
  return box;
}

// The window's pool for the model's blocking work, delivered while the sheet lives.
ReviewInboxModalModel::OffGui offGuiFor(std::shared_ptr<QPointer<QObject>> receiver) {
  return [receiver, counter = std::make_shared<std::uint64_t>(0)](
             std::function<std::function<void()>(std::stop_token)> work) {
    if (!*receiver) return;
    // Every job keeps its own key: a drafts look must not supersede a push.
    OffGuiRunner::shared().run<std::function<void()>>(
        receiver->data(), "review-inbox-" + std::to_string(++*counter), std::move(work),
        [](std::function<void()> continuation) {
          if (continuation) continuation();
        });
  };
}

}  // namespace

ReviewInboxModal* ReviewInboxModal::open(const WindowContext& context, QWidget* parent, const std::string& appId,
                                         const std::string& platform, std::vector<ReviewInboxItem> reviews,
                                         std::optional<std::string> note, std::function<void()> onClose) {
  auto receiver = std::make_shared<QPointer<QObject>>();
  auto deps = ReviewInboxModalModel::liveDeps(context.services, offGuiFor(receiver), context.bridge->scheduler());
  auto model = std::make_shared<ReviewInboxModalModel>(std::move(deps), appId, platform, std::move(reviews), std::move(note));
  auto* sheet = new ReviewInboxModal(std::move(model), std::move(onClose), parent);
  *receiver = sheet;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

std::string ReviewInboxModal::confirmLabel(DiscardAction action) {
  switch (action) {
    case DiscardAction::fetch: return localized("Fetch again and discard");
    case DiscardAction::generate: return localized("Draft again and discard");
    case DiscardAction::close: return localized("Close and discard");
  }
  return {};
}

ReviewInboxModal::ReviewInboxModal(std::shared_ptr<ReviewInboxModalModel> model, std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("review-inbox-sheet"));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(qs(ReviewCardText::title(model_->platform())));
  setMinimumWidth(760);
  setMaximumSize(1000, 540);
  resize(960, 540);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::hairline())));
  column->addWidget(divider);
  column->addWidget(buildToolbar());
  note_ = new PlainLabel(this);
  note_->setObjectName(QStringLiteral("review-inbox-note"));
  note_->setWordWrap(true);
  note_->setFont(Theme::calloutFont());
  note_->setStyleSheet(QStringLiteral("color: %1; background: %2; padding: 6px 14px;")
                           .arg(Theme::cssColor(Theme::secondaryText()), Theme::cssColor(Theme::panelFill())));
  column->addWidget(note_);
  column->addWidget(buildContent(), 1);
  observer_ = model_->addObserver([this](const ReviewInboxModalModel::Change&) { render(); });
  render();
}

ReviewInboxModal::~ReviewInboxModal() {
  model_->removeObserver(observer_);
  model_->cancelTasks();
}

QWidget* ReviewInboxModal::buildHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(10);
  auto* symbol = new QLabel(header);
  symbol->setPixmap(Theme::tintedSymbol("tray", Theme::toneColor(Theme::Tone::accent), 20));
  row->addWidget(symbol);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(1);
  auto* title = new PlainLabel(qs(ReviewCardText::title(model_->platform())), header);
  title->setObjectName(QStringLiteral("review-inbox-title"));
  QFont titleFont = Theme::sectionTitleFont();
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  titles->addWidget(title);
  auto* appId = new PlainLabel(qs(model_->appId()), header);
  appId->setObjectName(QStringLiteral("review-inbox-app-id"));
  appId->setFont(Theme::calloutFont());
  appId->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
  appId->setToolTip(plainToolTip(qs(localized("Reviews shown below are all from this app"))));
  titles->addWidget(appId);
  row->addLayout(titles);
  badge_ = new PlainLabel(header);
  badge_->setObjectName(QStringLiteral("review-inbox-phase"));
  badge_->setFont(Theme::captionFont());
  row->addWidget(badge_);
  elapsed_ = new PlainLabel(header);
  elapsed_->setObjectName(QStringLiteral("review-inbox-elapsed"));
  elapsed_->setFont(Theme::captionFont());
  elapsed_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
  row->addWidget(elapsed_);
  row->addStretch(1);
  close_ = new CloseButton([this] { requestClose(); }, std::nullopt, header);
  row->addWidget(close_);
  return header;
}

QWidget* ReviewInboxModal::buildToolbar() {
  auto* toolbar = new QWidget(this);
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(8);
  const auto button = [toolbar](const char* id, const char* symbol) {
    auto* made = new QPushButton(toolbar);
    made->setObjectName(QString::fromLatin1(id));
    made->setIcon(symbolIcon(symbol));
    made->setFont(Theme::captionFont());
    return made;
  };
  fetch_ = button("review-inbox-fetch", "arrow.down.circle");
  Theme::styleButton(fetch_, Theme::ButtonKind::primary);
  generate_ = button("review-inbox-generate", "sparkles");
  loadDrafts_ = button("review-inbox-load-drafts", "tray.and.arrow.down");
  loadDrafts_->setText(qs(localized("Load drafts")));
  loadDrafts_->setToolTip(plainToolTip(
      qs(localized("A previous run already drafted replies for these reviews — load them instead of drafting again"))));
  submit_ = button("review-inbox-submit", "checkmark");
  Theme::styleButton(submit_, Theme::ButtonKind::primary);
  row->addWidget(fetch_);
  row->addWidget(generate_);
  row->addWidget(loadDrafts_);
  row->addStretch(1);
  row->addWidget(submit_);
  connect(fetch_, &QPushButton::clicked, this, [this] { requestFetch(); });
  connect(generate_, &QPushButton::clicked, this, [this] { requestGenerate(); });
  connect(loadDrafts_, &QPushButton::clicked, this, [this] { model_->loadDrafts(); });
  connect(submit_, &QPushButton::clicked, this, [this] { model_->submitApproved(); });
  return toolbar;
}

QWidget* ReviewInboxModal::buildContent() {
  pages_ = new QStackedWidget(this);

  emptyPage_ = new QWidget(pages_);
  emptyPage_->setObjectName(QStringLiteral("review-inbox-empty"));
  auto* empty = new QVBoxLayout(emptyPage_);
  empty->setContentsMargins(26, 26, 26, 26);
  empty->setSpacing(4);
  emptyTitle_ = new PlainLabel(emptyPage_);
  QFont strong = Theme::calloutFont();
  strong.setWeight(QFont::DemiBold);
  emptyTitle_->setFont(strong);
  emptyDetail_ = new PlainLabel(emptyPage_);
  emptyDetail_->setWordWrap(true);
  emptyDetail_->setFont(Theme::calloutFont());
  emptyDetail_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  empty->addWidget(emptyTitle_);
  empty->addWidget(emptyDetail_);
  empty->addStretch(1);
  pages_->addWidget(emptyPage_);

  skeletonPage_ = new QWidget(pages_);
  skeletonPage_->setObjectName(QStringLiteral("review-inbox-skeletons"));
  auto* skeletons = new QVBoxLayout(skeletonPage_);
  skeletons->setContentsMargins(14, 14, 14, 14);
  skeletons->setSpacing(10);
  for (int index = 0; index < 3; ++index) skeletons->addWidget(makeReviewCardSkeleton(index, skeletonPage_));
  skeletons->addStretch(1);
  pages_->addWidget(skeletonPage_);

  errorPage_ = new QWidget(pages_);
  auto* errors = new QVBoxLayout(errorPage_);
  errors->setContentsMargins(14, 14, 14, 14);
  errors->setSpacing(8);
  hint_ = new PlainLabel(errorPage_);
  hint_->setObjectName(QStringLiteral("review-inbox-access-hint"));
  hint_->setWordWrap(true);
  hint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  hint_->setFont(strong);
  errors->addWidget(hint_);
  errorBox_ = errorBoxLabel("review-inbox-error", errorPage_);
  errors->addWidget(errorBox_);
  errors->addStretch(1);
  pages_->addWidget(errorPage_);

  listPage_ = new QWidget(pages_);
  auto* listColumn = new QVBoxLayout(listPage_);
  listColumn->setContentsMargins(14, 14, 14, 0);
  listColumn->setSpacing(10);
  doneError_ = errorBoxLabel("review-inbox-done-error", listPage_);
  listColumn->addWidget(doneError_);
  list_ = new QListView(listPage_);
  list_->setObjectName(QStringLiteral("review-inbox-list"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setResizeMode(QListView::Adjust);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::DoubleClicked);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  rows_ = new ReviewInboxListModel(model_, list_);
  list_->setModel(rows_);
  list_->setItemDelegate(new ReviewCardDelegate(model_, list_));
  listColumn->addWidget(list_, 1);
  pages_->addWidget(listPage_);
  return pages_;
}

void ReviewInboxModal::render() {
  const ReviewInboxModalModel& model = *model_;
  const Phase phase = model.phase();
  const bool fetching = phase == Phase::fetching;
  const bool drafting = phase == Phase::injecting || phase == Phase::drafting;
  const bool submitting = phase == Phase::submitting;

  const ReviewCardText::Badge badge = ReviewCardText::phaseBadge(model);
  badge_->setText(qs(badge.label).toUpper());
  badge_->setMinimumWidth(badge_->fontMetrics().horizontalAdvance(badge_->text()) + 20);
  if (badgeColourShown_ != static_cast<int>(badge.colour)) {  // a style sheet is costly: only when the colour changes
    badgeColourShown_ = static_cast<int>(badge.colour);
    QColor outline = Theme::secondaryText();
    outline.setAlphaF(0.3f);
    badge_->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %2; border-radius: 8px; padding: 2px 8px;")
                              .arg(Theme::cssColor(badgeColour(badge.colour)), Theme::cssColor(outline)));
  }
  elapsed_->setVisible(drafting);
  elapsed_->setText(QStringLiteral("%1s").arg(model.elapsedSec()));
  close_->setEnabled(model.canClose());
  close_->setToolTip(plainToolTip(qs(localized(model.canClose() ? "Close (esc)" : "Wait — a fetch or submit is still in flight"))));

  fetch_->setText(qs(localized(fetching ? "Fetching…" : "Fetch unanswered")));
  fetch_->setEnabled(!fetching && !drafting && !submitting);
  generate_->setText(qs(localized(drafting ? "Drafting…" : "Generate drafts")));
  generate_->setEnabled(!model.reviews().empty() && !drafting && !submitting);
  loadDrafts_->setVisible(model.existingDraftsAvailable() && phase == Phase::loaded);
  submit_->setText(qs(localized("Submit approved (") + std::to_string(model.approvedCount()) + ")"));
  submit_->setEnabled(model.approvedCount() > 0 && !submitting);

  note_->setVisible(model.note().has_value() && phase != Phase::error);
  note_->setText(qs(model.note().value_or("")));

  const bool android = model.platform() == "android";
  if (phase == Phase::idle) {
    emptyTitle_->setText(qs(localized("No fetch yet")));
    emptyDetail_->setText(qs(android ? localized("Click \"Fetch unanswered\" to pull every Play Store review without a "
                                                 "developer reply (last 7 days, reviews with text only).")
                                     : localized("Click \"Fetch unanswered\" to pull every App Store review without a "
                                                 "developer response (showing 100 most recent).")));
    pages_->setCurrentWidget(emptyPage_);
  } else if (fetching) {
    pages_->setCurrentWidget(skeletonPage_);
  } else if (phase == Phase::error) {
    const auto hint = model.accessHint();
    hint_->setVisible(hint.has_value());
    hint_->setText(qs(hint.value_or("")));
    errorBox_->setText(qs(model.error().value_or(localized("Unknown error"))));
    pages_->setCurrentWidget(errorPage_);
  } else if (model.reviews().empty()) {
    emptyTitle_->setText(qs(localized("No unanswered reviews")));
    emptyDetail_->setText(qs(android ? localized("Google Play's API only returns production reviews with text from the "
                                                 "last 7 days. Older unanswered ones must be answered in the Console.")
                                     : localized("No unanswered customer reviews on App Store Connect.")));
    pages_->setCurrentWidget(emptyPage_);
  } else {
    doneError_->setVisible(phase == Phase::done && model.error().has_value());
    doneError_->setText(qs(model.error().value_or("")));
    pages_->setCurrentWidget(listPage_);
  }
}

// ---- The discard guard ----

void ReviewInboxModal::requestFetch() {
  if (model_->hasUnsentWork()) return askDiscard(DiscardAction::fetch);
  model_->fetch();
}

void ReviewInboxModal::requestGenerate() {
  if (model_->hasUnsentWork()) return askDiscard(DiscardAction::generate);
  model_->generate();
}

void ReviewInboxModal::requestClose() {
  if (!model_->canClose() || pendingDiscard_) return;
  if (model_->hasUnsentWork()) return askDiscard(DiscardAction::close);
  finish();
}

void ReviewInboxModal::askDiscard(DiscardAction action) {
  if (pendingDiscard_) return;
  pendingDiscard_ = action;
  auto* dialog = new ConfirmDialog(
      {localized("Discard your approved replies and edits?"),
       std::to_string(model_->approvedCount()) + localized(" approved, not yet submitted. They are not saved anywhere."),
       confirmLabel(action), true},
      QStringLiteral("review-inbox-discard-confirm"), this);
  dialog->setObjectName(QStringLiteral("review-inbox-discard"));
  dialog->cancelButton()->setText(qs(localized("Keep them")));
  dialog->cancelButton()->setObjectName(QStringLiteral("review-inbox-keep-approved"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this, action](int result) {
    pendingDiscard_.reset();
    if (result == QDialog::Accepted) perform(action);
  });
  dialog->open();
}

void ReviewInboxModal::perform(DiscardAction action) {
  switch (action) {
    case DiscardAction::fetch: model_->fetch(); return;
    case DiscardAction::generate: model_->generate(); return;
    case DiscardAction::close: finish(); return;
  }
}

void ReviewInboxModal::finish() {
  if (closing_) return;
  model_->cancelTasks();
  closing_ = true;
  if (onClose_) onClose_();
  QDialog::reject();
}

// Escape and the window's own close go through the same guard as the close button.
void ReviewInboxModal::reject() { requestClose(); }

void ReviewInboxModal::closeEvent(QCloseEvent* event) {
  if (closing_) return QDialog::closeEvent(event);
  event->ignore();
  requestClose();
}

void ReviewInboxModal::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (refreshedOnShow_) return;
  refreshedOnShow_ = true;
  model_->refreshExistingDrafts();
}

}  // namespace tw
