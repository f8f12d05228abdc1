#include "Tidewell/Window/Screens/Agents/RequestDock.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/DiffBlock.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/MonoBlock.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

namespace tw {

namespace {

QString dockText(const std::string& text) { return QString::fromStdString(text); }

const QColor dockOrange(255, 149, 0);

QWidget* cardHeader(const char* symbol, const std::string& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new QLabel(row);
  icon->setPixmap(Theme::tintedSymbol(symbol, dockOrange, 14));
  layout->addWidget(icon);
  auto* label = new PlainLabel(dockText(text), row);
  QFont font = Theme::calloutFont();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::cssColor(dockOrange)));
  label->setWordWrap(true);
  layout->addWidget(label, 1);
  return row;
}

QLabel* secondaryText(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(dockText(text), parent);
  label->setFont(Theme::calloutFont());
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::cssColor(Theme::secondaryText())));
  return label;
}

// At most four lines of the title, cut with an ellipsis.
QString firstLines(const std::string& text, int lines) {
  const QStringList all = dockText(text).split(QLatin1Char('\n'));
  if (all.size() <= lines) return all.join(QLatin1Char('\n'));
  return QStringList(all.mid(0, lines)).join(QLatin1Char('\n')) + QStringLiteral("…");
}

bool focusInNonEmptyTextField() {
  QWidget* focus = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(focus)) return !line->text().isEmpty();
  if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) return !text->toPlainText().isEmpty();
  return false;
}

bool focusInTextField() {
  QWidget* focus = QApplication::focusWidget();
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

}  // namespace

RequestDock::RequestDock(TerminalSessionModel& model, AgentRequest request, int more, Respond respond,
                         std::function<Clock::time_point()> now, QWidget* parent)
    : QWidget(parent), request_(std::move(request)), respond_(std::move(respond)), now_(std::move(now)) {
  setObjectName("conversation-request-dock");
  if (!respond_) respond_ = [&model](const AgentRequest& r, const AgentDecision& d) { model.respond(r, d); };
  if (!now_) now_ = [] { return Clock::now(); };
  gate_.show(request_.id, now_());

  setAutoFillBackground(true);
  QPalette palette = this->palette();
  const QColor base = palette.color(QPalette::Window);
  palette.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * 0.93 + dockOrange.redF() * 0.07,
                                                      base.greenF() * 0.93 + dockOrange.greenF() * 0.07,
                                                      base.blueF() * 0.93 + dockOrange.blueF() * 0.07));
  setPalette(palette);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 13, 12, 12);
  layout->setSpacing(8);
  card_ = new QWidget(this);
  layout->addWidget(card_);
  const std::string label = model.commandLabel();
  if (const auto* prompt = std::get_if<AgentPermissionPrompt>(&request_.kind)) {
    buildPermission(*prompt, label);
  } else {
    buildQuestions(std::get<std::vector<AgentQuestion>>(request_.kind), label);
  }
  more_ = new PlainLabel(this);
  more_->setObjectName("conversation-more-waiting");
  QFont font = Theme::captionFont();
  font.setPixelSize(font.pixelSize() - 1);
  more_->setFont(font);
  more_->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::cssColor(Theme::secondaryText())));
  layout->addWidget(more_);
  setMore(more);

  // The orange rule over the top edge.
  auto* rule = new QWidget(this);
  rule->setStyleSheet(QStringLiteral("background:%1;").arg(Theme::cssColor(QColor(255, 149, 0, 128))));
  rule->setGeometry(0, 0, 4000, 1);
  rule->raise();
}

void RequestDock::buildPermission(const AgentPermissionPrompt& prompt, const std::string& label) {
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(cardHeader("hand.raised.fill", label + localized(" wants to use ") + prompt.toolName, card_));
  const bool hasDetail = prompt.detail && !prompt.detail->empty();
  if (prompt.command) {
    if (hasDetail) layout->addWidget(secondaryText(*prompt.detail, card_));
    auto* block = new MonoBlock(dockText(*prompt.command), 220, card_);
    block->setObjectName("conversation-permission-command");
    layout->addWidget(block);
  } else {
    auto* title = new PlainLabel(firstLines(prompt.title, 4), card_);
    title->setObjectName("conversation-permission-title");
    QFont mono = Theme::fixedPitchFont();
    mono.setPixelSize(Theme::calloutFont().pixelSize());
    title->setFont(mono);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(title);
    if (hasDetail) {
      QWidget* preview = nullptr;
      if (permissionDetailIsDiff(*prompt.detail)) {
        preview = new DiffBlock(prompt.title, *prompt.detail, card_);
        preview->setObjectName("conversation-permission-diff");
      } else {
        preview = new MonoBlock(dockText(*prompt.detail), 140, card_);
        preview->setObjectName("conversation-permission-detail");
      }
      layout->addWidget(preview);
    }
  }

  auto* controls = new QHBoxLayout;
  controls->setSpacing(8);
  const std::string id = request_.id;
  auto* allow = new QPushButton(dockText(localized("Allow")), card_);
  allow->setObjectName("conversation-allow");
  Theme::styleButton(allow, Theme::ButtonKind::primary);
  connect(allow, &QPushButton::clicked, this, [this, id] { decide(id, AgentDecision::allow()); });
  controls->addWidget(allow);
  if (prompt.canAllowAlways) {
    auto* always = new QPushButton(dockText(localized("Always allow")), card_);
    always->setObjectName("conversation-allow-always");
    always->setToolTip(plainToolTip(localized("Allow this and don't ask again for the same kind of action in this session")));
    connect(always, &QPushButton::clicked, this, [this, id] { decide(id, AgentDecision::allowAlways()); });
    controls->addWidget(always);
  }
  auto* deny = new QPushButton(dockText(localized("Deny")), card_);
  deny->setObjectName("conversation-deny");
  Theme::styleButton(deny, Theme::ButtonKind::destructive);
  connect(deny, &QPushButton::clicked, this, [this, id] { decide(id, AgentDecision::deny()); });
  controls->addWidget(deny);
  controls->addStretch(1);
  auto* hint = new PlainLabel(dockText(localized("Ctrl+⏎ allow · esc deny")), card_);
  hint->setObjectName("conversation-permission-hint");
  hint->setFont(Theme::captionFont());
  hint->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::cssColor(Theme::tertiaryText())));
  controls->addWidget(hint);
  layout->addLayout(controls);

  for (const auto& sequence : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { allowShortcut(); });
  }
}

void RequestDock::setMore(int more) {
  more_->setVisible(more > 0);
  more_->setText(dockText(localizedFormat("%lld more waiting", {static_cast<long long>(more)})));
}

void RequestDock::allowShortcut() {
  if (!std::holds_alternative<AgentPermissionPrompt>(request_.kind)) return;
  if (!RequestDockGate::allowShortcutApplies(focusInTextField(), !focusInNonEmptyTextField())) return;
  decide(request_.id, AgentDecision::allow());
}

bool RequestDock::escape() {
  if (gate_.escapeAction() != RequestDockGate::EscapeAction::denyRequest) return false;
  if (request_.isQuestion()) {
    decide(request_.id, AgentDecision::deny(localized("The user skipped the question.")));
  } else {
    decide(request_.id, AgentDecision::deny());
  }
  return true;
}

void RequestDock::buildQuestions(const std::vector<AgentQuestion>& questions, const std::string& label) {
  questions_ = std::make_unique<QuestionCardState>(questions);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(cardHeader("questionmark.bubble.fill", label + localized(" has a question"), card_));
  const std::string id = request_.id;
  for (const auto& question : questions) {
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    if (!question.header.empty()) top->addWidget(new StatusBadge(dockText(question.header), Theme::Tone::info, std::nullopt, card_));
    auto* text = new PlainLabel(dockText(question.question), card_);
    text->setFont(Theme::calloutFont());
    text->setWordWrap(true);
    top->addWidget(text, 1);
    block->addLayout(top);
    for (const auto& option : question.options) {
      auto* button = new QPushButton(card_);
      button->setObjectName(QString::fromStdString(AXID::conversationOption(question.id, option.label)));
      button->setFlat(true);
      button->setCursor(Qt::PointingHandCursor);
      button->setText(option.description.empty() ? dockText(option.label)
                                                 : dockText(option.label) + QStringLiteral(" — ") + dockText(option.description));
      button->setStyleSheet(QStringLiteral("text-align:left;"));
      const std::string questionID = question.id;
      const std::string optionLabel = option.label;
      connect(button, &QPushButton::clicked, this, [this, id, questionID, optionLabel] {
        if (!questions_ || gate_.decided()) return;
        const bool submitNow = questions_->choose(questionID, optionLabel);
        refreshQuestions();
        if (submitNow) submitAnswers(id);
      });
      options_.push_back({question.id, option.label, question.multiSelect, button});
      block->addWidget(button);
    }
    auto* other = new QLineEdit(card_);
    other->setObjectName(QStringLiteral("conversation-other-answer-") + QString::fromStdString(AXID::stableHash(question.id)));
    other->setPlaceholderText(dockText(localized("Other answer")));
    other->setAccessibleName(dockText(localized("Other answer to: ") + question.question));
    other->setMaximumWidth(360);
    const std::string questionID = question.id;
    connect(other, &QLineEdit::textChanged, this, [this, questionID](const QString& value) {
      questions_->setOther(questionID, value.toStdString());
      refreshQuestions();
    });
    connect(other, &QLineEdit::returnPressed, this, [this, id] { submitAnswers(id); });
    block->addWidget(other);
    layout->addLayout(block);
  }
  auto* controls = new QHBoxLayout;
  controls->setSpacing(8);
  answer_ = new QPushButton(dockText(localized("Answer")), card_);
  answer_->setObjectName("conversation-submit-answers");
  Theme::styleButton(answer_, Theme::ButtonKind::primary);
  connect(answer_, &QPushButton::clicked, this, [this, id] { submitAnswers(id); });
  controls->addWidget(answer_);
  auto* skip = new QPushButton(dockText(localized("Skip")), card_);
  skip->setObjectName("conversation-skip-question");
  connect(skip, &QPushButton::clicked, this,
          [this, id] { decide(id, AgentDecision::deny(localized("The user skipped the question."))); });
  controls->addWidget(skip);
  controls->addStretch(1);
  layout->addLayout(controls);
  refreshQuestions();
}

void RequestDock::refreshQuestions() {
  if (!questions_) return;
  for (const auto& option : options_) {
    const bool chosen = questions_->isPicked(option.questionID, option.label);
    const char* symbol = option.multiSelect ? (chosen ? "checkmark.square.fill" : "square")
                                            : (chosen ? "largecircle.fill.circle" : "circle");
    option.button->setIcon(QIcon(Theme::tintedSymbol(
        symbol, chosen ? Theme::toneColor(Theme::Tone::accent) : Theme::secondaryText(), 14)));
    option.button->setProperty("chosen", chosen);
  }
  answer_->setVisible(questions_->showsAnswerButton());
  answer_->setEnabled(questions_->complete());
}

void RequestDock::submitAnswers(const std::string& controlRequestID) {
  if (!questions_ || !questions_->complete()) return;
  decide(controlRequestID, AgentDecision::withAnswers(questions_->answers()));
}

void RequestDock::decide(const std::string& controlRequestID, const AgentDecision& decision) {
  if (!gate_.tryDecide(controlRequestID, now_())) return;
  card_->setEnabled(false);
  respond_(request_, decision);
}

}  // namespace tw
