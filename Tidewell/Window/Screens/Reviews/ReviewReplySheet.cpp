#include "Tidewell/Window/Screens/Reviews/ReviewReplySheet.hpp"

#include "Tidewell/Window/Screens/Reviews/ReviewsQtText.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/MenuPicker.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Reviews/CSSheetParts.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

using Kind = CSHandoffPhase::Kind;

namespace {

using reviews_ui::qs;

using reviews_ui::colourCss;

QPushButton* button(const char* label, const char* id, Theme::ButtonKind kind, QWidget* parent) {
  auto* made = new QPushButton(qs(localized(label)), parent);
  made->setObjectName(QString::fromLatin1(id));
  Theme::styleButton(made, kind);
  return made;
}

QScrollArea* scrolled(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  return scroll;
}

}  // namespace

ReviewReplySheet* ReviewReplySheet::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                         std::optional<Platform> platform, std::function<void()> onClose) {
  auto receiver = std::make_shared<QPointer<QObject>>();
  auto offGui = [receiver, counter = std::make_shared<std::uint64_t>(0)](
                    std::function<std::function<void()>(std::stop_token)> work) {
    if (!*receiver) return;
    OffGuiRunner::shared().run<std::function<void()>>(receiver->data(), "review-reply-" + std::to_string(++*counter),
                                                      std::move(work), [](std::function<void()> continuation) {
                                                        if (continuation) continuation();
                                                      });
  };
  auto background = [](std::function<void()> work) {
    OffGuiRunner::shared().post([work = std::move(work)](std::stop_token) { work(); });
  };
  auto copy = [](const std::string& text) { QApplication::clipboard()->setText(qs(text)); };
  auto model = std::make_shared<ReviewReplyModel>(
      ReviewReplyModel::liveDeps(context.services, offGui, background, context.bridge->scheduler(), copy), app, platform);
  std::weak_ptr<AppServices> services = context.services;
  auto agentName = [services]() -> std::string {
    const auto held = services.lock();
    const auto config = held ? held->config() : std::nullopt;
    return config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude";
  };
  auto* sheet = new ReviewReplySheet(std::move(model), agentName, std::move(onClose), parent);
  *receiver = sheet;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

std::string ReviewReplySheet::storeName(Platform platform) {
  return localized(platform == Platform::ios ? "App Store" : "Play Store");
}

ReviewReplySheet::ReviewReplySheet(std::shared_ptr<ReviewReplyModel> model, std::function<std::string()> agentName,
                                   std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), agentName_(std::move(agentName)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("reply-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(860, 600);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  const auto divider = [this] {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(colourCss(Theme::hairline()));
    return line;
  };
  column->addWidget(divider());
  auto* body = new QHBoxLayout();
  body->setSpacing(0);
  pages_ = new QStackedWidget(this);
  inputPage_ = buildInput();
  waitingPage_ = buildWaiting();
  readyPage_ = buildReady();
  errorPage_ = buildError();
  for (QWidget* page : {inputPage_, waitingPage_, readyPage_, errorPage_}) pages_->addWidget(scrolled(page, pages_));
  body->addWidget(pages_, 1);
  auto* upright = new QFrame(this);
  upright->setFrameShape(QFrame::VLine);
  upright->setStyleSheet(colourCss(Theme::hairline()));
  body->addWidget(upright);
  sidebar_ = new CSHistorySidebar(localized("Recent replies"), this);
  body->addWidget(sidebar_);
  column->addLayout(body, 1);
  column->addWidget(divider());
  column->addWidget(buildFooter());
  observer_ = model_->addObserver([this](ReviewReplyModel::Field) { render(); });
  render();
}

ReviewReplySheet::~ReviewReplySheet() { model_->removeObserver(observer_); }

QWidget* ReviewReplySheet::buildHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(24, 12, 24, 12);
  row->setSpacing(12);
  row->addWidget(new IconBadge("star.bubble.fill", Theme::toneColor(Theme::Tone::caution), 28, header));
  title_ = new PlainLabel(header);
  title_->setObjectName(QStringLiteral("reply-sheet-title"));
  title_->setFont(Theme::sectionTitleFont());
  row->addWidget(title_);
  badge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, header);
  badge_->setObjectName(QStringLiteral("reply-sheet-phase"));
  row->addWidget(badge_);
  elapsed_ = new PlainLabel(header);
  elapsed_->setObjectName(QStringLiteral("reply-sheet-elapsed"));
  elapsed_->setFont(Theme::calloutFont());
  elapsed_->setStyleSheet(colourCss(Theme::secondaryText()));
  row->addWidget(elapsed_);
  row->addStretch(1);
  auto* close = new QPushButton(header);
  close->setObjectName(QStringLiteral("reply-sheet-close"));
  close->setIcon(symbolIcon("xmark"));
  close->setFlat(true);
  close->setToolTip(plainToolTip(qs(localized("Close"))));
  close->setAccessibleName(qs(localized("Close")));
  connect(close, &QPushButton::clicked, this, [this] { closeSheet(); });
  row->addWidget(close);
  return header;
}

QWidget* ReviewReplySheet::buildInput() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  QWidget* framed = nullptr;
  reviewEditor_ = CSSheetParts::textEditor(localized("Review text"), "reply-sheet-input", 140, page, &framed);
  connect(reviewEditor_, &QPlainTextEdit::textChanged, this,
          [this] { model_->setReviewText(reviewEditor_->toPlainText().toStdString()); });
  auto* reviewBox = new QWidget(page);
  auto* reviewColumn = new QVBoxLayout(reviewBox);
  reviewColumn->setContentsMargins(0, 0, 0, 0);
  reviewColumn->addWidget(framed);
  validation_ = new PlainLabel(reviewBox);
  validation_->setObjectName(QStringLiteral("reply-sheet-validation"));
  validation_->setFont(Theme::calloutFont());
  validation_->setStyleSheet(colourCss(Theme::toneColor(Theme::Tone::caution)));
  reviewColumn->addWidget(validation_);
  column->addWidget(CSSheetParts::field(localized("Review text — the reply will match the review's language"), reviewBox, page));

  auto* row = new QHBoxLayout();
  row->setSpacing(16);
  std::vector<Platform> platforms = model_->app().platforms;
  if (platforms.empty()) platforms.assign(allPlatforms.begin(), allPlatforms.end());
  std::vector<PickerOption> options;
  for (const Platform platform : platforms) options.push_back({qs(storeName(platform)), QVariant(static_cast<int>(platform))});
  platformPicker_ = new SegmentedPicker(
      QString(), {[this] { return QVariant(static_cast<int>(model_->platform())); },
                  [this](const QVariant& value) { model_->setPlatform(static_cast<Platform>(value.toInt())); }},
      options, page);
  platformPicker_->setObjectName(QStringLiteral("reply-sheet-platform"));
  platformPicker_->setAccessibleName(qs(localized("Platform")));
  ControlEnvironment::setLabelsHidden(platformPicker_, true);
  row->addWidget(CSSheetParts::field(localized("Platform"), platformPicker_, page), 0, Qt::AlignTop);
  std::vector<PickerOption> ratings{{QStringLiteral("—"), QVariant(0)}};
  for (int n = 1; n <= 5; ++n) ratings.push_back({QStringLiteral("%1\u2605").arg(n), QVariant(n)});
  ratingPicker_ = new MenuPicker(
      QString(), {[this] { return QVariant(static_cast<int>(model_->rating().value_or(0))); },
                  [this](const QVariant& value) {
                    const int n = value.toInt();
                    model_->setRating(n >= 1 ? std::optional<std::int64_t>(n) : std::nullopt);
                  }},
      ratings, page);
  ratingPicker_->setObjectName(QStringLiteral("reply-sheet-rating"));
  ratingPicker_->setAccessibleName(qs(localized("Rating")));
  row->addWidget(CSSheetParts::field(localized("Rating (1–5)"), ratingPicker_, page), 0, Qt::AlignTop);
  name_ = new QLineEdit(page);
  name_->setObjectName(QStringLiteral("reply-sheet-name"));
  name_->setPlaceholderText(qs(localized("e.g. Alex")));
  name_->setAccessibleName(qs(localized("Reviewer name")));
  name_->setFixedWidth(180);
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->setReviewerName(text.toStdString()); });
  row->addWidget(CSSheetParts::field(localized("Reviewer name (optional)"), name_, page), 0, Qt::AlignTop);
  row->addStretch(1);
  column->addLayout(row);
  column->addStretch(1);
  return page;
}

QWidget* ReviewReplySheet::buildManualPanel(QPlainTextEdit** editor, QPushButton** use) {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("reply-sheet-manual-panel"));
  panel->setStyleSheet(QStringLiteral("QFrame#reply-sheet-manual-panel { background: %1; border-radius: 8px; }")
                           .arg(Theme::cssColor(Theme::panelFill())));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* title = new PlainLabel(qs(localized("Paste reply manually")), panel);
  title->setFont(Theme::captionStrongFont());
  column->addWidget(title);
  auto* explain = new PlainLabel(panel);
  explain->setWordWrap(true);
  explain->setFont(Theme::calloutFont());
  explain->setStyleSheet(colourCss(Theme::secondaryText()));
  agentTexts_.push_back(explain);
  column->addWidget(explain);
  QWidget* framed = nullptr;
  *editor = CSSheetParts::textEditor(localized("Paste a reply manually"), "reply-sheet-manual-text", 90, panel, &framed);
  QPlainTextEdit* bound = *editor;
  connect(bound, &QPlainTextEdit::textChanged, this, [this, bound] {
    if (bound->isVisible()) model_->setManualText(bound->toPlainText().toStdString());
  });
  column->addWidget(framed);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  *use = button("Use this reply", "reply-sheet-use-manual", Theme::ButtonKind::secondary, panel);
  connect(*use, &QPushButton::clicked, this, [this] { model_->useManualReply(); });
  row->addWidget(*use);
  column->addLayout(row);
  return panel;
}

QWidget* ReviewReplySheet::buildWaiting() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  auto* box = CSSheetParts::statusBox(Theme::Tone::info, " ", " ", page);
  box->setObjectName(QStringLiteral("reply-sheet-waiting"));
  waitingTitle_ = box->titleLabel();
  waitingDetail_ = box->detailLabel();
  column->addWidget(box);
  column->addWidget(buildManualPanel(&manualWaiting_, &useWaiting_));
  column->addStretch(1);
  return page;
}

QWidget* ReviewReplySheet::buildReady() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto* heading = new PlainLabel(qs(localized("Generated reply")), page);
  heading->setFont(Theme::sectionTitleFont());
  row->addWidget(heading);
  length_ = new PlainLabel(page);
  length_->setObjectName(QStringLiteral("reply-sheet-length"));
  length_->setFont(Theme::calloutFont());
  row->addWidget(length_);
  row->addStretch(1);
  auto* copy = button("Copy", "reply-sheet-copy-inline", Theme::ButtonKind::secondary, page);
  copy->setIcon(symbolIcon("doc.on.doc"));
  connect(copy, &QPushButton::clicked, this, [this] { model_->copyReply(); });
  row->addWidget(copy);
  column->addLayout(row);
  reply_ = new PlainLabel(page);  // the agent's reply is outside text
  reply_->setObjectName(QStringLiteral("reply-sheet-reply"));
  reply_->setWordWrap(true);
  reply_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  reply_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  reply_->setMinimumHeight(180);
  reply_->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: 12px;")
                            .arg(Theme::cssColor(Theme::panelFill()), Theme::cssColor(Theme::hairline())));
  column->addWidget(reply_);
  column->addStretch(1);
  return page;
}

QWidget* ReviewReplySheet::buildError() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  auto* box = CSSheetParts::statusBox(Theme::Tone::critical, localized("Something went wrong"), " ", page);
  box->setObjectName(QStringLiteral("reply-sheet-error"));
  errorDetail_ = box->detailLabel();
  column->addWidget(box);
  auto* back = button("Back to input", "reply-sheet-back-to-input", Theme::ButtonKind::secondary, page);
  connect(back, &QPushButton::clicked, this, [this] { model_->backToInput(); });
  auto* row = new QHBoxLayout();
  row->addWidget(back);
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(buildManualPanel(&manualError_, &useError_));
  column->addStretch(1);
  return page;
}

QWidget* ReviewReplySheet::buildFooter() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(24, 12, 24, 12);
  row->setSpacing(8);
  status_ = new PlainLabel(footer);
  status_->setObjectName(QStringLiteral("reply-sheet-status"));
  status_->setFont(Theme::calloutFont());
  row->addWidget(status_);
  row->addStretch(1);
  generate_ = button("Generate reply", "reply-sheet-generate", Theme::ButtonKind::primary, footer);
  generate_->setDefault(true);
  connect(generate_, &QPushButton::clicked, this, [this] { model_->start(); });
  generatePulse_ = new QVariantAnimation(generate_);
  generatePulse_->setStartValue(1.0);
  generatePulse_->setKeyValueAt(0.5, 0.3);
  generatePulse_->setEndValue(1.0);
  generatePulse_->setDuration(1200);
  generatePulse_->setLoopCount(-1);
  connect(generatePulse_, &QVariantAnimation::valueChanged, generate_, [this](const QVariant& value) {
    const QIcon hourglass = symbolIcon("hourglass");
    const QSize size = generate_->iconSize();
    QPixmap faded(size * generate_->devicePixelRatio());
    faded.setDevicePixelRatio(generate_->devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(value.toDouble());
    painter.drawPixmap(0, 0, hourglass.pixmap(size, generate_->devicePixelRatio()));
    painter.end();
    generate_->setIcon(QIcon(faded));
  });
  another_ = button("Reply to another", "reply-sheet-reply-another", Theme::ButtonKind::secondary, footer);
  connect(another_, &QPushButton::clicked, this, [this] { model_->reset(); });
  copy_ = button("Copy reply", "reply-sheet-copy", Theme::ButtonKind::primary, footer);
  copy_->setIcon(symbolIcon("checkmark"));
  connect(copy_, &QPushButton::clicked, this, [this] { model_->copyReply(); });
  auto* done = button("Close", "sheet-done", Theme::ButtonKind::secondary, footer);
  connect(done, &QPushButton::clicked, this, [this] { closeSheet(); });
  for (QPushButton* each : {generate_, another_, copy_, done}) row->addWidget(each);
  return footer;
}

std::string ReviewReplySheet::statusText() const {
  const auto& model = *model_;
  const std::string cap = std::to_string(ReviewReplyModel::capFor(model.platform()));
  const std::string length = std::to_string(ReviewReplyPushService::scalarCount(model.reply()));
  switch (model.phase().kind) {
    case Kind::input: return localized("Cap: ") + cap + localized(" chars (") + storeName(model.platform()) + localized(" reply limit)");
    case Kind::ready:
      return model.isOverCap() ? localized("Reply is ") + length + "/" + cap + localized(" — over cap! Re-run or trim before sending.")
                               : localized("Reply ready: ") + length + "/" + cap + localized(" chars.");
    case Kind::waiting:
    case Kind::error: return {};
  }
  return {};
}

void ReviewReplySheet::render() {
  const auto& model = *model_;
  const std::string agent = agentName_ ? agentName_() : "Claude";
  const Kind kind = model.phase().kind;
  title_->setText(qs(localized("Reply to ") + storeName(model.platform()) + localized(" Review")));
  CSSheetParts::showPhase(badge_, model.phase());
  elapsed_->setVisible(kind == Kind::waiting);
  elapsed_->setText(QStringLiteral("%1s").arg(model.elapsedSec()));

  if (reviewEditor_->toPlainText().toStdString() != model.reviewText()) reviewEditor_->setPlainText(qs(model.reviewText()));
  if (name_->text().toStdString() != model.reviewerName()) name_->setText(qs(model.reviewerName()));
  validation_->setVisible(model.validationMessage().has_value());
  validation_->setText(qs(model.validationMessage().value_or("")));
  platformPicker_->refresh();
  for (QPlainTextEdit* manual : {manualWaiting_, manualError_})
    if (manual->toPlainText().toStdString() != model.manualText()) manual->setPlainText(qs(model.manualText()));
  const bool manualEmpty = trimmingWhitespaceAndNewlines(model.manualText()).empty();
  useWaiting_->setEnabled(!manualEmpty);
  useError_->setEnabled(!manualEmpty);
  for (QLabel* text : agentTexts_)
    text->setText(qs(localized("If ") + agent +
                     localized(" finished but the done marker didn't land, copy the reply from the terminal and paste it here.")));
  waitingTitle_->setText(qs(localized("Waiting for the reply… (") + std::to_string(model.elapsedSec()) + "s)"));
  waitingDetail_->setText(qs(localized("The /kel-app-store-review-reply skill reads the staged review, scans the codebase, "
                                       "and writes the reply. Output streams in the ") +
                             agent + localized(" panel. Typically 30–90s.")));
  errorDetail_->setText(qs(model.phase().message));
  const std::string length = std::to_string(ReviewReplyPushService::scalarCount(model.reply()));
  const std::string cap = std::to_string(ReviewReplyModel::capFor(model.platform()));
  length_->setText(qs(length + " / " + cap + localized(" chars")));
  length_->setStyleSheet(colourCss(Theme::toneColor(model.isOverCap() ? Theme::Tone::critical : Theme::Tone::positive)));
  reply_->setText(qs(model.reply()));

  QWidget* page = kind == Kind::input ? inputPage_ : kind == Kind::waiting ? waitingPage_ : kind == Kind::ready ? readyPage_ : errorPage_;
  for (int i = 0; i < pages_->count(); ++i) {
    auto* scroll = static_cast<QScrollArea*>(pages_->widget(i));
    if (scroll->widget() == page) pages_->setCurrentIndex(i);
  }
  status_->setText(qs(statusText()));
  status_->setStyleSheet(colourCss(kind == Kind::ready && model.isOverCap() ? Theme::toneColor(Theme::Tone::critical)
                                                                             : Theme::secondaryText()));
  generate_->setVisible(kind == Kind::input);
  generate_->setEnabled(!model.starting());
  {
    // Both titles are measured so that the button keeps the wider one's width.
    const QString generateTitle = qs(localized("Generate reply"));
    const QString startingTitle = qs(localized("Starting ") + agent + "…");
    generate_->setText(model.starting() ? generateTitle : startingTitle);
    int widest = generate_->sizeHint().width();
    generate_->setText(model.starting() ? startingTitle : generateTitle);
    widest = std::max(widest, generate_->sizeHint().width());
    generate_->setMinimumWidth(widest);
  }
  if (model.starting()) {
    if (generatePulse_->state() != QAbstractAnimation::Running) generatePulse_->start();
  } else {
    generatePulse_->stop();
    generate_->setIcon(symbolIcon(model.starting() ? "hourglass" : "play"));
  }
  another_->setVisible(kind == Kind::ready);
  copy_->setVisible(kind == Kind::ready);
  sidebar_->setEntries(model.history(), !model.historyLoaded());
}

void ReviewReplySheet::closeSheet() {
  if (closed_) return;
  closed_ = true;
  model_->close();
  if (onClose_) onClose_();
  QDialog::reject();
}

void ReviewReplySheet::reject() { closeSheet(); }

void ReviewReplySheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  model_->loadHistory();
}

}  // namespace tw
