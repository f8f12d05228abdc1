#include "Tidewell/Window/Screens/Reviews/ReviewCardWidget.hpp"

#include "Tidewell/Window/Screens/Reviews/ReviewsQtText.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "Tidewell/Window/Kit/CharacterCounter.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/FieldChrome.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardMetrics.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardPaint.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardText.hpp"

namespace tw {

namespace M = ReviewCardMetrics;
using Status = ReviewInboxModalModel::ReviewStatus;

namespace {

using reviews_ui::qs;

QPushButton* cardButton(const char* label, const std::string& id, QWidget* parent) {
  auto* button = new QPushButton(qs(localized(label)), parent);
  button->setObjectName(qs(id));
  button->setFont(Theme::captionFont());
  return button;
}

}  // namespace

ReviewCardWidget::ReviewCardWidget(std::shared_ptr<ReviewInboxModalModel> model, std::string reviewId, int cardWidth,
                                   QWidget* parent)
    : QWidget(parent), model_(std::move(model)), reviewId_(std::move(reviewId)), cardWidth_(cardWidth) {
  setObjectName(qs(ReviewCardText::identifier("card", reviewId_)));
  setAutoFillBackground(true);
  build();
  refresh();
  observer_ = model_->addObserver([this](const ReviewInboxModalModel::Change& change) {
    if (!change.reviewId || *change.reviewId == reviewId_) refresh();
  });
}

ReviewCardWidget::~ReviewCardWidget() { model_->removeObserver(observer_); }

void ReviewCardWidget::build() {
  const ReviewInboxItem* item = nullptr;
  for (const auto& review : model_->reviews())
    if (review.reviewId == reviewId_) item = &review;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(M::padding, M::padding, M::padding, M::padding);
  column->setSpacing(M::spacing);
  if (!item) return;

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* stars = new PlainLabel(qs(ReviewCardText::stars(item->rating)), this);
  stars->setFont(Theme::calloutFont());
  stars->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
  header->addWidget(stars);
  auto* author = new PlainLabel(qs(ReviewCardText::author(item->author)), this);
  QFont strong = Theme::calloutFont();
  strong.setWeight(QFont::DemiBold);
  author->setFont(strong);
  header->addWidget(author);
  if (item->locale) {
    auto* chip = new PlainLabel(qs(*item->locale), this);
    chip->setFont(Theme::captionFont());
    chip->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %2; border-radius: 7px; padding: 1px 5px;")
                            .arg(Theme::cssColor(Theme::tertiaryText()), Theme::cssColor(ReviewCardPaint::chipOutline())));
    header->addWidget(chip);
  }
  header->addStretch(1);
  status_ = new PlainLabel(this);
  status_->setObjectName(qs(ReviewCardText::identifier("status", reviewId_)));
  status_->setFont(Theme::captionFont());
  header->addWidget(status_);
  auto* headerBox = new QWidget(this);
  headerBox->setLayout(header);
  header->setContentsMargins(0, 0, 0, 0);
  headerBox->setFixedHeight(M::headerHeight);
  column->addWidget(headerBox);

  auto* body = new QPlainTextEdit(this);  // plain text: a review is outside text
  body->setObjectName(qs(ReviewCardText::identifier("body", reviewId_)));
  body->setReadOnly(true);
  body->setPlainText(qs(item->body));
  body->setFrameShape(QFrame::NoFrame);
  body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  body->setFont(font());
  body->setFixedHeight(M::bodyHeight(qs(item->body), font(), cardWidth_));
  body->document()->setDocumentMargin(M::bodyPadding - 2);
  body->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::cssColor(ReviewCardPaint::bodyFill())));
  column->addWidget(body);

  if (item->variations.empty()) {
    note_ = new PlainLabel(this);
    QFont italic = Theme::calloutFont();
    italic.setItalic(true);
    note_->setFont(italic);
    note_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
    note_->setFixedHeight(M::noteHeight);
    column->addWidget(note_);
    column->addStretch(1);
    return;
  }

  std::vector<PickerOption> options;
  for (std::size_t i = 0; i < item->variations.size(); ++i)
    options.push_back({qs(localized("Variation ") + std::to_string(i + 1)), QVariant(static_cast<qlonglong>(i))});
  Binding<QVariant> selection{[this] {
                                const auto found = model_->picked().find(reviewId_);
                                return QVariant(static_cast<qlonglong>(found == model_->picked().end() ? -1 : found->second));
                              },
                              [this](const QVariant& value) { model_->pick(reviewId_, value.toLongLong()); }};
  picker_ = new SegmentedPicker(qs(localized("Variation")), selection, options, this);
  picker_->setObjectName(qs(ReviewCardText::identifier("variation", reviewId_)));
  ControlEnvironment::setLabelsHidden(picker_, true);
  picker_->setFixedHeight(M::pickerHeight);
  auto* pickerRow = new QHBoxLayout();
  pickerRow->addWidget(picker_);
  pickerRow->addStretch(1);
  column->addLayout(pickerRow);

  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName(qs(ReviewCardText::identifier("edit", reviewId_)));
  editor_->setFont(Theme::calloutFont());
  chrome_ = new TWEditorChrome(editor_, false, this);
  chrome_->setFixedHeight(M::editorHeight);
  column->addWidget(chrome_);
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) model_->setEdit(reviewId_, editor_->toPlainText().toStdString());
  });

  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  counter_ = new CharacterCounter(model_->cap(), this);
  counter_->setObjectName(qs(ReviewCardText::identifier("counter", reviewId_)));
  counter_->setFont(Theme::captionFont());
  actions->addWidget(counter_);
  edited_ = new PlainLabel(qs(localized(" (edited)")), this);
  edited_->setFont(Theme::captionFont());
  actions->addWidget(edited_);
  actions->addStretch(1);
  skip_ = cardButton("Skip", ReviewCardText::identifier("skip", reviewId_), this);
  unskip_ = cardButton("Unskip", ReviewCardText::identifier("unskip", reviewId_), this);
  unapprove_ = cardButton("Unapprove", ReviewCardText::identifier("unapprove", reviewId_), this);
  approve_ = cardButton("Approve", ReviewCardText::identifier("approve", reviewId_), this);
  Theme::styleButton(approve_, Theme::ButtonKind::primary);
  approve_->setFont(Theme::captionFont());
  for (QPushButton* button : {skip_, unskip_, unapprove_, approve_}) actions->addWidget(button);
  connect(skip_, &QPushButton::clicked, this, [this] { model_->setStatus(reviewId_, Status::skipped); });
  connect(unskip_, &QPushButton::clicked, this, [this] { model_->setStatus(reviewId_, Status::idle); });
  connect(unapprove_, &QPushButton::clicked, this, [this] { model_->setStatus(reviewId_, Status::idle); });
  connect(approve_, &QPushButton::clicked, this, [this] { model_->approve(reviewId_); });
  submitError_ = new PlainLabel(this);
  submitError_->setObjectName(qs(ReviewCardText::identifier("error", reviewId_)));
  submitError_->setFont(Theme::captionFont());
  submitError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  submitError_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
  actions->addWidget(submitError_);
  auto* actionBox = new QWidget(this);
  actions->setContentsMargins(0, 0, 0, 0);
  actionBox->setLayout(actions);
  actionBox->setFixedHeight(M::actionHeight);
  column->addWidget(actionBox);
}

void ReviewCardWidget::refresh() {
  const Status status = model_->status(reviewId_);
  if (shownStatus_ != static_cast<int>(status)) {  // style sheets and effects only when the status moves
    shownStatus_ = static_cast<int>(status);
    if (status_) {
      status_->setText(qs(ReviewCardText::statusWord(status)));
      status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(status_->text()) + 4);
      status_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(ReviewCardPaint::statusColour(status))));
    }
    if (status == Status::skipped) {
      auto* fade = new QGraphicsOpacityEffect(this);
      fade->setOpacity(0.55);
      setGraphicsEffect(fade);
    } else {
      setGraphicsEffect(nullptr);
    }
    update();
  }
  if (note_) {
    const auto phase = model_->phase();
    const bool drafting = phase == ReviewInboxModalModel::Phase::injecting || phase == ReviewInboxModalModel::Phase::drafting;
    note_->setText(qs(drafting ? localized("Drafting variations…")
                               : localized("No variations yet — click \"Generate drafts\".")));
  }
  if (!editor_) return;
  const bool locked = status == Status::approved || status == Status::ok;
  const std::string reply = model_->replyText(reviewId_);
  if (editor_->toPlainText().toStdString() != reply) {
    loading_ = true;
    editor_->setPlainText(qs(reply));
    loading_ = false;
  }
  const std::int64_t length = ReviewInboxModalModel::replyLength(reply);
  counter_->setText(trimmingWhitespaceAndNewlines(reply));
  edited_->setVisible(model_->edits().count(reviewId_) > 0);
  chrome_->setInvalid(length > model_->cap());
  editor_->setReadOnly(locked);
  editor_->setEnabled(!locked);
  picker_->setEnabled(!locked);
  picker_->refresh();
  skip_->setVisible(status == Status::idle || status == Status::error);
  approve_->setVisible(status == Status::idle || status == Status::error);
  approve_->setText(qs(localized(status == Status::error ? "Approve again" : "Approve")));
  approve_->setEnabled(!ReviewCardText::approveBlocked(*model_, reviewId_));
  unapprove_->setVisible(status == Status::approved);
  unskip_->setVisible(status == Status::skipped);
  const auto error = model_->submitErrors().find(reviewId_);
  const bool showError = status == Status::error && error != model_->submitErrors().end();
  submitError_->setVisible(showError);
  submitError_->setText(showError ? qs(error->second) : QString());
}

void ReviewCardWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Theme::windowBackground());
  ReviewCardPaint::outline(painter, rect(), model_->status(reviewId_));
}

}  // namespace tw
