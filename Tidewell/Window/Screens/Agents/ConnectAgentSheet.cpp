#include "Tidewell/Window/Screens/Agents/ConnectAgentSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/BundledSkills.hpp"
#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Onboarding/AgentHostLive.hpp"
#include "TWDomain/Onboarding/AgentSurfaceDoctor.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Agents/AskAgentModel.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

QString sheetText(const std::string& value) { return QString::fromStdString(value); }

AgentSurfaceDoctor::Inputs sheetInputs(const AppServices::AgentSurfaceInputs& inputs) {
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

constexpr AgentHost allHosts[] = {AgentHost::claudeCode, AgentHost::claudeDesktop, AgentHost::codex};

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
  const auto inputs = sheetInputs(services.agentSurfaceDoctorInputs());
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
  const auto inputs = sheetInputs(services.agentSurfaceDoctorInputs());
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

}  // namespace

ConnectAgentSheet::ConnectAgentSheet(WindowContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), model_(ConnectAgentModel::initialHost(context_.services->config())) {
  setObjectName(QStringLiteral("connect-agent-sheet"));
  setWindowTitle(sheetText(localized("Connect Your Agent")));
  setModal(true);
  setMinimumWidth(520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);
  auto* title = new PlainLabel(sheetText(localized("Connect your AI agent to Tidewell")), this);
  title->setFont(Theme::sectionTitleFont());
  layout->addWidget(title);
  std::vector<PickerOption> options;
  for (AgentHost host : allHosts) options.push_back({sheetText(displayName(host)), static_cast<int>(host)});
  hostPicker_ = new SegmentedPicker(
      sheetText(localized("Agent")),
      Binding<QVariant>{[this] { return QVariant(static_cast<int>(model_.host())); },
                        [this](const QVariant& value) {
                          model_.setHost(static_cast<AgentHost>(value.toInt()));
                          render();
                        }},
      options, this);
  hostPicker_->setObjectName(QStringLiteral("connect-agent-host"));
  layout->addWidget(hostPicker_);
  status_ = new PlainLabel(this);
  status_->setObjectName(QStringLiteral("connect-agent-status"));
  layout->addWidget(status_);
  connect_ = new QPushButton(this);
  connect_->setObjectName(QStringLiteral("connect-agent-connect"));
  Theme::styleButton(connect_, Theme::ButtonKind::primary);
  QObject::connect(connect_, &QPushButton::clicked, this, [this] { connectHost(); });
  layout->addWidget(connect_, 0, Qt::AlignLeft);
  installRow_ = new QWidget(this);
  installRow_->setObjectName(QStringLiteral("connect-agent-install-row"));
  {
    auto* column = new QVBoxLayout(installRow_);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    installText_ = new PlainLabel(installRow_);
    installText_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::caution))));
    row->addWidget(installText_, 1);
    installPage_ = new QPushButton(installRow_);
    installPage_->setObjectName(QStringLiteral("connect-agent-install-setup"));
    Theme::styleButton(installPage_, Theme::ButtonKind::primary);
    QObject::connect(installPage_, &QPushButton::clicked, this, [this] {
      if (const auto page = ConnectAgentModel::installer(model_.host()).page) openWebPageInBackground(*page);
    });
    row->addWidget(installPage_);
    auto* again = new QPushButton(sheetText(localized("Check Again")), installRow_);
    again->setObjectName(QStringLiteral("connect-agent-check-again"));
    QObject::connect(again, &QPushButton::clicked, this, [this] { refresh(); });
    row->addWidget(again);
    column->addLayout(row);
    installCommand_ = new QVBoxLayout();
    column->addLayout(installCommand_);
  }
  layout->addWidget(installRow_);
  failure_ = new PlainLabel(this);
  failure_->setObjectName(QStringLiteral("connect-agent-failure"));
  failure_->setWordWrap(true);
  failure_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
  layout->addWidget(failure_);
  restart_ = new PlainLabel(sheetText(localized("Quit and reopen Claude so that it sees tw.")), this);
  restart_->setObjectName(QStringLiteral("connect-agent-restart"));
  layout->addWidget(restart_);
  manualCaption_ = new PlainLabel(this);
  manualCaption_->setObjectName(QStringLiteral("connect-agent-manual-caption"));
  layout->addWidget(manualCaption_);
  manualHolder_ = new QVBoxLayout();
  layout->addLayout(manualHolder_);
  auto* done = new QPushButton(sheetText(localized("Done")), this);
  done->setObjectName(QStringLiteral("connect-agent-done"));
  QObject::connect(done, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(done, 0, Qt::AlignRight);
  render();
  refresh();
  auto* watch = new QTimer(this);
  QObject::connect(watch, &QTimer::timeout, this, [this] {
    if (isVisible()) watchLiveHost();
  });
  watch->start(2000);
  watchLiveHost();
}

void ConnectAgentSheet::watchLiveHost() {
  auto services = context_.services;
  OffGuiRunner::shared().run<std::optional<std::string>>(
      this, "live-host",
      [services](std::stop_token) -> std::optional<std::string> {
        const auto log = services->agentActivity();
        return log ? AgentHostLive::detectLive(log->snapshot(0)) : std::nullopt;
      },
      [this](std::optional<std::string> live) {
        if (model_.setLiveHost(std::move(live))) refresh();
        render();
      });
}

void ConnectAgentSheet::refresh() {
  auto services = context_.services;
  OffGuiRunner::shared().run<ConnectAgentModel::Found>(
      this, "detect", [services](std::stop_token) { return detectHosts(*services); },
      [this](ConnectAgentModel::Found found) {
        model_.setFound(std::move(found));
        render();
      });
}

void ConnectAgentSheet::connectHost() {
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

void ConnectAgentSheet::render() {
  hostPicker_->refresh();
  const std::string name = displayName(model_.host());
  const auto installed = model_.isInstalled();
  if (!installed) {
    status_->setText(sheetText(localized("Checking…")));
  } else if (model_.isConnected()) {
    status_->setText(sheetText(name + localized(" is connected to Tidewell.")));
  } else if (*installed) {
    status_->setText(sheetText(name + localized(" is installed but not connected yet.")));
  } else {
    status_->setText(sheetText(name + localized(" is not installed on this computer.")));
  }
  connect_->setText(sheetText(model_.working() ? localized("Connecting…")
                                          : (model_.isConnected() ? localized("Connect Again") : localized("Connect ") + name)));
  connect_->setEnabled(!model_.working() && installed.has_value());
  const auto installer = ConnectAgentModel::installer(model_.host());
  installRow_->setVisible(installed.has_value() && !*installed);
  installText_->setText(sheetText(name + localized(" isn't installed yet.")));
  installPage_->setVisible(installer.page.has_value());
  installPage_->setText(sheetText(localized("Install ") + name + "…"));
  if (!installBuilt_ || installShown_ != model_.host()) {
    installBuilt_ = true;
    installShown_ = model_.host();
    while (auto* item = installCommand_->takeAt(0)) {
      if (auto* widget = item->widget()) widget->deleteLater();
      delete item;
    }
    if (installer.command) {
      auto toasts = context_.toasts;
      installCommand_->addWidget(new CommandBox(*installer.command, QStringLiteral("connect-agent-install-"),
                                                [toasts](const std::string& message) {
                                                  if (toasts) toasts->show(ToastTone::warn, localized("Could not open a terminal"), message);
                                                },
                                                this));
    }
  }
  failure_->setVisible(model_.failure().has_value());
  failure_->setText(sheetText(model_.failure().value_or("")));
  restart_->setVisible(model_.needsRestart());
  const auto manual = ConnectAgentModel::manualSetup(model_.host(), model_.cliPath().has_value(),
                                                     context_.services->agentSurfaceDoctorInputs().home);
  manualCaption_->setText(sheetText(manual.caption));
  if (manual.snippet != manualShown_) {
    manualShown_ = manual.snippet;
    while (auto* item = manualHolder_->takeAt(0)) {
      if (auto* widget = item->widget()) widget->deleteLater();
      delete item;
    }
    auto toasts = context_.toasts;
    manualHolder_->addWidget(new CommandBox(manual.snippet, QStringLiteral("connect-agent-manual-"),
                                            [toasts](const std::string& message) {
                                              if (toasts) toasts->show(ToastTone::warn, localized("Could not open a terminal"), message);
                                            },
                                            this));
  }
}

void presentConnectAgentOnRequest(WindowContext context, QWidget* window) {
  auto navigation = context.navigation;
  if (!navigation) return;
  QPointer<QWidget> owner(window);
  // The observer holds nothing that owns the navigation model, and leaves with the window.
  const auto token = navigation->addObserver([context, owner](NavigationModel::Field field) {
    if (field != NavigationModel::Field::connectAgentRequested || !owner) return;
    auto& model = *context.navigation;
    if (!model.connectAgentRequested()) return;
    model.setConnectAgentRequested(false);
    auto* sheet = new ConnectAgentSheet(context, owner);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
  });
  QObject::connect(window, &QObject::destroyed, [weak = std::weak_ptr<NavigationModel>(navigation), token] {
    if (auto model = weak.lock()) model->removeObserver(token);
  });
}

}  // namespace tw
