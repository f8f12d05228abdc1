#pragma once
#include <QPointer>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Container/TerminalPanels.hpp"

namespace tw {

class AppServices;
class TerminalPanelController;
class TerminalSessionModel;
class UserDefaults;

// The window's agent panels: one panel window per agent kind and app, each with its own session
// model. Opening an open panel brings it to the front; closing keeps a non-empty composer draft
// for the next opening; forgetting an app closes its panels and ends its sessions. GUI thread only.
class TerminalPanelManager final : public TerminalPanels {
 public:
  explicit TerminalPanelManager(Inputs inputs);
  ~TerminalPanelManager() override;

  // Makes the window's panels the container's.
  static std::shared_ptr<TerminalPanelManager> install(const AppServices& services, UserDefaults* defaults);
  // The container's panels when they are the window's; none headless.
  static TerminalPanelManager* of(const AppServices& services);

  // Shows the panel of this kind and app and returns its model. An open panel keeps its own
  // name, folder and package; only a new panel takes them.
  TerminalSessionModel& openSession(AgentKind kind, const std::string& appID, const std::string& displayName,
                                    const std::filesystem::path& cwd, const std::optional<std::string>& pkg,
                                    bool isPortfolio);
  TerminalPanelController* controller(const std::string& key) const;
  std::size_t openCount() const { return controllers_.size(); }

  void showPanel(const Request& request) override;
  void showPanelAndInject(const Request& request, const std::string& prompt) override;
  std::optional<std::string> openDraft(const std::string& key) const override;
  void setOpenDraft(const std::string& key, const std::string& text) override;
  void closePanel(AgentKind kind, const std::string& appID) override;
  void closeAllPanels() override;

 protected:
  void discardPanel(const std::string& key) override;
  void closeSession(AgentKind kind, const std::string& appID) override;

 private:
  // The window closed by itself (its close button): forget it, keeping a non-empty draft.
  void panelClosed(const std::string& key, const QPointer<TerminalPanelController>& closed);
  // Removes the panel and closes its window; `keepDraft` saves a non-empty draft first.
  void removePanel(const std::string& key, bool keepDraft);
  void keepDraftOf(const std::string& key, const TerminalSessionModel& model);

  std::map<std::string, QPointer<TerminalPanelController>> controllers_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // the close callbacks hold it weakly
};

}  // namespace tw
