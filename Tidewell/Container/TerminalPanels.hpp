#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/AgentSession.hpp"
#include "TWExecution/AgentSessionRegistry.hpp"

namespace tw {

class AppServices;
class MainQueue;
class ToastPresenter;
class UserDefaults;

// The agent panels as the container sees them: one panel per agent kind and app, and the
// composer drafts of closed panels, kept in memory until the same panel opens again. Headless
// there are no windows: opening and closing do nothing, drafts still wait. The window installs
// its own manager, which shows the panels. Main queue only, but for `of`.
class TerminalPanels {
 public:
  struct Request {
    AgentKind kind = AgentKind::claude;
    std::string appID;
    std::string displayName;
    std::filesystem::path cwd;
    std::optional<std::string> pkg;
    bool isPortfolio = false;
  };
  struct Draft {
    std::string text;
    std::vector<std::string> attachments;
    bool empty() const { return text.empty() && attachments.empty(); }
    bool operator==(const Draft&) const = default;
  };
  // What panels are built from.
  struct Inputs {
    std::shared_ptr<AgentSessionRegistry> claudeRegistry;
    std::shared_ptr<AgentSessionRegistry> codexRegistry;
    std::shared_ptr<ToastPresenter> toasts;
    std::shared_ptr<MainQueue> main;
    AgentEngine preferredEngine = AgentEngine::structured;
    std::filesystem::path dataRoot;  // where a sign-in script is written
    UserDefaults* defaults = nullptr;  // where the window keeps each panel's frame
  };

  explicit TerminalPanels(Inputs inputs) : inputs_(std::move(inputs)) {}
  virtual ~TerminalPanels() = default;
  TerminalPanels(const TerminalPanels&) = delete;
  TerminalPanels& operator=(const TerminalPanels&) = delete;

  // The container's panels: those the window installed, else headless ones made on first use.
  // Any thread may ask; the panels themselves belong to the main queue.
  static std::shared_ptr<TerminalPanels> of(const AppServices& services);
  static void install(const AppServices& services, std::shared_ptr<TerminalPanels> panels);
  // The container goes: so do its panels.
  static void forget(const AppServices& services);
  // What the container's panels are built from.
  static Inputs inputsOf(const AppServices& services);

  // "terminal" selects the terminal engine; any other value, or none, the structured one.
  static AgentEngine engineFromDefault(const std::optional<std::string>& value) {
    return value == "terminal" ? AgentEngine::terminal : AgentEngine::structured;
  }
  static std::string kindWord(AgentKind kind) { return kind == AgentKind::codex ? "codex" : "claude"; }
  // "claude:<app id>" or "codex:<app id>".
  static std::string panelKey(AgentKind kind, const std::string& appID) { return kindWord(kind) + ":" + appID; }

  const Inputs& inputs() const { return inputs_; }
  AgentEngine preferredEngine() const { return inputs_.preferredEngine; }
  const std::shared_ptr<AgentSessionRegistry>& registry(AgentKind kind) const {
    return kind == AgentKind::codex ? inputs_.codexRegistry : inputs_.claudeRegistry;
  }

  // Shows the panel of the request's kind and app, reusing an open one.
  virtual void showPanel(const Request&) {}
  // Shows the panel, then types the prompt into its session, starting the session when needed;
  // the panel reports its own failures. Headless there is no panel to do it.
  virtual void showPanelAndInject(const Request&, const std::string&) {}
  // The composer text of the open panel under the key; none when no panel is open there.
  virtual std::optional<std::string> openDraft(const std::string&) const { return std::nullopt; }
  virtual void setOpenDraft(const std::string&, const std::string&) {}
  // Closes the panel, keeping a non-empty draft; the session keeps running.
  virtual void closePanel(AgentKind, const std::string&) {}
  virtual void closeAllPanels() {}
  // Closes both panels of the app without keeping their drafts, drops its saved drafts and
  // ends its sessions in both registries.
  void forgetApp(const std::string& appID) {
    for (AgentKind kind : allAgentKinds) {
      const std::string key = panelKey(kind, appID);
      discardPanel(key);
      savedDrafts_.erase(key);
      closeSession(kind, appID);
    }
  }

  std::optional<Draft> savedDraft(const std::string& key) const {
    auto it = savedDrafts_.find(key);
    if (it == savedDrafts_.end()) return std::nullopt;
    return it->second;
  }
  void setSavedDraft(const std::string& key, Draft draft) { savedDrafts_[key] = std::move(draft); }
  std::optional<Draft> takeSavedDraft(const std::string& key) {
    auto node = savedDrafts_.extract(key);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
  }

 protected:
  // Closes the open panel under the key without keeping its draft.
  virtual void discardPanel(const std::string&) {}
  // Ends the app's session of the kind; headless at once, the window off its GUI thread.
  virtual void closeSession(AgentKind kind, const std::string& appID) {
    if (const auto& sessions = registry(kind)) sessions->close(appID);
  }

 private:
  Inputs inputs_;
  std::map<std::string, Draft> savedDrafts_;
};

}  // namespace tw
