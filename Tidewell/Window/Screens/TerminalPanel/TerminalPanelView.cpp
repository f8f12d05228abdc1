#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelView.hpp"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Screens/Settings/AgentSetupHelp.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

namespace tw {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string withLabel(std::string text, const std::string& label) {
  while (true) {
    const auto at = text.find("%@");
    if (at == std::string::npos) return text;
    text.replace(at, 2, label);
  }
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

QWidget* darkCover(QWidget* parent) {
  auto* cover = new QWidget(parent);
  cover->setAutoFillBackground(true);
  QPalette palette = cover->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 0, 184));
  palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 191));
  cover->setPalette(palette);
  return cover;
}

}  // namespace

// Ties the emulator to the model: typed bytes go to the session, size changes resize it.
class TerminalViewCoordinator final : public TerminalEmulatorDelegate {
 public:
  explicit TerminalViewCoordinator(TerminalSessionModel& model) : model_(model) {}
  void sizeChanged(TerminalEmulatorWidget&, int columns, int rows) override {
    if (columns < 2 || rows < 2) return;
    model_.resizeTerminal(rows, columns);
  }
  void send(TerminalEmulatorWidget&, const std::string& bytes) override { model_.sendBytes(bytes); }
  void scrolled(TerminalEmulatorWidget& source, double position) override {
    LiveFollowingTerminalView::applyScrollReport(source, position);
  }
  void bell(TerminalEmulatorWidget&) override { QApplication::beep(); }

 private:
  TerminalSessionModel& model_;
};

TerminalPanelView::TerminalPanelView(TerminalSessionModel& model, Extras extras, QWidget* parent)
    : QWidget(parent), model_(model), extras_(std::move(extras)) {
  setObjectName("terminal-panel");
  setMinimumSize(480, 280);
  auto* body = new QVBoxLayout(this);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(10, 6, 10, 6);
  header->setSpacing(8);
  auto* symbol = new QLabel(this);
  symbol->setPixmap(Theme::tintedSymbol("terminal", Theme::toneColor(Theme::Tone::accent), 14));
  header->addWidget(symbol);
  title_ = new PlainLabel(this);
  title_->setObjectName("terminal-title");
  QFont titleFont = Theme::calloutFont();
  titleFont.setWeight(QFont::Medium);
  title_->setFont(titleFont);
  header->addWidget(title_);
  dot_ = new QLabel(this);
  dot_->setFixedSize(8, 8);
  pulse_ = new QVariantAnimation(this);
  // A spring of 0.22 s each way, repeated while busy.
  pulse_->setDuration(440);
  pulse_->setStartValue(1.0);
  pulse_->setKeyValueAt(0.5, 0.45);
  pulse_->setEndValue(1.0);
  pulse_->setLoopCount(-1);
  connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { paintDot(value.toDouble()); });
  header->addWidget(dot_);
  statusText_ = new PlainLabel(this);
  statusText_->setObjectName("terminal-status");
  statusText_->setFont(Theme::captionFont());
  header->addWidget(statusText_);
  modelBadge_ = new StatusBadge(QString(), Theme::Tone::info, std::nullopt, this);
  modelBadge_->setToolTip(plainToolTip(TW_L("Model override for this session (applies at spawn)", "Agent panel")));
  header->addWidget(modelBadge_);
  header->addStretch(1);

  restart_ = new QToolButton(this);
  restart_->setObjectName("terminal-restart");
  restart_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  if (model_.identity().kind == AgentKind::claude) {
    restartMenu_ = new QMenu(restart_);
    auto item = [&](const char* title, const char* word, std::optional<std::string> chosen, bool clear) {
      auto* action = restartMenu_->addAction(q(TW_L(title, "Agent panel restart menu")));
      action->setObjectName(QStringLiteral("terminal-restart-model-") + QLatin1String(word));
      connect(action, &QAction::triggered, this, [this, chosen, clear] {
        requestStop({PendingStop::Kind::restart, chosen, clear});
      });
    };
    item("Default model", "default", std::nullopt, true);
    restartMenu_->addSeparator();
    item("Sonnet", "sonnet", std::string("sonnet"), false);
    item("Opus", "opus", std::string("opus"), false);
    item("Haiku", "haiku", std::string("haiku"), false);
  }
  // A plain click: the Codex terminal's Restart, or a conversation's New session.
  connect(restart_, &QToolButton::clicked, this, [this] {
    if (!restart_->menu()) requestStop({PendingStop::Kind::restart, std::nullopt, false});
  });
  modelMenuButton_ = new QToolButton(this);
  modelMenuButton_->setObjectName("conversation-model");
  modelMenuButton_->setIcon(symbolIcon("cpu"));
  modelMenuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  modelMenuButton_->setPopupMode(QToolButton::InstantPopup);
  modelMenu_ = new QMenu(modelMenuButton_);
  modelMenu_->setObjectName("conversation-model-menu");
  modelMenuButton_->setMenu(modelMenu_);
  header->addWidget(modelMenuButton_);
  header->addWidget(restart_);
  kill_ = new QPushButton(symbolIcon("stop.circle"), q(TW_L("Kill", "Agent panel")), this);
  kill_->setObjectName("terminal-kill");
  connect(kill_, &QPushButton::clicked, this, [this] { requestStop({PendingStop::Kind::kill, std::nullopt, false}); });
  header->addWidget(kill_);
  inject_ = new QPushButton(symbolIcon("text.insert"), q(TW_L("Inject prompt…", "Agent panel")), this);
  inject_->setObjectName("terminal-inject");
  connect(inject_, &QPushButton::clicked, this, [this] { model_.setShowPromptModal(true); });
  header->addWidget(inject_);
  openInTerminal_ = new QPushButton(symbolIcon("terminal"), q(TW_L("Open in Terminal", "Agent panel")), this);
  openInTerminal_->setObjectName("conversation-open-in-terminal");
  openInTerminal_->setToolTip(plainToolTip(
      TW_L("Continue this conversation in a terminal — for /login, /config, /mcp and other terminal-only commands. "
           "Sending a message here afterwards picks it back up.",
           "Agent panel help")));
  connect(openInTerminal_, &QPushButton::clicked, this, [this] { requestStop({PendingStop::Kind::handOff, std::nullopt, false}); });
  header->addWidget(openInTerminal_);
  body->addLayout(header);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Mid);
  body->addWidget(line);

  auto* area = new QWidget(this);
  auto* layers = new QGridLayout(area);
  layers->setContentsMargins(0, 0, 0, 0);
  terminal_ = new LiveFollowingTerminalView(area);
  terminal_->setObjectName("terminal-view");
  coordinator_ = std::make_shared<TerminalViewCoordinator>(model_);
  terminal_->setDelegate(coordinator_);
  QFont mono = Theme::fixedPitchFont();
  mono.setPointSize(12);
  terminal_->setTerminalFont(mono);
  terminal_->setScrollbackLines(5000);
  terminal_->setDefaultColors(QColor(232, 232, 232), QColor(14, 17, 22));
  terminal_->setCursorColor(QColor(184, 198, 106));
  layers->addWidget(terminal_, 0, 0);

  connectingCover_ = new QWidget(area);
  connectingCover_->setObjectName("terminal-connecting");
  connectingCover_->setAutoFillBackground(true);
  QPalette dark = connectingCover_->palette();
  dark.setColor(QPalette::Window, QColor(14, 17, 22));
  dark.setColor(QPalette::WindowText, QColor(232, 232, 232, 160));
  connectingCover_->setPalette(dark);
  auto* connectingLayout = new QVBoxLayout(connectingCover_);
  connectingLayout->setContentsMargins(12, 12, 12, 12);
  auto* connecting = new SkeletonCanvas(
      q(withLabel(TW_L("Connecting to %@", "Agent panel"), model_.commandLabel())),
      [](double width) { return SkeletonShapes::codeLines(SkeletonShapes::CodeLines{14, false, 16}, width); }, true,
      connectingCover_);
  connecting->setObjectName("terminal-connecting-skeleton");
  connectingLayout->addWidget(connecting);
  connectingLayout->addStretch(1);
  layers->addWidget(connectingCover_, 0, 0);

  stoppedBanner_ = darkCover(area);
  stoppedBanner_->setObjectName("terminal-stopped");
  auto* stopped = new QVBoxLayout(stoppedBanner_);
  stopped->setContentsMargins(24, 24, 24, 24);
  stopped->setSpacing(12);
  stopped->addStretch(1);
  stoppedHeadline_ = new PlainLabel(stoppedBanner_);
  stoppedHeadline_->setFont(mono);
  QPalette red = stoppedHeadline_->palette();
  red.setColor(QPalette::WindowText, Theme::toneColor(Theme::Tone::critical));
  stoppedHeadline_->setPalette(red);
  stopped->addWidget(stoppedHeadline_, 0, Qt::AlignHCenter);
  stoppedText_ = new PlainLabel(q(withLabel(TW_L("The %@ process for this app was terminated. Start a fresh session — the "
                                                 "terminal will clear and reconnect.",
                                                 "Agent panel"),
                                            model_.commandLabel())),
                                stoppedBanner_);
  stoppedText_->setWordWrap(true);
  stoppedText_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 191);"));
  // A centred wrapped label gets no height from its width in this layout: it is given both.
  stoppedText_->setFixedWidth(380);
  stoppedText_->setMinimumHeight(stoppedText_->heightForWidth(380));
  stoppedText_->setAlignment(Qt::AlignCenter);
  stopped->addWidget(stoppedText_, 0, Qt::AlignHCenter);
  startNew_ = new QPushButton(symbolIcon("arrow.clockwise"), QString(), stoppedBanner_);
  startNew_->setObjectName("terminal-start-new");
  connect(startNew_, &QPushButton::clicked, this, [this] { model_.restart(std::nullopt, false); });
  stopped->addWidget(startNew_, 0, Qt::AlignHCenter);
  stopped->addStretch(1);
  layers->addWidget(stoppedBanner_, 0, 0);

  errorBanner_ = darkCover(area);
  errorBanner_->setObjectName("terminal-error");
  auto* error = new QVBoxLayout(errorBanner_);
  error->setContentsMargins(24, 24, 24, 24);
  error->setSpacing(12);
  error->addStretch(1);
  auto* errorTitle = new PlainLabel(q(TW_L("Session error", "Agent panel")), errorBanner_);
  errorTitle->setPalette(red);
  error->addWidget(errorTitle, 0, Qt::AlignHCenter);
  errorMessage_ = new PlainLabel(errorBanner_);
  errorMessage_->setObjectName("terminal-error-message");
  errorMessage_->setWordWrap(true);
  errorMessage_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 191);"));
  errorMessage_->setFixedWidth(420);
  errorMessage_->setAlignment(Qt::AlignCenter);
  errorMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error->addWidget(errorMessage_, 0, Qt::AlignHCenter);
  auto* actions = new QWidget(errorBanner_);
  errorActions_ = new QHBoxLayout(actions);
  errorActions_->setContentsMargins(0, 0, 0, 0);
  errorActions_->setSpacing(8);
  retry_ = new QPushButton(symbolIcon("arrow.clockwise"), q(TW_L("Retry", "Agent panel")), actions);
  retry_->setObjectName("terminal-retry");
  connect(retry_, &QPushButton::clicked, this, [this] { model_.restart(std::nullopt, false); });
  errorActions_->addWidget(retry_);
  error->addWidget(actions, 0, Qt::AlignHCenter);
  error->addStretch(1);
  layers->addWidget(errorBanner_, 0, 0);

  // A structured session shows as a conversation; it attaches the model when first shown.
  conversationSlot_ = new ConversationView(model_, ConversationView::Options{}, area);
  layers->addWidget(conversationSlot_, 0, 0);
  body->addWidget(area, 1);

  connect(&model_, &TerminalSessionModel::changed, this, &TerminalPanelView::render);
  model_.setTerminalView(terminal_);
  render();
  QTimer::singleShot(0, terminal_, [terminal = terminal_] {
    if (terminal->window()) terminal->setFocus();
  });
}

TerminalPanelView::~TerminalPanelView() {
  delete promptSheet_;
  model_.setTerminalView(nullptr);
}

bool TerminalPanelView::running() const { return model_.status() && model_.status()->running; }

void TerminalPanelView::render() {
  // The panel attaches when it is shown and again when the session turns out to run the other
  // engine: that engine's view starts afresh.
  if (shownEngine_ != model_.engine()) {
    shownEngine_ = model_.engine();
    model_.attach();
  }
  renderHeader();
  const bool terminal = model_.engine() == AgentEngine::terminal;
  const auto& banner = model_.banner();
  const std::string label = model_.commandLabel();
  terminal_->setVisible(terminal);
  conversationSlot_->setVisible(!terminal);
  showCover(connectingCover_, terminal && model_.connecting() && banner.kind == TerminalSessionModel::Banner::Kind::none);
  showCover(stoppedBanner_, terminal && banner.kind == TerminalSessionModel::Banner::Kind::stopped);
  showCover(errorBanner_, terminal && banner.kind == TerminalSessionModel::Banner::Kind::error);
  if (banner.kind == TerminalSessionModel::Banner::Kind::stopped) {
    stoppedHeadline_->setText(q("■ " + withLabel(TW_L("%@ SESSION ", "Agent panel banner"), upper(label)) + upper(banner.text)));
  }
  if (banner.kind == TerminalSessionModel::Banner::Kind::error) {
    errorMessage_->setText(q(banner.text));
    errorMessage_->setMinimumHeight(errorMessage_->heightForWidth(errorMessage_->width()));
    renderErrorHelp(banner.text);
  }
  startNew_->setText(q(model_.busy() ? TW_L("Starting…", "Agent panel") : TW_L("Start a new session", "Agent panel")));
  startNew_->setEnabled(!model_.busy());
  retry_->setEnabled(!model_.busy());
  renderPromptSheet();
}

// A cover that comes up fades in; under Reduce Motion with the quick ease-out.
void TerminalPanelView::showCover(QWidget* cover, bool shown) {
  const bool was = !cover->isHidden();
  cover->setVisible(shown);
  if (!shown || was) return;
  const Animation motion = Motion::forAction(Motion::snappy, ControlEnvironment::reduceMotion(this));
  auto* effect = new QGraphicsOpacityEffect(cover);
  effect->setOpacity(0.0);
  cover->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", cover);
  fade->setDuration(static_cast<int>(motion.duration * 1000));
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade, &QAbstractAnimation::finished, cover, [cover] { cover->setGraphicsEffect(nullptr); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TerminalPanelView::renderHeader() {
  const std::string label = model_.commandLabel();
  const bool terminal = model_.engine() == AgentEngine::terminal;
  const bool busy = model_.busy();
  title_->setText(q(label + " · " + model_.identity().displayName));
  renderDot();
  statusText_->setText(q(model_.statusLabel()));
  const auto overrideModel = model_.status() ? model_.status()->model : std::nullopt;
  modelBadge_->setVisible(overrideModel.has_value());
  if (overrideModel) modelBadge_->setContent(q(*overrideModel), Theme::Tone::info);

  // A conversation's buttons show their icons only; a terminal's show title and icon.
  const Qt::ToolButtonStyle style = terminal ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
  if (terminal) {
    restart_->setText(q(TW_L("Restart", "Agent panel")));
    restart_->setIcon(symbolIcon("arrow.clockwise"));
    restart_->setToolTip(plainToolTip(withLabel(
        TW_L("Stop the current %@ process and start a fresh one (scrollback resets)", "Agent panel help"), label)));
    restart_->setMenu(restartMenu_);
    restart_->setPopupMode(restartMenu_ ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
  } else {
    restart_->setText(q(TW_L("New session", "Agent panel")));
    restart_->setIcon(symbolIcon("square.and.pencil"));
    restart_->setToolTip(plainToolTip(TW_L("Close this conversation and start a fresh one", "Agent panel help")));
    restart_->setMenu(nullptr);
    restart_->setPopupMode(QToolButton::DelayedPopup);
  }
  restart_->setToolButtonStyle(style);
  restart_->setAccessibleName(restart_->text());
  restart_->setEnabled(!busy);

  modelMenuButton_->setVisible(!terminal);
  modelMenuButton_->setEnabled(!busy);
  if (!terminal) renderModelMenu();

  const std::string killTitle = TW_L("Kill", "Agent panel");
  kill_->setText(terminal ? q(killTitle) : QString());
  kill_->setAccessibleName(q(killTitle));
  kill_->setEnabled(!busy && running());
  kill_->setToolTip(plainToolTip(withLabel(TW_L("Terminate the %@ session for this app", "Agent panel help"), label)));
  const std::string injectTitle = TW_L("Inject prompt…", "Agent panel");
  inject_->setText(terminal ? q(injectTitle) : QString());
  inject_->setAccessibleName(q(injectTitle));
  inject_->setEnabled(!model_.identity().isPortfolio);
  inject_->setToolTip(plainToolTip(
      model_.identity().isPortfolio
          ? TW_L("Prompt templates need an app project — type directly into the portfolio session instead", "Agent panel help")
          : TW_L("Pick a skill prompt template and paste it into the session", "Agent panel help")));
  const std::string openTitle = TW_L("Open in Terminal", "Agent panel");
  openInTerminal_->setVisible(!terminal);
  openInTerminal_->setText(terminal ? q(openTitle) : QString());
  openInTerminal_->setAccessibleName(q(openTitle));
  const bool hasConversation = model_.meta().sessionID || (model_.status() && model_.status()->sessionID);
  openInTerminal_->setEnabled(!busy && hasConversation);
}

void TerminalPanelView::renderDot() {
  const bool pulses = model_.busy() && !ControlEnvironment::reduceMotion(this);
  if (pulses) {
    if (pulse_->state() != QAbstractAnimation::Running) pulse_->start();
    paintDot(dotOpacity_);
    return;
  }
  pulse_->stop();
  paintDot(model_.busy() ? 0.45 : 1.0);
}

bool TerminalPanelView::dotPulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

void TerminalPanelView::paintDot(double opacity) {
  dotOpacity_ = opacity;
  QColor colour = Theme::toneColor(model_.statusTone());
  colour.setAlphaF(opacity);
  dot_->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(Theme::cssColor(colour)));
}

void TerminalPanelView::renderModelMenu() {
  const auto& meta = model_.meta();
  std::string current = TW_L("Default model", "Agent panel model menu");
  if (meta.model) {
    current = *meta.model;
  } else if (model_.status() && model_.status()->model) {
    current = *model_.status()->model;
  }
  modelMenuButton_->setText(q(current));
  modelMenuButton_->setToolTip(plainToolTip(
      model_.identity().kind == AgentKind::codex
          ? TW_L("Restart with another model (the conversation starts over)", "Agent panel help")
          : TW_L("Switch the model — the conversation continues", "Agent panel help")));
  std::vector<std::pair<std::string, std::string>> options;
  for (const auto& option : meta.models) options.emplace_back(option.value, option.displayName);
  if (shownModels_ == options) return;
  shownModels_ = options;
  modelMenu_->clear();
  if (options.empty()) {
    auto* waiting = modelMenu_->addAction(q(TW_L("Models load when the session connects", "Agent panel model menu")));
    waiting->setObjectName("conversation-model-loading");
    waiting->setEnabled(false);
  }
  for (const auto& [value, name] : options) {
    auto* action = modelMenu_->addAction(q(name));
    action->setObjectName(q("conversation-model-option-" + AXID::slug(value)));
    connect(action, &QAction::triggered, this, [this, value = value] { chooseModel(value); });
  }
}

void TerminalPanelView::chooseModel(const std::string& value) {
  const std::optional<std::string> chosen = value == "default" ? std::nullopt : std::optional<std::string>(value);
  // Claude switches in place and the conversation continues; Codex starts over.
  if (model_.identity().kind == AgentKind::claude) {
    model_.switchModel(chosen);
    return;
  }
  requestStop({PendingStop::Kind::restart, chosen, !chosen.has_value()});
}

void TerminalPanelView::renderErrorHelp(const std::string& message) {
  if (helpFor_ == message) return;
  helpFor_ = message;
  delete setupHelp_;
  setupHelp_ = new AgentSetupHelp(model_.identity().kind, message, extras_.dataRoot, retry_->parentWidget());
  setupHelp_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  errorActions_->insertWidget(0, setupHelp_);
  // Shown with the banner at once, unless it hid itself (nothing to offer for this failure).
  if (!setupHelp_->testAttribute(Qt::WA_WState_ExplicitShowHide)) setupHelp_->show();
}

void TerminalPanelView::renderPromptSheet() {
  if (!model_.showPromptModal()) {
    if (promptSheet_) {
      SkillPromptSheet* sheet = promptSheet_;
      promptSheet_ = nullptr;
      sheet->close();
      sheet->deleteLater();
    }
    return;
  }
  if (promptSheet_) return;
  SkillPromptSession session;
  session.displayName = model_.identity().displayName;
  session.appID = model_.identity().appID;
  session.cwd = model_.identity().cwd;
  session.pkg = model_.identity().pkg;
  session.injectPrompt = [model = QPointer<TerminalSessionModel>(&model_)](const std::string& prompt) {
    if (model) model->confirmInject(prompt);
  };
  promptSheet_ = new SkillPromptSheet(std::move(session),
                                      extras_.prompts ? *extras_.prompts : SkillPromptSource::fromPromptBuilder(), this);
  promptSheet_->setObjectName("terminal-prompt-sheet");
  // However the sheet closes, the model hears that it is no longer shown.
  connect(promptSheet_, &QDialog::finished, this, [this, sheet = promptSheet_] {
    if (promptSheet_ != sheet) return;
    promptSheet_ = nullptr;
    sheet->deleteLater();
    model_.setShowPromptModal(false);
  });
  promptSheet_->open();
}

void TerminalPanelView::requestStop(const PendingStop& stop) {
  const bool terminal = model_.engine() == AgentEngine::terminal;
  bool ask = false;
  if (terminal) {
    ask = running();
  } else if (stop.kind == PendingStop::Kind::restart) {
    ask = model_.meta().phase == AgentTranscriptMeta::Phase::working || !model_.items().empty();
  } else {
    ask = running() && model_.meta().phase == AgentTranscriptMeta::Phase::working;
  }
  if (!ask) {
    performStop(stop);
    return;
  }
  const std::string label = model_.commandLabel();
  const std::string runningText = TW_L(
      "It is running — whatever it is doing stops and its conversation context is lost (scrollback resets on restart).",
      "Agent panel confirmation");
  const std::string keptText =
      TW_L("The turn in progress stops. The conversation is kept — sending a message resumes it.", "Agent panel confirmation");
  ConfirmDialog::Texts texts;
  texts.destructive = true;
  switch (stop.kind) {
    case PendingStop::Kind::kill:
      texts = {withLabel(TW_L("Kill the %@ session?", "Agent panel confirmation"), label), terminal ? runningText : keptText,
               TW_L("Kill", "Button: terminate the agent session"), true};
      break;
    case PendingStop::Kind::restart:
      texts = terminal ? ConfirmDialog::Texts{withLabel(TW_L("Restart the %@ session?", "Agent panel confirmation"), label),
                                              runningText, TW_L("Restart", "Button: restart the agent session"), true}
                       : ConfirmDialog::Texts{
                             withLabel(TW_L("Start a new %@ conversation?", "Agent panel confirmation"), label),
                             TW_L("This conversation is closed and a fresh one starts; the current turn stops if one is "
                                  "running.",
                                  "Agent panel confirmation"),
                             TW_L("Start new", "Button: start a new agent conversation"), true};
      break;
    case PendingStop::Kind::handOff:
      texts = {TW_L("Hand this conversation to Terminal?", "Agent panel confirmation"), keptText,
               TW_L("Open in Terminal", "Agent panel confirmation"), true};
      break;
  }
  pendingStop_ = stop;
  delete confirm_;
  confirm_ = new ConfirmDialog(texts, QStringLiteral("terminal-confirm"), this);
  connect(confirm_, &QDialog::finished, this, [this](int result) {
    const auto pending = pendingStop_;
    pendingStop_.reset();
    confirm_->deleteLater();
    confirm_ = nullptr;
    if (result == QDialog::Accepted && pending) performStop(*pending);
  });
  confirm_->open();
}

void TerminalPanelView::performStop(const PendingStop& stop) {
  switch (stop.kind) {
    case PendingStop::Kind::kill: model_.kill(); return;
    case PendingStop::Kind::handOff: model_.handOffToTerminal(); return;
    case PendingStop::Kind::restart: model_.restart(stop.clear ? std::nullopt : stop.model, stop.clear); return;
  }
}

}  // namespace tw
