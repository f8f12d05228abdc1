#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

// The records of a structured agent conversation: plain values, copied whole across threads.

enum class AgentEngine { structured, terminal };
std::string toString(AgentEngine engine);
std::optional<AgentEngine> agentEngineFromString(std::string_view text);

struct AgentSlashCommand {
  std::string name;
  std::string description;
  std::string argumentHint;
  bool operator==(const AgentSlashCommand&) const = default;
};

struct AgentModelOption {
  std::string value;
  std::string displayName;
  bool isDefault = false;
  bool operator==(const AgentModelOption&) const = default;
};

struct AgentFileDiff {
  std::string path;
  std::string diff;
  bool operator==(const AgentFileDiff&) const = default;
};

struct AgentTodo {
  enum class State { pending, inProgress, completed };
  std::string text;
  State state = State::pending;
  bool operator==(const AgentTodo&) const = default;
};
std::string toString(AgentTodo::State state);
std::optional<AgentTodo::State> todoStateFromString(std::string_view text);

struct AgentToolCall {
  enum class Category { command, read, edit, write, search, web, mcp, task, todo, question, plan, other };
  enum class Status { pending, running, awaitingApproval, completed, failed, declined };
  std::string name;
  Category category = Category::other;
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::string> output;
  std::vector<AgentFileDiff> diffs;
  std::vector<AgentTodo> todos;
  Status status = Status::pending;
  std::optional<std::int64_t> exitCode;
  bool operator==(const AgentToolCall&) const = default;

  static bool isOpen(Status status) {
    return status == Status::pending || status == Status::running || status == Status::awaitingApproval;
  }
};
std::string toString(AgentToolCall::Category category);
std::optional<AgentToolCall::Category> toolCategoryFromString(std::string_view text);
std::string toString(AgentToolCall::Status status);
std::optional<AgentToolCall::Status> toolStatusFromString(std::string_view text);

struct AgentNotice {
  enum class Level { info, warning, error };
  Level level = Level::info;
  std::string text;
  bool operator==(const AgentNotice&) const = default;
};
std::string toString(AgentNotice::Level level);

struct AgentTurnSummary {
  std::optional<std::int64_t> durationMs;
  std::optional<double> costUSD;
  bool interrupted = false;
  std::optional<std::string> error;
  bool operator==(const AgentTurnSummary&) const = default;
};

struct AgentUserMessage {
  enum class Origin { human, injected, cli };
  enum class Delivery { queued, sent };
  std::string text;
  std::vector<std::string> imagePaths;
  Origin origin = Origin::human;
  Delivery delivery = Delivery::sent;
  bool operator==(const AgentUserMessage&) const = default;
};
std::string toString(AgentUserMessage::Origin origin);
std::string toString(AgentUserMessage::Delivery delivery);

struct AgentAssistantText {
  std::string text;
  bool final = false;
  bool operator==(const AgentAssistantText&) const = default;
};

struct AgentReasoningText {
  std::string text;
  bool operator==(const AgentReasoningText&) const = default;
};

struct AgentItem {
  // In the order of the cases: user, assistant, reasoning, tool, notice, turnEnd.
  using Kind = std::variant<AgentUserMessage, AgentAssistantText, AgentReasoningText, AgentToolCall, AgentNotice,
                            AgentTurnSummary>;
  std::string id;
  Instant at;
  Kind kind;
  bool operator==(const AgentItem&) const = default;

  // The row as plain text for agents reading the session; none for rows without text.
  std::optional<std::string> plainText() const;
};

struct AgentPermissionPrompt {
  std::string toolName;
  std::string title;
  std::optional<std::string> detail;
  bool canAllowAlways = false;
  std::optional<std::string> command;
  bool operator==(const AgentPermissionPrompt&) const = default;
};

struct AgentQuestion {
  struct Option {
    std::string label;
    std::string description;
    bool operator==(const Option&) const = default;
  };
  std::string id;
  std::string question;
  std::string header;
  std::vector<Option> options;
  bool multiSelect = false;
  bool operator==(const AgentQuestion&) const = default;
};

struct AgentRequest {
  using Kind = std::variant<AgentPermissionPrompt, std::vector<AgentQuestion>>;
  std::string id;
  std::optional<std::string> toolItemID;
  Kind kind;
  bool operator==(const AgentRequest&) const = default;

  bool isQuestion() const { return std::holds_alternative<std::vector<AgentQuestion>>(kind); }
};

struct AgentDecision {
  enum class Kind { deny, answers, allow, allowAlways };
  Kind kind = Kind::deny;
  std::optional<std::string> message;                        // deny
  std::map<std::string, std::vector<std::string>> answers;  // answers
  bool operator==(const AgentDecision&) const = default;

  static AgentDecision deny(std::optional<std::string> message = std::nullopt) {
    return {Kind::deny, std::move(message), {}};
  }
  static AgentDecision withAnswers(std::map<std::string, std::vector<std::string>> answers) {
    return {Kind::answers, std::nullopt, std::move(answers)};
  }
  static AgentDecision allow() { return {Kind::allow, std::nullopt, {}}; }
  static AgentDecision allowAlways() { return {Kind::allowAlways, std::nullopt, {}}; }
};

// The message that refuses a decision of the wrong kind for a request, or none when it fits.
std::optional<std::string> mismatchMessage(const AgentRequest& request, const AgentDecision& decision);

struct AgentTranscriptMeta {
  enum class Phase { connecting, idle, working, ended };
  Phase phase = Phase::connecting;
  std::optional<std::string> sessionID;
  std::optional<std::string> model;
  std::optional<std::string> permissionMode;
  std::vector<AgentSlashCommand> commands;
  std::vector<AgentModelOption> models;
  std::vector<AgentRequest> requests;
  std::optional<std::string> activity;
  std::optional<Instant> turnStartedAt;
  std::optional<double> costUSD;
  std::optional<std::int64_t> contextTokens;
  std::int64_t queuedCount = 0;
  bool operator==(const AgentTranscriptMeta&) const = default;
};
std::string toString(AgentTranscriptMeta::Phase phase);
std::optional<AgentTranscriptMeta::Phase> phaseFromString(std::string_view text);

struct AgentTranscript {
  std::vector<AgentItem> items;
  AgentTranscriptMeta meta;
  bool operator==(const AgentTranscript&) const = default;

  // The plain text of the last `limit` rows, rows without text left out, separated by blank lines.
  std::string recentItems(std::size_t limit) const;
};

struct AgentOutgoingMessage {
  std::string text;
  std::vector<std::string> imagePaths;
  AgentUserMessage::Origin origin = AgentUserMessage::Origin::human;
  bool operator==(const AgentOutgoingMessage&) const = default;
};

struct AgentImageAttachment {
  std::string path;
  std::string data;
  std::string mediaType;
  bool operator==(const AgentImageAttachment&) const = default;
};

struct RefusedModelSwitch {
  std::optional<std::string> runningModel;
  bool operator==(const RefusedModelSwitch&) const = default;
};

struct TranscriptChanges {
  std::optional<AgentTranscript> snapshot;
  std::vector<AgentItem> items;
  std::optional<AgentTranscriptMeta> meta;
  bool operator==(const TranscriptChanges&) const = default;
  bool empty() const { return !snapshot && items.empty() && !meta; }
};

}  // namespace tw
