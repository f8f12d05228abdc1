#pragma once
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/AgentWireProtocol.hpp"

namespace tw {

// The Codex app-server protocol (JSON-RPC 2.0, one object per line) of a structured session:
// start-up, threads, turns and their queue, server requests (approvals, questions), and the
// notifications that build the transcript.
class CodexAppServerProtocol : public AgentWireProtocol {
 public:
  struct Config {
    std::string cwd;
    std::optional<std::string> model;
    std::optional<std::string> resumeThreadID;
    std::string clientVersion = "1.0";
  };

  CodexAppServerProtocol(Config config, std::optional<AgentTranscript> seed);

  Lines startupMessages(Instant now) override;
  Lines handleLine(std::string_view line, Instant now) override;
  std::optional<Lines> sendUserMessage(const std::string& text, const std::vector<std::string>& imagePaths,
                                       AgentUserMessage::Origin origin,
                                       const std::vector<AgentImageAttachment>& attachments, Instant now) override;
  std::optional<Lines> respond(const std::string& requestID, const AgentDecision& decision, Instant now) override;
  Lines interrupt(Instant now) override;
  std::optional<Lines> setModel(const std::optional<std::string>&, Instant) override { return std::nullopt; }
  std::optional<RefusedModelSwitch> takeRefusedModelSwitch() override { return std::nullopt; }
  void processExited(std::int32_t code, const std::optional<std::string>& stderrTail, Instant now) override;

  // A command as the user should read it: without the shell that wraps it.
  static std::string unwrapShellCommand(const std::string& text);

 private:
  enum class CallKind { turnStart, initialize, threadStart, modelList, interrupt, other };
  struct Call {
    CallKind kind = CallKind::other;
    std::string clientID;  // turnStart
  };
  struct ServerRequest {
    JSONValue rawID;
    std::string method;
    JSONValue params;
  };
  struct Queued {
    std::string clientID;
    std::string text;
    std::vector<AgentImageAttachment> images;
  };

  std::string makeRequest(const std::string& method, JSONValue params, Call call);
  std::string makeTurnStart(const std::string& clientID, const std::string& text,
                            const std::vector<AgentImageAttachment>& images, Instant at);
  Lines flushQueue(Instant at);
  Lines handleServerRequest(const std::string& method, const JSONValue& rawID, const JSONValue& params, Instant at);
  Lines handleResponse(const Call& call, const JSONValue* result, const JSONValue* error, Instant at);
  Lines handleNotification(const std::string& method, const JSONValue& params, Instant at);
  void recordItem(const JSONValue& item, bool completed, Instant at);
  void recordTurnCompleted(const JSONValue& turn, Instant at);
  std::string nextNumbered(const std::string& prefix);

  Config config_;
  std::int64_t nextID_ = 0;
  std::map<std::int64_t, Call> calls_;
  std::optional<std::string> threadID_;
  std::optional<std::string> activeTurnID_;
  bool turnInFlight_ = false;
  bool failedToStart_ = false;
  std::deque<Queued> queue_;
  std::map<std::string, ServerRequest> serverRequests_;
  std::int64_t seq_ = 0;
  bool interruptRequested_ = false;
  std::set<std::string> seenWarnings_;
};

}  // namespace tw
