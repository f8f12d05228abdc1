#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWExecution/AgentTranscript.hpp"

namespace tw {

// The records the session registries, the window and the agent tools share.

enum class AgentKind { claude, codex };
inline constexpr AgentKind allAgentKinds[] = {AgentKind::claude, AgentKind::codex};
std::string toString(AgentKind kind);
std::optional<AgentKind> agentKindFromString(std::string_view text);
std::string displayName(AgentKind kind);
std::string installDocsURL(AgentKind kind);
// Shown when the agent's executable cannot be found.
std::string binaryNotFoundHint(AgentKind kind);

struct AgentSessionStatus {
  std::string appID;
  bool running = false;
  std::optional<Instant> startedAt;
  std::optional<std::int64_t> idleSeconds;
  std::int64_t subscribers = 0;
  std::int64_t scrollbackBytes = 0;
  std::optional<std::int32_t> exitCode;
  std::int64_t rows = 24;
  std::int64_t cols = 80;
  std::optional<std::string> model;
  AgentEngine engine = AgentEngine::terminal;
  std::optional<AgentTranscriptMeta::Phase> phase;
  std::int64_t pendingRequests = 0;
  std::optional<std::string> sessionID;
  bool operator==(const AgentSessionStatus&) const = default;
};

struct TerminalFrame {
  enum class Kind { output, ended, status, reset };
  Kind kind = Kind::output;
  std::string bytes;                   // output
  std::string reason;                  // ended
  std::optional<AgentSessionStatus> status;  // status
  bool operator==(const TerminalFrame&) const = default;

  static TerminalFrame output(std::string bytes) { return {Kind::output, std::move(bytes), {}, {}}; }
  static TerminalFrame ended(std::string reason) { return {Kind::ended, {}, std::move(reason), {}}; }
  static TerminalFrame withStatus(AgentSessionStatus status) { return {Kind::status, {}, {}, std::move(status)}; }
  static TerminalFrame reset() { return {Kind::reset, {}, {}, {}}; }
};

struct ConversationFrame {
  enum class Kind { snapshot, upsert, meta, status, ended };
  Kind kind = Kind::snapshot;
  std::optional<AgentTranscript> transcript;  // snapshot
  std::optional<AgentItem> item;              // upsert
  std::optional<AgentTranscriptMeta> meta;    // meta
  std::optional<AgentSessionStatus> status;   // status
  std::string reason;                         // ended
  bool operator==(const ConversationFrame&) const = default;

  static ConversationFrame snapshot(AgentTranscript transcript) {
    ConversationFrame frame;
    frame.transcript = std::move(transcript);
    return frame;
  }
  static ConversationFrame upsert(AgentItem item) {
    ConversationFrame frame;
    frame.kind = Kind::upsert;
    frame.item = std::move(item);
    return frame;
  }
  static ConversationFrame withMeta(AgentTranscriptMeta meta) {
    ConversationFrame frame;
    frame.kind = Kind::meta;
    frame.meta = std::move(meta);
    return frame;
  }
  static ConversationFrame withStatus(AgentSessionStatus status) {
    ConversationFrame frame;
    frame.kind = Kind::status;
    frame.status = std::move(status);
    return frame;
  }
  static ConversationFrame ended(std::string reason) {
    ConversationFrame frame;
    frame.kind = Kind::ended;
    frame.reason = std::move(reason);
    return frame;
  }
};

// A session that could not be started; what() is the text shown to the user.
class AgentSessionError : public std::runtime_error {
 public:
  enum class Case { binaryNotFound, spawnFailed };
  AgentSessionError(Case which, const std::string& text) : std::runtime_error(text), which_(which) {}
  static AgentSessionError binaryNotFound(AgentKind kind) { return {Case::binaryNotFound, binaryNotFoundHint(kind)}; }
  static AgentSessionError spawnFailed(const std::string& text) { return {Case::spawnFailed, text}; }
  Case which() const { return which_; }

 private:
  Case which_;
};

// An answer to a session's prompt that could not be delivered.
class AgentRespondError : public std::runtime_error {
 public:
  enum class Case { unknownRequest, decisionMismatch, noSession };
  static AgentRespondError unknownRequest(const std::string& requestID) {
    return {Case::unknownRequest, "no pending prompt " + requestID + " \u2014 it was answered, withdrawn, or its turn ended",
            requestID};
  }
  static AgentRespondError decisionMismatch(const std::string& message) { return {Case::decisionMismatch, message, {}}; }
  static AgentRespondError noSession() { return {Case::noSession, "the session is not running", {}}; }
  Case which() const { return which_; }
  const std::string& requestID() const { return requestID_; }

 private:
  AgentRespondError(Case which, const std::string& text, std::string requestID)
      : std::runtime_error(text), which_(which), requestID_(std::move(requestID)) {}
  Case which_;
  std::string requestID_;
};

// The input descriptor of a session, shared with the writer threads. Every replacement or
// withdrawal raises the generation, so a writer never reaches the next child or a reused number.
struct FDBox {
  std::mutex lock;
  int fd = -1;
  std::uint64_t generation = 0;

  void replace(int newFD) {
    std::lock_guard guard(lock);
    fd = newFD;
    ++generation;
  }
};

}  // namespace tw
