#include "TWExecution/AgentSession.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

std::string toString(AgentKind kind) { return kind == AgentKind::claude ? "claude" : "codex"; }

std::optional<AgentKind> agentKindFromString(std::string_view text) {
  if (text == "claude") return AgentKind::claude;
  if (text == "codex") return AgentKind::codex;
  return std::nullopt;
}

std::string displayName(AgentKind kind) { return kind == AgentKind::claude ? "Claude Code" : "Codex"; }

std::string installDocsURL(AgentKind kind) {
  return kind == AgentKind::claude ? "https://docs.anthropic.com/en/docs/claude-code/setup"
                                   : "https://developers.openai.com/codex/cli";
}

std::string binaryNotFoundHint(AgentKind kind) {
  if (kind == AgentKind::codex)
    return TW_L("Codex isn't installed. Install it with `npm install -g @openai/codex` (or `brew install codex`), "
                "then press Retry.",
                "");
  return TW_L("Claude Code isn't installed. Install it with `curl -fsSL https://claude.ai/install.sh | bash` "
              "(docs: https://docs.anthropic.com/en/docs/claude-code/setup), then press Retry.",
              "");
}

}  // namespace tw
