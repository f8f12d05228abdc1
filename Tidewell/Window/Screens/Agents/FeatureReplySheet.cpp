#include "Tidewell/Window/Screens/Agents/FeatureReplySheet.hpp"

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

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "Tidewell/Container/AppServices.hpp"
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

namespace {

using PhaseKind = CSHandoffPhase::Kind;

QString sheetText(const std::string& text) { return QString::fromStdString(text); }
QString colourRule(const QColor& colour) { return QStringLiteral("color: %1;").arg(Theme::cssColor(colour)); }

QPushButton* sheetButton(const char* label, const char* id, Theme::ButtonKind kind, QWidget* parent) {
  auto* made = new QPushButton(sheetText(localized(label)), parent);
  made->setObjectName(QString::fromLatin1(id));
  Theme::styleButton(made, kind);
  return made;
}

QScrollArea* scrolledPage(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  return scroll;
}

QLabel* textBox(const char* id, const QString& style, QWidget* parent) {
  auto* label = new PlainLabel(parent);  // the agent's text is outside text
  label->setObjectName(QString::fromLatin1(id));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet(style);
  return label;
}

}  // namespace

std::string FeatureReplySheet::agentDisplayName(const std::optional<std::string>& codingAgent) {
  return codingAgent && *codingAgent == "codex" ? "Codex" : "Claude";
}

FeatureReplySheet* FeatureReplySheet::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                           std::function<void()> onClose) {
  auto receiver = std::make_shared<QPointer<QObject>>();
  auto offGui = [receiver, counter = std::make_shared<std::uint64_t>(0)](
                    std::function<std::function<void()>(std::stop_token)> work) {
    if (!*receiver) return;
    OffGuiRunner::shared().run<std::function<void()>>(receiver->data(), "feature-reply-" + std::to_string(++*counter),
                                                      std::move(work), [](std::function<void()> continuation) {
                                                        if (continuation) continuation();
                                                      });
  };
  auto background = [](std::function<void()> work) {
    OffGuiRunner::shared().post([work = std::move(work)](std::stop_token) { work(); });
  };
  auto copy = [](const std::string& text) { QApplication::clipboard()->setText(sheetText(text)); };
  auto model = std::make_shared<FeatureReplyModel>(
      FeatureReplyModel::liveDeps(context.services, offGui, background, context.bridge->scheduler(), copy), app);
  std::weak_ptr<AppServices> services = context.services;
  auto agentName = [services]() -> std::string {
    const auto held = services.lock();
    const auto config = held ? held->config() : std::nullopt;
    return agentDisplayName(config ? std::optional<std::string>(config->effectiveCodingAgent()) : std::nullopt);
  };
  auto* sheet = new FeatureReplySheet(std::move(model), agentName, std::move(onClose), parent);
  *receiver = sheet;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

FeatureReplySheet::FeatureReplySheet(std::shared_ptr<FeatureReplyModel> model, std::function<std::string()> agentName,
                                     std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), agentName_(std::move(agentName)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("feature-reply-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(860, 600);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  const auto divider = [this] {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(colourRule(Theme::hairline()));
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
  for (QWidget* page : {inputPage_, waitingPage_, readyPage_, errorPage_}) pages_->addWidget(scrolledPage(page, pages_));
  body->addWidget(pages_, 1);
  auto* upright = new QFrame(this);
  upright->setFrameShape(QFrame::VLine);
  upright->setStyleSheet(colourRule(Theme::hairline()));
  body->addWidget(upright);
  sidebar_ = new CSHistorySidebar(localized("Recent replies"), this);
  body->addWidget(sidebar_);
  column->addLayout(body, 1);
  column->addWidget(divider());
  column->addWidget(buildFooter());
  observer_ = model_->addObserver([this](FeatureReplyModel::Field) { render(); });
  render();
}

FeatureReplySheet::~FeatureReplySheet() { model_->removeObserver(observer_); }

QWidget* FeatureReplySheet::buildHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(24, 12, 24, 12);
  row->setSpacing(12);
  row->addWidget(new IconBadge("envelope.fill", QColor(10, 132, 255), 28, header));
  auto* title = new PlainLabel(sheetText(localized("Reply to Feature Request Email")), header);
  title->setObjectName(QStringLiteral("reply-sheet-title"));
  title->setFont(Theme::sectionTitleFont());
  row->addWidget(title);
  badge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, header);
  badge_->setObjectName(QStringLiteral("reply-sheet-phase"));
  row->addWidget(badge_);
  elapsed_ = new PlainLabel(header);
  elapsed_->setObjectName(QStringLiteral("reply-sheet-elapsed"));
  elapsed_->setFont(Theme::calloutFont());
  elapsed_->setStyleSheet(colourRule(Theme::secondaryText()));
  row->addWidget(elapsed_);
  row->addStretch(1);
  auto* close = new QPushButton(header);
  close->setObjectName(QStringLiteral("reply-sheet-close"));
  close->setIcon(symbolIcon("xmark"));
  close->setFlat(true);
  close->setToolTip(plainToolTip(sheetText(localized("Close"))));
  close->setAccessibleName(sheetText(localized("Close")));
  connect(close, &QPushButton::clicked, this, [this] { closeSheet(); });
  row->addWidget(close);
  return header;
}

QWidget* FeatureReplySheet::buildInput() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  QWidget* framed = nullptr;
  emailEditor_ = CSSheetParts::textEditor(localized("Feature request email"), "reply-sheet-input", 160, page, &framed);
  connect(emailEditor_, &QPlainTextEdit::textChanged, this,
          [this] { model_->setEmailBody(emailEditor_->toPlainText().toStdString()); });
  auto* emailBox = new QWidget(page);
  auto* emailColumn = new QVBoxLayout(emailBox);
  emailColumn->setContentsMargins(0, 0, 0, 0);
  emailColumn->addWidget(framed);
  validation_ = new PlainLabel(emailBox);
  validation_->setObjectName(QStringLiteral("reply-sheet-validation"));
  validation_->setFont(Theme::calloutFont());
  validation_->setStyleSheet(colourRule(Theme::toneColor(Theme::Tone::caution)));
  emailColumn->addWidget(validation_);
  column->addWidget(
      CSSheetParts::field(localized("Feature request email — the reply matches the sender's language"), emailBox, page));
  name_ = new QLineEdit(page);
  name_->setObjectName(QStringLiteral("reply-sheet-name"));
  name_->setPlaceholderText(sheetText(localized("e.g. Alex")));
  name_->setAccessibleName(sheetText(localized("Sender name")));
  name_->setFixedWidth(220);
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->setSenderName(text.toStdString()); });
  auto* nameRow = new QHBoxLayout();
  nameRow->addWidget(CSSheetParts::field(localized("Sender name (optional)"), name_, page));
  nameRow->addStretch(1);
  column->addLayout(nameRow);
  column->addStretch(1);
  return page;
}

QWidget* FeatureReplySheet::buildManualPanel(QPlainTextEdit** editor, QPushButton** use) {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("reply-sheet-manual-panel"));
  panel->setStyleSheet(QStringLiteral("QFrame#reply-sheet-manual-panel { background: %1; border-radius: 8px; }")
                           .arg(Theme::cssColor(Theme::panelFill())));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* title = new PlainLabel(sheetText(localized("Paste output manually")), panel);
  title->setFont(Theme::captionStrongFont());
  column->addWidget(title);
  auto* explain = new PlainLabel(panel);
  explain->setWordWrap(true);
  explain->setFont(Theme::calloutFont());
  explain->setStyleSheet(colourRule(Theme::secondaryText()));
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
  *use = sheetButton("Use this output", "reply-sheet-use-manual", Theme::ButtonKind::secondary, panel);
  connect(*use, &QPushButton::clicked, this, [this] { model_->useManualOutput(); });
  row->addWidget(*use);
  column->addLayout(row);
  return panel;
}

QWidget* FeatureReplySheet::buildWaiting() {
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

QWidget* FeatureReplySheet::buildReady() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);
  const QColor orange = Theme::toneColor(Theme::Tone::caution);
  auto* memoTitle = new QHBoxLayout();
  memoTitle->setSpacing(6);
  auto* eye = new QLabel(page);
  eye->setPixmap(Theme::tintedSymbol("eye.slash.fill", orange, 14));
  memoTitle->addWidget(eye);
  auto* memoHeading = new PlainLabel(sheetText(localized("Internal feasibility memo — internal only, never send this")), page);
  QFont strong = Theme::calloutFont();
  strong.setWeight(QFont::DemiBold);
  memoHeading->setFont(strong);
  memoHeading->setStyleSheet(colourRule(orange));
  memoTitle->addWidget(memoHeading);
  memoTitle->addStretch(1);
  column->addLayout(memoTitle);
  QColor memoFill = orange;
  memoFill.setAlphaF(0.08f);
  QColor memoLine = orange;
  memoLine.setAlphaF(0.35f);
  memo_ = textBox("reply-sheet-memo",
                  QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: 12px;")
                      .arg(Theme::cssColor(memoFill), Theme::cssColor(memoLine)),
                  page);
  memo_->setFont(Theme::calloutFont());
  auto* memoScroll = scrolledPage(memo_, page);
  memoScroll->setFixedHeight(150);
  column->addWidget(memoScroll);
  column->addSpacing(8);

  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto* heading = new PlainLabel(sheetText(localized("Email reply")), page);
  heading->setFont(Theme::sectionTitleFont());
  row->addWidget(heading);
  length_ = new PlainLabel(page);
  length_->setObjectName(QStringLiteral("reply-sheet-length"));
  length_->setFont(Theme::calloutFont());
  length_->setStyleSheet(colourRule(Theme::toneColor(Theme::Tone::positive)));
  row->addWidget(length_);
  row->addStretch(1);
  auto* copy = sheetButton("Copy", "reply-sheet-copy-inline", Theme::ButtonKind::secondary, page);
  copy->setIcon(symbolIcon("doc.on.doc"));
  connect(copy, &QPushButton::clicked, this, [this] { model_->copyEmail(); });
  row->addWidget(copy);
  column->addLayout(row);
  email_ = textBox("reply-sheet-email",
                   QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: 12px;")
                       .arg(Theme::cssColor(Theme::panelFill()), Theme::cssColor(Theme::hairline())),
                   page);
  email_->setMinimumHeight(150);
  column->addWidget(email_);
  column->addStretch(1);
  return page;
}

QWidget* FeatureReplySheet::buildError() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  auto* box = CSSheetParts::statusBox(Theme::Tone::critical, localized("Something went wrong"), " ", page);
  box->setObjectName(QStringLiteral("reply-sheet-error"));
  errorDetail_ = box->detailLabel();
  column->addWidget(box);
  auto* back = sheetButton("Back to input", "reply-sheet-back-to-input", Theme::ButtonKind::secondary, page);
  connect(back, &QPushButton::clicked, this, [this] { model_->backToInput(); });
  auto* row = new QHBoxLayout();
  row->addWidget(back);
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(buildManualPanel(&manualError_, &useError_));
  column->addStretch(1);
  return page;
}

QWidget* FeatureReplySheet::buildFooter() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(24, 12, 24, 12);
  row->setSpacing(8);
  row->addStretch(1);
  generate_ = sheetButton("Generate reply", "reply-sheet-generate", Theme::ButtonKind::primary, footer);
  generate_->setDefault(true);
  connect(generate_, &QPushButton::clicked, this, [this] { model_->start(); });
  another_ = sheetButton("Reply to another", "reply-sheet-reply-another", Theme::ButtonKind::secondary, footer);
  connect(another_, &QPushButton::clicked, this, [this] { model_->reset(); });
  copy_ = sheetButton("Copy email reply", "reply-sheet-copy", Theme::ButtonKind::primary, footer);
  copy_->setIcon(symbolIcon("checkmark"));
  connect(copy_, &QPushButton::clicked, this, [this] { model_->copyEmail(); });
  auto* done = sheetButton("Close", "sheet-done", Theme::ButtonKind::secondary, footer);
  connect(done, &QPushButton::clicked, this, [this] { closeSheet(); });
  for (QPushButton* each : {generate_, another_, copy_, done}) row->addWidget(each);
  return footer;
}

void FeatureReplySheet::render() {
  const auto& model = *model_;
  const std::string agent = agentName_ ? agentName_() : "Claude";
  const PhaseKind kind = model.phase().kind;
  CSSheetParts::showPhase(badge_, model.phase());
  elapsed_->setVisible(kind == PhaseKind::waiting);
  elapsed_->setText(QStringLiteral("%1s").arg(model.elapsedSec()));

  if (emailEditor_->toPlainText().toStdString() != model.emailBody()) emailEditor_->setPlainText(sheetText(model.emailBody()));
  if (name_->text().toStdString() != model.senderName()) name_->setText(sheetText(model.senderName()));
  validation_->setVisible(model.validationMessage().has_value());
  validation_->setText(sheetText(model.validationMessage().value_or("")));
  for (QPlainTextEdit* manual : {manualWaiting_, manualError_}) {
    if (manual->toPlainText().toStdString() != model.manualText()) manual->setPlainText(sheetText(model.manualText()));
  }
  const bool manualEmpty = trimmingWhitespaceAndNewlines(model.manualText()).empty();
  useWaiting_->setEnabled(!manualEmpty);
  useError_->setEnabled(!manualEmpty);
  for (QLabel* text : agentTexts_) {
    text->setText(sheetText(localized("If ") + agent +
                            localized(" finished but the done marker didn't land, copy the full output (memo + email) "
                                      "from the terminal and paste it here.")));
  }
  waitingTitle_->setText(sheetText(localized("Waiting for the reply… (") + std::to_string(model.elapsedSec()) + "s)"));
  waitingDetail_->setText(sheetText(localized("The /kel-feature-request-reply skill reads the staged email, checks "
                                              "feasibility against the codebase, and writes a memo + email reply. Output "
                                              "streams in the ") +
                                    agent + localized(" panel.")));
  errorDetail_->setText(sheetText(model.phase().message));
  memo_->setText(sheetText(model.memo()));
  length_->setText(sheetText(std::to_string(ReviewReplyPushService::scalarCount(model.email())) + localized(" chars")));
  email_->setText(sheetText(model.email()));

  QWidget* page = kind == PhaseKind::input     ? inputPage_
                  : kind == PhaseKind::waiting ? waitingPage_
                  : kind == PhaseKind::ready   ? readyPage_
                                               : errorPage_;
  for (int i = 0; i < pages_->count(); ++i) {
    if (static_cast<QScrollArea*>(pages_->widget(i))->widget() == page) pages_->setCurrentIndex(i);
  }
  generate_->setVisible(kind == PhaseKind::input);
  generate_->setEnabled(!model.starting());
  generate_->setDefault(kind == PhaseKind::input && !model.starting());
  {
    // Both titles are measured so that the button keeps the wider one's width.
    const QString generateTitle = sheetText(localized("Generate reply"));
    const QString startingTitle = sheetText(localized("Starting ") + agent + "…");
    generate_->setText(model.starting() ? generateTitle : startingTitle);
    int widest = generate_->sizeHint().width();
    generate_->setText(model.starting() ? startingTitle : generateTitle);
    widest = std::max(widest, generate_->sizeHint().width());
    generate_->setMinimumWidth(widest);
  }
  generate_->setIcon(symbolIcon(model.starting() ? "hourglass" : "play"));
  another_->setVisible(kind == PhaseKind::ready);
  copy_->setVisible(kind == PhaseKind::ready);
  copy_->setDefault(kind == PhaseKind::ready);
  sidebar_->setEntries(model.history(), !model.historyLoaded());
}

void FeatureReplySheet::closeSheet() {
  if (closed_) return;
  closed_ = true;
  model_->teardown();
  if (onClose_) onClose_();
  QDialog::reject();
}

void FeatureReplySheet::reject() { closeSheet(); }

void FeatureReplySheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  model_->loadHistory();
}

}  // namespace tw
