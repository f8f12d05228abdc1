#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelManager.hpp"

#include <QCoreApplication>
#include <QThread>

#include <vector>

#include "TWExecution/AgentSessionRegistry.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelController.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

namespace tw {

TerminalPanelManager::TerminalPanelManager(Inputs inputs) : TerminalPanels(std::move(inputs)) {}

TerminalPanelManager::~TerminalPanelManager() {
  alive_.reset();
  // The container may let go of its panels on a worker thread: windows and their timers must
  // still end on the GUI thread.
  const bool onGuiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
  for (auto& [key, controller] : controllers_) {
    if (!controller) continue;
    if (onGuiThread) {
      delete controller.data();
    } else {
      controller->deleteLater();
    }
  }
  controllers_.clear();
}

std::shared_ptr<TerminalPanelManager> TerminalPanelManager::install(const AppServices& services,
                                                                   UserDefaults* defaults) {
  Inputs inputs = inputsOf(services);
  inputs.defaults = defaults;
  auto manager = std::make_shared<TerminalPanelManager>(std::move(inputs));
  TerminalPanels::install(services, manager);
  return manager;
}

TerminalPanelManager* TerminalPanelManager::of(const AppServices& services) {
  return dynamic_cast<TerminalPanelManager*>(TerminalPanels::of(services).get());
}

TerminalPanelController* TerminalPanelManager::controller(const std::string& key) const {
  auto it = controllers_.find(key);
  return it == controllers_.end() ? nullptr : it->second.data();
}

TerminalSessionModel& TerminalPanelManager::openSession(AgentKind kind, const std::string& appID,
                                                        const std::string& displayName,
                                                        const std::filesystem::path& cwd,
                                                        const std::optional<std::string>& pkg, bool isPortfolio) {
  const std::string key = panelKey(kind, appID);
  if (TerminalPanelController* open = controller(key)) {
    open->model().attach();
    open->present();
    return open->model();
  }
  auto model = std::make_unique<TerminalSessionModel>(
      TerminalSessionModel::Identity{kind, appID, displayName, cwd.string(), pkg, isPortfolio}, registry(kind),
      inputs().toasts, preferredEngine());
  if (auto saved = takeSavedDraft(key)) {
    model->setDraft(std::move(saved->text));
    model->setAttachments(std::move(saved->attachments));
  }
  TerminalPanelView::Extras extras;
  extras.dataRoot = inputs().dataRoot;
  auto* panel = new TerminalPanelController(std::move(model), inputs().defaults, std::move(extras));
  controllers_[key] = panel;
  panel->onClosed = [alive = std::weak_ptr<int>(alive_), this, key, closed = QPointer<TerminalPanelController>(panel)] {
    if (alive.expired() || !closed) return;
    panelClosed(key, closed);
  };
  panel->present();
  return panel->model();
}

void TerminalPanelManager::panelClosed(const std::string& key, const QPointer<TerminalPanelController>& closed) {
  auto it = controllers_.find(key);
  // Removed already by a close of the manager's own, or replaced by a newer panel.
  if (it == controllers_.end() || it->second != closed) return;
  controllers_.erase(it);
  keepDraftOf(key, closed->model());
  closed->deleteLater();
}

void TerminalPanelManager::keepDraftOf(const std::string& key, const TerminalSessionModel& model) {
  Draft draft{model.draft(), model.attachments()};
  if (!draft.empty()) setSavedDraft(key, std::move(draft));
}

void TerminalPanelManager::removePanel(const std::string& key, bool keepDraft) {
  auto it = controllers_.find(key);
  if (it == controllers_.end()) return;
  QPointer<TerminalPanelController> panel = it->second;
  controllers_.erase(it);
  if (!panel) return;
  if (keepDraft) keepDraftOf(key, panel->model());
  panel->close();
  panel->deleteLater();
}

void TerminalPanelManager::showPanel(const Request& request) {
  openSession(request.kind, request.appID, request.displayName, request.cwd, request.pkg, request.isPortfolio);
}

void TerminalPanelManager::showPanelAndInject(const Request& request, const std::string& prompt) {
  openSession(request.kind, request.appID, request.displayName, request.cwd, request.pkg, request.isPortfolio)
      .confirmInject(prompt);
}

std::optional<std::string> TerminalPanelManager::openDraft(const std::string& key) const {
  if (TerminalPanelController* open = controller(key)) return open->model().draft();
  return std::nullopt;
}

void TerminalPanelManager::setOpenDraft(const std::string& key, const std::string& text) {
  if (TerminalPanelController* open = controller(key)) open->model().setDraft(text);
}

void TerminalPanelManager::closePanel(AgentKind kind, const std::string& appID) {
  removePanel(panelKey(kind, appID), true);
}

void TerminalPanelManager::closeAllPanels() {
  std::vector<std::string> keys;
  for (const auto& [key, panel] : controllers_) keys.push_back(key);
  for (const auto& key : keys) removePanel(key, true);
}

void TerminalPanelManager::discardPanel(const std::string& key) { removePanel(key, false); }

void TerminalPanelManager::closeSession(AgentKind kind, const std::string& appID) {
  // Ending a process waits for it to go: never on the GUI thread.
  auto sessions = registry(kind);
  if (!sessions) return;
  OffGuiRunner::shared().post([sessions, appID](std::stop_token) { sessions->close(appID); });
}

}  // namespace tw
