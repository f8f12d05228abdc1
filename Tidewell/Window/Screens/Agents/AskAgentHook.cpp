#include "Tidewell/Window/Screens/Agents/AskAgentHook.hpp"

#include <QPushButton>

#include "TWCore/Localization.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AskAgentPanel.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/SheetGuard.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Agents/AgentLaunch.hpp"
#include "Tidewell/Window/Screens/Agents/AskAgentModel.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

struct Found {
  AskAgentModel::Detection detection;
  std::optional<TWConfig> config;
};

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

Found detect(const std::shared_ptr<AppServices>& services) {
  Found found;
  found.config = services->config();
  const auto inputs = doctorInputs(services->agentSurfaceDoctorInputs());
  auto& detection = found.detection;
  detection.host = AskAgentModel::preferredHost(AskAgentModel::connectedHosts(inputs), found.config);
  if (!detection.host) return found;
  if (*detection.host != AgentHost::claudeDesktop && services->toolLocator) {
    const auto tool = *detection.host == AgentHost::codex ? Tool::codex : Tool::claude;
    if (auto path = services->toolLocator->locate(tool)) detection.cli = fs::path(*path);
  }
  detection.desktopApp = AskAgentModel::desktopEntry(*detection.host, AskAgentModel::xdgDataDirs());
  return found;
}

void fill(AskAgentPanel& panel, const Found& found, const std::shared_ptr<AppServices>& services,
          const std::weak_ptr<NavigationModel>& navigation, const std::weak_ptr<ToastCenter>& toasts) {
  const auto& detection = found.detection;
  const std::string task = SetupTasks::rawValue(panel.task());
  if (!detection.host) {
    panel.setHint(AskAgentPanel::genericHint());
    panel.setAgentButton(nullptr);
    auto* connect = new QPushButton(QString::fromStdString(localized("Connect Your Agent…")));
    connect->setObjectName(QString::fromStdString(AXID::askAgentConnect(panel.place(), task)));
    QPointer<AskAgentPanel> guarded(&panel);
    QObject::connect(connect, &QPushButton::clicked, connect, [guarded, navigation] {
      if (guarded) guarded->leave();
      SheetGuard::runWhenNoSheet([navigation] {
        if (auto model = navigation.lock()) model->setConnectAgentRequested(true);
      });
    });
    panel.setNotice(new InlineNotice("powerplug", Theme::Tone::caution,
                                     localized("No AI agent is connected to Tidewell yet."),
                                     localized("Connect Claude Code, Claude or Codex once — then paste this message there."),
                                     connect));
    return;
  }
  panel.setNotice(nullptr);
  const std::string name = displayName(*detection.host);
  panel.setHint(AskAgentPanel::hintFor(name));
  if (detection.cli) {
    auto* start = new QPushButton(QString::fromStdString(localized("Start in Terminal")));
    start->setObjectName(QString::fromStdString(AXID::askAgentTerminal(panel.place(), task)));
    start->setToolTip(QString::fromStdString(localized("Opens Terminal with ") + name +
                                             localized(" and this message — press Return to start.")));
    QPointer<AskAgentPanel> guarded(&panel);
    QObject::connect(start, &QPushButton::clicked, start, [guarded, detection, found, services, toasts, name] {
      if (!guarded) return;
      std::optional<fs::path> folder;
      const auto scope = SetupTasks::scope(guarded->task());
      if (guarded->app() && scope != SetupTasks::Scope::account) folder = fs::path(guarded->app()->path);
      const fs::path home = services->agentSurfaceDoctorInputs().home;
      const auto command = AskAgentModel::terminalCommand(AskAgentModel::workingFolder(folder, found.config, home),
                                                          *detection.cli, guarded->message());
      startAgentInTerminal(services, toasts, command, localized("Start ") + name);
    });
    panel.setAgentButton(start);
  } else if (detection.desktopApp) {
    auto* open = new QPushButton(QString::fromStdString(
        *detection.host == AgentHost::codex ? localized("Open Codex") : localized("Open Claude")));
    open->setObjectName(QString::fromStdString(AXID::askAgentOpenApp(panel.place(), task)));
    open->setToolTip(QString::fromStdString(localized("Copies the message and opens the app — paste it into a new chat.")));
    QPointer<AskAgentPanel> guarded(&panel);
    QObject::connect(open, &QPushButton::clicked, open, [guarded, entry = *detection.desktopApp, toasts] {
      if (!guarded) return;
      guarded->copyMessage();
      openAgentDesktopApp(entry, toasts);
    });
    panel.setAgentButton(open);
  } else {
    panel.setAgentButton(nullptr);
  }
}

}  // namespace

void installAskAgentHook(std::weak_ptr<AppServices> services, std::weak_ptr<NavigationModel> navigation,
                         std::weak_ptr<ToastCenter> toasts) {
  AskAgentPanel::installHook([services, navigation, toasts](AskAgentPanel& panel) {
    auto container = services.lock();
    if (!container) return;
    // The previous findings stay on the panel until the new ones arrive.
    OffGuiRunner::shared().run<Found>(
        &panel, "ask-agent-detect", [container](std::stop_token) { return detect(container); },
        [panel = QPointer<AskAgentPanel>(&panel), container, navigation, toasts](Found found) {
          if (panel) fill(*panel, found, container, navigation, toasts);
        });
  });
}

}  // namespace tw
