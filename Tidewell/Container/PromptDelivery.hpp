#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TWCore/TWConfig.hpp"
#include "Tidewell/Container/PendingServices.hpp"

namespace tw {

// Puts prompts into the embedded agent sessions for the hand-off and batch reply services: typed
// into a terminal session, sent to a structured one, or staged as a draft in the app's agent
// panel. Holds only the function objects it is given; safe to call from any thread.
class PromptDelivery {
 public:
  struct Inject {
    pending::AgentKind kind = pending::AgentKind::claude;
    std::string appID;
    std::string displayName;
    std::filesystem::path cwd;
    std::optional<std::string> pkg;
    std::string text;
    bool openPanel = false;
    std::optional<std::string> model;
    bool isPortfolio = false;
    bool submit = true;
    std::optional<double> settle;
    std::vector<std::string> imagePaths;
  };
  struct InjectResult {
    std::vector<std::string> evicted;  // sessions that were there before and are gone, ascending
    bool operator==(const InjectResult&) const = default;
  };

  // One agent's session registry.
  struct Sessions {
    std::function<std::vector<pending::AgentSessionStatus>()> statuses;
    // Throws AgentSessionError or another error.
    std::function<pending::AgentSessionStatus(const std::string& appID, const std::filesystem::path& cwd,
                                              const std::optional<std::string>& model)>
        ensureSession;
    // Types the bytes and presses Enter; a count of 0 or less: no live session took them.
    std::function<std::int64_t(const std::string& appID, const std::string& bytes, std::optional<double> settle)>
        inject;
    std::function<std::int64_t(const std::string& appID, const std::string& bytes)> write;
    std::function<bool(const std::string& appID, const std::string& text, const std::vector<std::string>& images)>
        sendUserMessage;
  };

  // The window's agent panels, keyed "claude:<app>" / "codex:<app>".
  struct Panels {
    // The open panel's draft; none when the panel is not open.
    std::function<std::optional<std::string>(const std::string& key)> draft;
    std::function<void(const std::string& key, const std::string& text)> setDraft;
    // Opens the app's panel (reusing an open one, restoring a saved draft).
    std::function<void(const Inject& request)> openSession;
    std::function<std::string(const std::string& key)> savedDraft;
    std::function<void(const std::string& key, const std::string& text)> setSavedDraft;
  };

  PromptDelivery(Sessions claude, Sessions codex, Panels panels);

  // Throws AgentError (tool_missing, upstream_failed, bad_input) or the registry's own error.
  InjectResult inject(const Inject& request) const;
  // Batch replies: typed and submitted into the configured coding agent's session. Throws
  // TWError ioFailed when no live session took the prompt, or the registry's own error.
  void injectBatchPrompt(const std::string& appID, const std::filesystem::path& folder, const std::string& prompt,
                         const std::optional<TWConfig>& config) const;

  // "codex" exactly selects Codex; anything else, and no configuration, Claude.
  static pending::AgentKind preferredAgent(const std::optional<TWConfig>& config);
  static std::string agentWord(pending::AgentKind kind);
  static std::string panelKey(pending::AgentKind kind, const std::string& appID);
  // The current draft, or the text after it separated by a blank line; an empty or equal
  // draft becomes the text.
  static std::string mergeDraft(const std::string& current, const std::string& text);

 private:
  const Sessions& sessionsOf(pending::AgentKind kind) const;

  Sessions claude_;
  Sessions codex_;
  Panels panels_;
};

}  // namespace tw
