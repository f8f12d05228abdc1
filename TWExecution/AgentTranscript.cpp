#include "TWExecution/AgentTranscript.hpp"

#include <array>

namespace tw {

namespace {

template <class Enum, std::size_t N>
std::optional<Enum> enumFromRaw(std::string_view text, const std::array<std::string_view, N>& names) {
  for (std::size_t index = 0; index < N; ++index)
    if (names[index] == text) return static_cast<Enum>(index);
  return std::nullopt;
}

constexpr std::array<std::string_view, 2> engineNames = {"structured", "terminal"};
constexpr std::array<std::string_view, 3> todoStateNames = {"pending", "inProgress", "completed"};
constexpr std::array<std::string_view, 12> toolCategoryNames = {"command", "read", "edit",     "write",
                                                                 "search",  "web",  "mcp",      "task",
                                                                 "todo",    "question", "plan", "other"};
constexpr std::array<std::string_view, 6> toolStatusNames = {"pending",   "running", "awaitingApproval",
                                                             "completed", "failed",  "declined"};
constexpr std::array<std::string_view, 3> noticeLevelNames = {"info", "warning", "error"};
constexpr std::array<std::string_view, 3> originNames = {"human", "injected", "cli"};
constexpr std::array<std::string_view, 2> deliveryNames = {"queued", "sent"};
constexpr std::array<std::string_view, 4> phaseNames = {"connecting", "idle", "working", "ended"};

std::string quotedLines(const std::string& text) {
  std::string quoted = "> ";
  for (char c : text) {
    quoted += c;
    if (c == '\n') quoted += "> ";
  }
  return quoted;
}

}  // namespace

std::string toString(AgentEngine engine) { return std::string(engineNames[static_cast<std::size_t>(engine)]); }
std::optional<AgentEngine> agentEngineFromString(std::string_view text) {
  return enumFromRaw<AgentEngine>(text, engineNames);
}
std::string toString(AgentTodo::State state) { return std::string(todoStateNames[static_cast<std::size_t>(state)]); }
std::optional<AgentTodo::State> todoStateFromString(std::string_view text) {
  return enumFromRaw<AgentTodo::State>(text, todoStateNames);
}
std::string toString(AgentToolCall::Category category) {
  return std::string(toolCategoryNames[static_cast<std::size_t>(category)]);
}
std::optional<AgentToolCall::Category> toolCategoryFromString(std::string_view text) {
  return enumFromRaw<AgentToolCall::Category>(text, toolCategoryNames);
}
std::string toString(AgentToolCall::Status status) {
  return std::string(toolStatusNames[static_cast<std::size_t>(status)]);
}
std::optional<AgentToolCall::Status> toolStatusFromString(std::string_view text) {
  return enumFromRaw<AgentToolCall::Status>(text, toolStatusNames);
}
std::string toString(AgentNotice::Level level) { return std::string(noticeLevelNames[static_cast<std::size_t>(level)]); }
std::string toString(AgentUserMessage::Origin origin) {
  return std::string(originNames[static_cast<std::size_t>(origin)]);
}
std::string toString(AgentUserMessage::Delivery delivery) {
  return std::string(deliveryNames[static_cast<std::size_t>(delivery)]);
}
std::string toString(AgentTranscriptMeta::Phase phase) { return std::string(phaseNames[static_cast<std::size_t>(phase)]); }
std::optional<AgentTranscriptMeta::Phase> phaseFromString(std::string_view text) {
  return enumFromRaw<AgentTranscriptMeta::Phase>(text, phaseNames);
}

std::optional<std::string> mismatchMessage(const AgentRequest& request, const AgentDecision& decision) {
  using K = AgentDecision::Kind;
  if (request.isQuestion()) {
    if (decision.kind == K::allow || decision.kind == K::allowAlways)
      return "a question takes answers (or deny to skip it), not allow";
    return std::nullopt;
  }
  if (decision.kind == K::answers)
    return "a permission prompt takes allow, always-allow or deny, not question answers";
  return std::nullopt;
}

std::optional<std::string> AgentItem::plainText() const {
  using Status = AgentToolCall::Status;
  if (auto* user = std::get_if<AgentUserMessage>(&kind)) return quotedLines(user->text);
  if (auto* assistant = std::get_if<AgentAssistantText>(&kind)) {
    if (assistant->text.empty()) return std::nullopt;
    return assistant->text;
  }
  if (auto* tool = std::get_if<AgentToolCall>(&kind)) {
    std::string text = "[" + tool->name + "] " + tool->title;
    if (tool->status == Status::failed || tool->status == Status::declined) text += " (" + toString(tool->status) + ")";
    return text;
  }
  if (auto* notice = std::get_if<AgentNotice>(&kind)) return "[" + toString(notice->level) + "] " + notice->text;
  return std::nullopt;
}

std::string AgentTranscript::recentItems(std::size_t limit) const {
  std::size_t first = items.size() > limit ? items.size() - limit : 0;
  std::string joined;
  bool any = false;
  for (std::size_t index = first; index < items.size(); ++index) {
    auto text = items[index].plainText();
    if (!text) continue;
    if (any) joined += "\n\n";
    joined += *text;
    any = true;
  }
  return joined;
}

}  // namespace tw
