#include "Tidewell/Window/Screens/Agents/ConnectAgentPanel.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "TWCore/BundledSkills.hpp"
#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "TWDomain/Onboarding/AgentHostLive.hpp"
#include "TWDomain/Onboarding/AgentSurfaceDoctor.hpp"
#include "TWExecution/AgentSession.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/FilePanels.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Agents/AgentLaunch.hpp"
#include "Tidewell/Window/Screens/Agents/AskAgentModel.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr AgentHost allHosts[] = {AgentHost::claudeCode, AgentHost::claudeDesktop, AgentHost::codex};
constexpr int copiedMs = 1500;
// The Claude desktop application's download page.
constexpr const char* claudeDesktopDownloadPage = "https://claude.ai/download";

QString panelText(const std::string& value) { return QString::fromStdString(value); }

AgentSurfaceDoctor::Inputs doctorInputs(const AppServices::AgentSurfaceInputs& inputs) {
  AgentSurfaceDoctor::Inputs converted;
  converted.socketPath = inputs.socketPath;
  converted.listening = inputs.listening;
  converted.gatewayError = inputs.gatewayError;
  converted.helperLink = inputs.helperLink;
  converted.installedBundle = inputs.installedBundle;
  converted.bundleVersion = inputs.bundleVersion;
  converted.home = inputs.home;
  converted.enabled = inputs.enabled;
  return converted;
}

ConnectAgentModel::Found detectHosts(AppServices& services) {
  ConnectAgentModel::Found found;
  if (services.toolLocator) {
    services.toolLocator->invalidate();  // a tool installed since the last look is found
    if (auto claude = services.toolLocator->locate(Tool::claude)) found.cliPaths[AgentHost::claudeCode] = *claude;
    if (auto codex = services.toolLocator->locate(Tool::codex)) found.cliPaths[AgentHost::codex] = *codex;
  }
  for (AgentHost host : {AgentHost::claudeDesktop, AgentHost::codex}) {
    if (auto app = AskAgentModel::desktopEntry(host, AskAgentModel::xdgDataDirs())) found.appPaths[host] = *app;
  }
  const auto inputs = doctorInputs(services.agentSurfaceDoctorInputs());
  for (AgentHost host : allHosts) found.registered[host] = AgentSurfaceDoctor::probe(host, inputs).status == "ok";
  return found;
}

struct Connected {
  AgentHostConnector::Outcome outcome;
  std::optional<std::string> liveHost;
  AgentHost target = AgentHost::claudeCode;
};

AgentHostConnector::RunResult runCommand(const std::vector<std::string>& argv,
                                         const std::map<std::string, std::string>& environment) {
  if (argv.empty()) return {-1, localized("could not run ")};
  try {
    const auto result = BoundedProcess::run(argv, std::nullopt, environment, 60.0, 0.25, 1.0);
    return {result.exitCode, result.stdoutData + result.stderrData};
  } catch (const std::exception&) {
    return {-1, localized("could not run ") + argv.front()};
  }
}

Connected connectTo(AppServices& services, AgentHost target, std::optional<fs::path> cli) {
  const auto inputs = doctorInputs(services.agentSurfaceDoctorInputs());
  const auto environment = ConnectAgentModel::childEnvironment(currentEnvironment(), cli);
  AgentHostConnector::ConnectInputs connect;
  connect.host = target;
  connect.tool = cli;
  connect.helperLink = inputs.helperLink;
  connect.helperExecutable = AgentSurfaceDoctor::expectedHelperTarget(inputs.installedBundle);
  connect.skillsFolder = BundledSkills::skillsDirectory(services.resourcesFolder());
  connect.home = inputs.home;
  connect.probe = [inputs, target] {
    const auto probe = AgentSurfaceDoctor::probe(target, inputs);
    return AgentHostConnector::Probe{probe.status, probe.detail};
  };
  connect.run = [environment](const std::vector<std::string>& argv) { return runCommand(argv, environment); };
  Connected connected;
  connected.target = target;
  connected.outcome = AgentHostConnector::connect(connect);
  if (const auto log = services.agentActivity()) connected.liveHost = AgentHostLive::detectLive(log->snapshot(0));
  if (auto agent = ConnectAgentModel::codingAgentToSave(target, connected.outcome, services.config())) {
    GeneralPatch patch;
    patch.codingAgent = *agent;
    services.saveGeneral(patch);  // a failed save shows its own toast
  }
  return connected;
}

QLabel* captionLabel(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(panelText(text), parent);
  label->setFont(Theme::calloutFont());
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  label->setWordWrap(true);
  return label;
}

// A symbol and a text side by side in one colour.
QWidget* symbolLine(const char* symbol, const QColor& colour, QLabel*& text, QLabel** icon, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* symbolLabel = new QLabel(line);
  symbolLabel->setPixmap(Theme::tintedSymbol(symbol, colour, 14));
  layout->addWidget(symbolLabel);
  text = new PlainLabel(line);
  text->setFont(Theme::calloutFont());
  text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  text->setWordWrap(true);
  layout->addWidget(text, 1);
  if (icon) *icon = symbolLabel;
  return line;
}

// The icon-only copy button: the check mark for 1.5 s after each press, each press its own timer.
QToolButton* copyButton(std::function<QString()> text, const QString& axid, const QString& spoken, QWidget* parent) {
  auto* copy = new QToolButton(parent);
  copy->setObjectName(axid);
  copy->setIcon(symbolIcon("doc.on.doc"));
  copy->setProperty("symbol", QStringLiteral("doc.on.doc"));
  copy->setAutoRaise(true);
  copy->setToolTip(plainToolTip(panelText(localized("Copy"))));
  copy->setAccessibleName(spoken);
  QObject::connect(copy, &QToolButton::clicked, copy, [copy, text] {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text());
    copy->setIcon(symbolIcon("checkmark"));
    copy->setProperty("symbol", QStringLiteral("checkmark"));
    QTimer::singleShot(copiedMs, copy, [copy] {
      copy->setIcon(symbolIcon("doc.on.doc"));
      copy->setProperty("symbol", QStringLiteral("doc.on.doc"));
    });
  });
  return copy;
}

// A caption over a tinted box holding the text and its copy button. `prose` shows the text as a
// quoted sentence in the body font; otherwise it is a command in the fixed-pitch font.
QWidget* copyRow(QLabel*& caption, QLabel*& text, bool prose, const QString& axid, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  caption = captionLabel("", row);
  column->addWidget(caption);
  auto* box = new TintedPanel(std::nullopt, 8, row);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  text = new PlainLabel(box);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (!prose) text->setFont(Theme::fixedPitchFont());
  line->addWidget(text, 1);
  QLabel* shown = text;
  // What is copied is the text itself, without the display quotes.
  line->addWidget(copyButton(
                      [shown, prose] {
                        const QString value = shown->text();
                        return prose ? value.mid(1, value.size() - 2) : value;
                      },
                      axid, QString(), box),
                  0, Qt::AlignTop);
  box->content()->addLayout(line);
  column->addWidget(box);
  return row;
}

QString quoted(const std::string& text) { return QStringLiteral("“") + panelText(text) + QStringLiteral("”"); }

// A numbered step: the number in an accent circle, then the title over the step's content.
QVBoxLayout* numberedStep(int number, QLabel*& title, QVBoxLayout* panel, QWidget* parent) {
  auto* step = new QWidget(parent);
  auto* line = new QHBoxLayout(step);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* badge = new QLabel(QString::number(number), step);
  badge->setFixedSize(24, 24);
  badge->setAlignment(Qt::AlignCenter);
  badge->setFont(Theme::rowTitleFont());
  badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px;")
                           .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::accent))));
  line->addWidget(badge, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  title = new PlainLabel(step);
  title->setFont(Theme::rowTitleFont());
  column->addWidget(title);
  auto* content = new QVBoxLayout;
  content->setSpacing(8);
  column->addLayout(content);
  line->addLayout(column, 1);
  panel->addWidget(step);
  return content;
}

}  // namespace

QString ConnectAgentPanel::controlName(const char* what, const std::string& place) {
  return QString::fromStdString(std::string("connect-agent-") + what + "-" + AXID::slug(place));
}

std::string ConnectAgentPanel::hostDescription(AgentHost host) {
  switch (host) {
    case AgentHost::claudeCode:
      return localized("Recommended if you're new: it can also write your app's code. Runs in Terminal or the "
                       "Claude app's Code tab.");
    case AgentHost::claudeDesktop:
      return localized("The Claude app's chat. It can't edit code or run commands, so Tidewell hands commands to you "
                       "in Terminal.");
    case AgentHost::codex: return localized("In Terminal or the Codex app — one setup covers both.");
  }
  return {};
}

ConnectAgentPanel::ConnectAgentPanel(WindowContext context, std::string place, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      place_(std::move(place)),
      model_(ConnectAgentModel::initialHost(context_.services->config())) {
  setObjectName(controlName("panel", place_));
  auto* panel = new QVBoxLayout(this);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(16);

  auto* hostGroup = new QVBoxLayout;
  hostGroup->setSpacing(4);
  std::vector<PickerOption> options;
  for (AgentHost host : allHosts) options.push_back({panelText(displayName(host)), static_cast<int>(host)});
  hostPicker_ = new SegmentedPicker(
      panelText(localized("Agent")),
      Binding<QVariant>{[this] { return QVariant(static_cast<int>(model_.host())); },
                        [this](const QVariant& value) {
                          model_.setHost(static_cast<AgentHost>(value.toInt()));
                          render();
                        }},
      options, this);
  hostPicker_->setObjectName(controlName("kind", place_));
  hostPicker_->setAccessibleName(panelText(localized("Your AI agent")));
  hostGroup->addWidget(hostPicker_, 0, Qt::AlignLeft);
  description_ = captionLabel("", this);
  description_->setObjectName(controlName("description", place_));
  hostGroup->addWidget(description_);
  panel->addLayout(hostGroup);

  // Step 1: connect (or install first), with the manual way as the fallback.
  QVBoxLayout* stepOne = numberedStep(1, stepOneTitle_, panel, this);
  auto* connectRow = new QHBoxLayout;
  connectRow->setSpacing(8);
  missing_ = symbolLine("exclamationmark.circle.fill", Theme::toneColor(Theme::Tone::caution), missingText_, nullptr, this);
  missing_->setObjectName(controlName("missing", place_));
  connectRow->addWidget(missing_);
  QLabel* connectedText = nullptr;
  connected_ = symbolLine("checkmark.circle.fill", Theme::toneColor(Theme::Tone::positive), connectedText, nullptr, this);
  connected_->setObjectName(controlName("connected", place_));
  connectedText->setText(panelText(localized("Connected")));
  connectedText->setFont(Theme::rowTitleFont());
  connectRow->addWidget(connected_);
  connect_ = new QPushButton(this);
  connect_->setObjectName(controlName("connect", place_));
  Theme::styleButton(connect_, Theme::ButtonKind::primary);
  connectRow->addWidget(connect_);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedSize(48, 8);
  connectRow->addWidget(progress_);
  connectRow->addStretch(1);
  install_ = new QPushButton(this);
  install_->setObjectName(controlName("install", place_));
  Theme::styleButton(install_, Theme::ButtonKind::primary);
  connectRow->addWidget(install_);
  recheck_ = new QPushButton(panelText(localized("Check Again")), this);
  recheck_->setObjectName(controlName("recheck", place_));
  connectRow->addWidget(recheck_);
  stepOne->addLayout(connectRow);
  QLabel* restartText = nullptr;
  restart_ = symbolLine("arrow.clockwise.circle", Theme::secondaryText(), restartText, nullptr, this);
  restart_->setObjectName(controlName("restart", place_));
  restartText->setText(panelText(localized("Quit Claude (Ctrl+Q) and open it again so it loads Tidewell.")));
  stepOne->addWidget(restart_);
  failure_ = new PlainLabel(this);
  failure_->setObjectName(controlName("failure", place_));
  failure_->setFont(Theme::calloutFont());
  failure_->setWordWrap(true);
  failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  failure_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::caution))));
  stepOne->addWidget(failure_);
  manual_ = new QWidget(this);
  auto* manualColumn = new QVBoxLayout(manual_);
  manualColumn->setContentsMargins(0, 0, 0, 0);
  manualColumn->setSpacing(4);
  manualColumn->addWidget(copyRow(manualCaption_, manualText_, false, controlName("copy-command", place_), manual_));
  manualCaption_->setObjectName(controlName("manual-caption", place_));
  manualText_->setObjectName(controlName("manual-command", place_));
  reveal_ = new QPushButton(panelText(localized("Show File in Files")), manual_);
  reveal_->setObjectName(controlName("reveal-config", place_));
  manualColumn->addWidget(reveal_, 0, Qt::AlignLeft);
  stepOne->addWidget(manual_);

  // Step 2: the first message, a way to start the agent, and whether it has connected.
  QLabel* stepTwoTitle = nullptr;
  QVBoxLayout* stepTwo = numberedStep(2, stepTwoTitle, panel, this);
  stepTwoTitle->setText(panelText(localized("Start: send this first message")));
  QLabel* message = nullptr;
  stepTwo->addWidget(copyRow(messageCaption_, message, true, controlName("copy-message", place_), this));
  message->setText(quoted(ConnectAgentModel::firstMessage()));
  message->setObjectName(controlName("first-message", place_));
  auto* launchRow = new QHBoxLayout;
  launchRow->setSpacing(8);
  startTerminal_ = new QPushButton(panelText(localized("Start in Terminal")), this);
  startTerminal_->setObjectName(controlName("start-terminal", place_));
  launchRow->addWidget(startTerminal_);
  openApp_ = new QPushButton(this);
  openApp_->setObjectName(controlName("open-app", place_));
  launchRow->addWidget(openApp_);
  launchRow->addStretch(1);
  live_ = symbolLine("dot.radiowaves.left.and.right", Theme::toneColor(Theme::Tone::positive), liveText_, &liveIcon_, this);
  live_->setObjectName(controlName("live", place_));
  launchRow->addWidget(live_);
  stepTwo->addLayout(launchRow);

  // Step 3: messages for later visits.
  QLabel* stepThreeTitle = nullptr;
  QVBoxLayout* stepThree = numberedStep(3, stepThreeTitle, panel, this);
  stepThreeTitle->setText(panelText(localized("Then follow along")));
  stepThree->addWidget(captionLabel(
      localized("Your agent explains each step in plain words and does the work. It stops only for what you must do "
                "yourself — sign up for the stores, pay their fees, type passwords, and say yes before anything is "
                "published. Close it any time; to come back later, send one of these:"),
      this));
  auto* followUps = new QVBoxLayout;
  followUps->setSpacing(4);
  for (const auto& followUp : ConnectAgentModel::followUps()) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new PlainLabel(panelText(followUp.title), row);
    title->setFont(Theme::rowTitleFont());
    texts->addWidget(title);
    auto* text = captionLabel("", row);
    text->setText(quoted(followUp.message));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(text);
    line->addLayout(texts, 1);
    line->addWidget(copyButton([message = followUp.message] { return panelText(message); },
                               panelText(AXID::connectAgentCopyFollowup(place_, followUp.id)),
                               panelText(localized("Copy: ") + followUp.title), row),
                    0, Qt::AlignTop);
    followUps->addWidget(row);
  }
  stepThree->addLayout(followUps);

  connect(connect_, &QPushButton::clicked, this, [this] { connectHost(); });
  connect(install_, &QPushButton::clicked, this, [this] { install(); });
  connect(recheck_, &QPushButton::clicked, this, [this] { refresh(); });
  connect(startTerminal_, &QPushButton::clicked, this, [this] { startInTerminal(); });
  connect(openApp_, &QPushButton::clicked, this, [this] { openApp(); });
  connect(reveal_, &QPushButton::clicked, this, [this] {
    const auto file = ConnectAgentModel::manualSetup(model_.host(), model_.cliPath().has_value(),
                                                     context_.services->agentSurfaceDoctorInputs().home)
                          .file;
    // The file manager shows the file's folder, which exists even before the file does.
    if (file) revealInFileManager(*context_.services, file->parent_path().string());
  });
  render();
  refresh();
  watchLiveHost();
}

ConnectAgentPanel::~ConnectAgentPanel() = default;

void ConnectAgentPanel::refresh() {
  refreshing_ = true;
  auto services = context_.services;
  OffGuiRunner::shared().run<ConnectAgentModel::Found>(
      this, "detect", [services](std::stop_token) { return detectHosts(*services); },
      [this](ConnectAgentModel::Found found) {
        const auto registered = found.registered;
        model_.setFound(std::move(found));
        refreshing_ = false;
        render();
        if (lastRegistered_ != registered) {
          lastRegistered_ = registered;
          if (registeredChanged_) registeredChanged_();
        }
      });
}

void ConnectAgentPanel::connectHost() {
  if (!model_.beginConnect()) return;
  render();
  auto services = context_.services;
  const AgentHost target = model_.host();
  const auto cli = model_.cliPath();
  OffGuiRunner::shared().run<Connected>(
      this, "connect", [services, target, cli](std::stop_token) { return connectTo(*services, target, cli); },
      [this](Connected connected) {
        model_.finishConnect(connected.outcome, connected.liveHost, connected.target);
        render();
        refresh();
      });
}

void ConnectAgentPanel::install() {
  // Installing is the maker's own page: Tidewell never pipes a downloaded script into a shell.
  switch (model_.host()) {
    case AgentHost::claudeCode: openWebPageInBackground(installDocsURL(AgentKind::claude)); break;
    case AgentHost::claudeDesktop: openWebPageInBackground(claudeDesktopDownloadPage); break;
    case AgentHost::codex: openWebPageInBackground(installDocsURL(AgentKind::codex)); break;
  }
}

void ConnectAgentPanel::startInTerminal() {
  const auto cli = model_.cliPath();
  if (!cli || model_.host() == AgentHost::claudeDesktop) return;
  const fs::path home = context_.services->agentSurfaceDoctorInputs().home;
  const auto command = AskAgentModel::terminalCommand(
      AskAgentModel::workingFolder(std::nullopt, context_.services->config(), home), *cli,
      ConnectAgentModel::firstMessage());
  startAgentInTerminal(context_.services, context_.toasts, command, localized("Start ") + displayName(model_.host()));
}

void ConnectAgentPanel::openApp() {
  if (const auto app = model_.appPath()) openAgentDesktopApp(*app, context_.toasts);
}

void ConnectAgentPanel::watchLiveHost() {
  const auto log = context_.services->agentActivity();
  if (!log) return;
  follower_ = std::jthread([this, log](std::stop_token stop) { follow(stop, log); });
}

void ConnectAgentPanel::follow(std::stop_token stop, std::shared_ptr<ToolActivityLog> log) {
  auto ticks = log->subscribe();
  auto publish = [this, &log] {
    auto live = AgentHostLive::detectLive(log->snapshot(0));
    // Delivered only while the panel lives: the event dies with it.
    QMetaObject::invokeMethod(
        this,
        [this, live = std::move(live)]() mutable {
          const bool arrived = model_.applyLiveHost(std::move(live));
          render();
          if (arrived) refresh();
        },
        Qt::QueuedConnection);
  };
  publish();
  while (!stop.stop_requested()) {
    if (!ticks.receive(stop) || stop.stop_requested()) return;
    publish();
  }
}

void ConnectAgentPanel::render() {
  hostPicker_->refresh();
  const AgentHost host = model_.host();
  const std::string name = displayName(host);
  const auto installed = model_.isInstalled();
  const bool connected = model_.isConnected();
  const bool working = model_.working();
  const bool notInstalled = installed.has_value() && !*installed;

  description_->setText(panelText(hostDescription(host)));
  stepOneTitle_->setText(panelText(localized("Connect ") + name));
  missing_->setVisible(notInstalled);
  missingText_->setText(panelText(name + localized(" isn't installed yet.")));
  install_->setVisible(notInstalled);
  install_->setText(panelText(localized("Install ") + name + "…"));
  recheck_->setVisible(notInstalled);
  connected_->setVisible(!notInstalled && connected);
  connect_->setVisible(!notInstalled);
  connect_->setText(panelText(connected ? localized("Reconnect") : working ? localized("Connecting…") : localized("Connect")));
  connect_->setEnabled(connected ? !working : !working && installed.has_value());
  progress_->setVisible(!notInstalled && !connected && working);
  restart_->setVisible(model_.needsRestart());
  failure_->setVisible(model_.failure().has_value());
  failure_->setText(panelText(model_.failure().value_or("")));

  const bool manual = !connected && installed == true;
  manual_->setVisible(manual);
  if (manual) {
    const auto setup = ConnectAgentModel::manualSetup(host, model_.cliPath().has_value(),
                                                      context_.services->agentSurfaceDoctorInputs().home);
    manualCaption_->setText(panelText(setup.caption));
    manualText_->setText(panelText(setup.snippet));
    reveal_->setVisible(setup.file.has_value());
    if (auto* copy = manual_->findChild<QToolButton*>(controlName("copy-command", place_)))
      copy->setAccessibleName(panelText(localized("Copy: ") + setup.caption));
  }

  const std::string messageCaption = host == AgentHost::claudeDesktop
                                         ? localized("Start a new chat in Claude, paste this and press Return:")
                                         : localized("Open ") + name + localized(", paste this and press Return:");
  messageCaption_->setText(panelText(messageCaption));
  if (auto* copy = findChild<QToolButton*>(controlName("copy-message", place_)))
    copy->setAccessibleName(panelText(localized("Copy: ") + messageCaption));
  const bool terminal = host != AgentHost::claudeDesktop && model_.cliPath().has_value();
  const bool app = !terminal && model_.appPath().has_value();
  startTerminal_->setVisible(terminal);
  startTerminal_->setEnabled(connected);
  openApp_->setVisible(app);
  openApp_->setEnabled(connected);
  openApp_->setText(panelText(host == AgentHost::claudeDesktop ? localized("Open Claude") : localized("Open Codex")));
  if (const auto& live = model_.liveHost()) {
    liveIcon_->setPixmap(Theme::tintedSymbol("dot.radiowaves.left.and.right", Theme::toneColor(Theme::Tone::positive), 14));
    liveText_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::positive))));
    liveText_->setText(panelText(*live + localized(" is connected")));
    live_->setVisible(true);
  } else if (connected) {
    liveIcon_->setPixmap(Theme::tintedSymbol("hourglass", Theme::secondaryText(), 14));
    liveText_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    liveText_->setText(panelText(localized("Waiting for ") + name + "…"));
    live_->setVisible(true);
  } else {
    live_->setVisible(false);
  }
  if (rendered_) rendered_();
}

}  // namespace tw
