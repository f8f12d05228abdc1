// ui_navigate: every argument is checked first; then the window is moved, or, without a window,
// the agent is told so.
#include <algorithm>

#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings::detail {

namespace {

const std::vector<std::string>& routeWords() {
  static const std::vector<std::string> words{"portfolio", "queue", "agents", "guide", "settings", "doctor", "app"};
  return words;
}

const std::vector<std::string>& tabWords() {
  static const std::vector<std::string> words{"metadata", "assets", "deploy", "questionnaires", "storeState",
                                              "run",      "git",    "files",  "overview"};
  return words;
}

const std::vector<std::string>& deployLaneIds() {
  static const std::vector<std::string> ids{
      "metadata_only",     "internal",       "beta",          "production",
      "ios_metadata_only", "ios_testflight", "ios_app_store", "ios_promote_to_production"};
  return ids;
}

const std::vector<std::string>& settingsAnchors() {
  static const std::vector<std::string> anchors{"roots",        "coding-agent",  "flutter",
                                                "credentials",  "signing",       "competitors",
                                                "github-pages", "notifications", "agent"};
  return anchors;
}

bool contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string sortedList(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ", ";
    text += words[i];
  }
  return text;
}

}  // namespace

Handler uiNavigateHandler(AppServices& services, AppResolver resolver) {
  return [container = ContainerRef(services.weak_from_this()), resolver](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string route = args.requireString("route");
    if (!contains(routeWords(), route))
      throw AgentError::badInput("portfolio, queue, agents, guide, settings, doctor or app", "route");
    platformArgument(args, false);
    const std::optional<std::string> appId = args.string("appId");
    if (route == "app") {
      if (!appId || appId->empty()) throw AgentError::badInput("required for route app", "appId");
      resolver.resolve(*appId);
    }
    const std::optional<std::string> tab = args.string("tab");
    if (tab && !contains(tabWords(), *tab)) throw AgentError::badInput("unknown tab " + *tab, "tab");
    const std::optional<std::string> lane = args.string("deployLane");
    if (lane && !contains(deployLaneIds(), *lane)) {
      throw AgentError::preconditionFailed("unknown lane " + *lane + "; known: " + sortedList(deployLaneIds()),
                                           "unknown_lane");
    }
    const std::optional<std::string> sheet = args.string("sheet");
    if (sheet && *sheet != "ship_ios" && *sheet != "sync_asc" && *sheet != "shared_upload_key")
      throw AgentError::badInput("ship_ios, sync_asc or shared_upload_key", "sheet");
    const std::optional<std::string> section = args.string("section");
    if (section && !contains(settingsAnchors(), *section))
      throw AgentError::badInput(sortedList(settingsAnchors()), "section");
    if (sheet == "shared_upload_key" && route != "settings")
      throw AgentError::badInput("shared_upload_key goes with route settings", "sheet");
    const std::optional<std::string> panel = args.string("openPanel");
    if (panel && *panel != "claude" && *panel != "codex") throw AgentError::badInput("claude or codex", "openPanel");

    // Headless there is no sheet to wait for and no window to move; driving the window's
    // navigation belongs to the window, which is not part of the application yet.
    if (lock(container)->navigation().expired())
      throw AgentError::preconditionFailed("the Tidewell window is not available yet", "no_window");
    throw ServiceUnavailable("Window navigation");
  };
}

}  // namespace tw::AgentBindings::detail
