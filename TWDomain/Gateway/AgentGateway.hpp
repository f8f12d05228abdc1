#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TWCore/EventBus.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "TWDomain/Gateway/GatewayCatalog.hpp"
#include "TWDomain/Gateway/GatewayConnection.hpp"
#include "TWDomain/Gateway/Guardrails.hpp"
#include "TWDomain/Gateway/RequestWorkers.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "TWDomain/Gateway/ToolRegistry.hpp"
#include "TWExecution/UnixSocketListener.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/JSONRPCCodec.hpp"
#include "agent-protocol/MCP.hpp"
#include "agent-protocol/MCPToolCalls.hpp"
#include "agent-protocol/NDJSONFramer.hpp"

namespace tw {

// The application's server for agents on the agent socket: every connection becomes an MCP
// session whose newline-delimited JSON-RPC requests each run on a thread of their own, within
// the limits of open connections, requests in flight and line length. Tool calls go through the
// registry under the readiness wait, the guardrails and the argument schema, and every connection
// and call is recorded in the activity log. A serial service: one lock guards the sessions and
// counters and is never held while a collaborator, a handler or the activity log is called.
class AgentGateway : public std::enable_shared_from_this<AgentGateway> {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::int64_t busyCode = -32001;
  static constexpr std::int64_t resourceNotFoundCode = -32002;
  static constexpr std::int64_t promptsPageSize = 100;
  static constexpr std::int64_t resourcesPageSize = 100;
  static constexpr std::size_t truncationHeadBytes = 4096;
  static constexpr std::size_t truncationCopyLimit = 1024;
  static constexpr std::string_view truncationHint = "narrow the request with include/limit/cursor or maxEvents/maxBytes";
  // A frame at least this long leaves enough freed memory behind to hand back to the system.
  static constexpr std::size_t largeFrameBytes = 262144;
  // How long a request may run on its connection's reading thread before another thread takes
  // over the reading.
  static constexpr std::chrono::milliseconds readerHandoffDelay{2};

  struct Config {
    std::string serverName = "Tidewell";
    std::string serverVersion;
    std::string socketPath;
    std::int64_t maxConnections = 64;
    std::int64_t maxInflightPerConnection = 32;
    std::int64_t maxResultBytes = 200000;
    std::int64_t toolsPageSize = 60;
    Clock::duration bootGrace = std::chrono::seconds(20);
    Clock::duration bootPollInterval = std::chrono::milliseconds(100);
    // How long a connection may go without completing a frame while it owes one: from its accept
    // to its first frame, and from the first byte of a frame to its line feed. Past it (on the
    // steady clock) the connection is closed. Between frames a connection may wait longer; once
    // it has sent no frame for this long and runs no request it is idle, and a full gateway
    // closes the connection idle the longest to let a new one in.
    Clock::duration idleLimit = std::chrono::seconds(30);

    Config(std::string serverVersion, std::string socketPath)
        : serverVersion(std::move(serverVersion)), socketPath(std::move(socketPath)) {}
  };

  // The application's readiness as the gateway sees it.
  struct Phase {
    enum class Kind { failed, booting, firstRunImportPending, ready, blocked };
    Kind kind = Kind::booting;
    std::string message{};  // for `failed`

    static Phase failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static Phase booting() { return {Kind::booting, {}}; }
    static Phase firstRunImportPending() { return {Kind::firstRunImportPending, {}}; }
    static Phase ready() { return {Kind::ready, {}}; }
    static Phase blocked() { return {Kind::blocked, {}}; }

    // The word agents see: "failed", "booting", "first_run_import_pending", "blocked" ("ready").
    std::string word() const;
    bool operator==(const Phase& other) const {
      return kind == other.kind && (kind != Kind::failed || message == other.message);
    }
  };

  struct PromptText {
    std::optional<std::string> description;
    std::string text;
  };
  struct PromptProvider {
    std::function<std::vector<MCP::PromptDescriptor>()> list;
    // Throws an AgentError (or anything else) for a prompt it cannot give.
    std::function<PromptText(const std::string& name, const JSONValue& arguments)> get;
  };
  struct ResourceContent {
    std::string mimeType;
    std::string text;
  };
  struct ResourceProvider {
    std::function<ResourceContent(const std::string& uri)> read;
  };

  // The collaborators, filled by the service container.
  struct Deps {
    std::function<Phase()> phase;
    std::function<Guardrails()> guardrails;
    std::optional<PromptProvider> prompts;
    std::optional<ResourceProvider> resources;
    std::shared_ptr<EventBus> bus;
    // Hands freed memory back to the system after a large frame; the C library's trim when unset.
    std::function<void()> releaseFreedMemory;
  };

  // The clocks and the pause of the boot wait; tests put their own in.
  struct Timing {
    std::function<Clock::time_point()> monotonicNow;
    std::function<Instant()> wallNow;
    // Pauses for the duration; false when the token was stopped meanwhile.
    std::function<bool(Clock::duration, std::stop_token)> sleep;

    static Timing system();
  };

  struct Stats {
    std::int64_t connections = 0;
    std::int64_t inflight = 0;
    std::optional<Instant> startedAt{};
    std::string socketPath{};
    bool listening = false;
    std::int64_t toolCalls = 0;
    bool operator==(const Stats&) const = default;
  };

  enum class SessionPhase { awaitingInitialize, initialized };

  // What shapeResult made of a successful result.
  struct ShapedResult {
    JSONValue result;
    std::int64_t resultBytes = 0;
    bool truncated = false;
  };

  // `eventLog` is the application's event log, kept for the gateway's life and never called.
  static std::shared_ptr<AgentGateway> create(ToolRegistry registry, std::shared_ptr<void> eventLog,
                                              std::shared_ptr<ToolActivityLog> activity, Config config, Deps deps,
                                              std::shared_ptr<const GatewayCatalog> catalog,
                                              Timing timing = Timing::system());
  ~AgentGateway();
  AgentGateway(const AgentGateway&) = delete;
  AgentGateway& operator=(const AgentGateway&) = delete;

  // Listens on the configured socket; throws UnixSocketListener::ListenerError. A started
  // gateway ignores a second start.
  void start();
  // Closes every session, stops the listener (removing the socket file). Never fails.
  void stop();
  Stats stats() const;
  // Tells every open session that the tool list changed.
  void notifyToolsListChanged();
  std::int64_t connectionCount() const;
  std::int64_t inflightCount(std::int64_t connectionID) const;
  // Requests read but not yet answered; an answer is counted off just after it is queued.
  std::int64_t answersOwed(std::int64_t connectionID) const;
  // The peer shut down its sending side; the session ends once every request on it is answered.
  bool inputEnded(std::int64_t connectionID) const;
  const Config& config() const { return config_; }

  // Admits a connection as a session, or refuses it with the busy error when the gateway is full.
  void accept(const std::shared_ptr<GatewayConnection>& connection);
  // Sends one message as one line; nothing when the session is gone.
  void notify(std::int64_t connectionID, const JSONRPCMessage& message);
  void closeConnection(std::int64_t connectionID);

  // The limit applied to successful tools/call results.
  ShapedResult shapeResult(const JSONValue& result) const;

 private:
  struct RequestTask {
    std::stop_source stop;
  };

  struct Session {
    std::shared_ptr<GatewayConnection> transport;
    SessionPhase phase = SessionPhase::awaitingInitialize;
    AgentContext context;
    std::string profile = "full";
    std::string protocolVersion{MCP::protocolVersion};
    std::unordered_map<JSONRPCID, std::shared_ptr<RequestTask>> inflight;
    std::stop_source reader;
    NDJSONFramer framer{NDJSONFramer::defaultMaxFrameBytes};
    std::unordered_map<JSONRPCID, Clock::time_point> lastProgressAt;
    std::unordered_map<JSONRPCID, std::int64_t> progressCount;
    // When the frame the connection owes began: its accept until its first frame, afterwards the
    // first byte of an unfinished frame; none between frames.
    std::optional<Clock::time_point> frameStartedAt;
    // When its last frame was completed, or it was accepted (on the timing's monotonic clock).
    Clock::time_point lastFrameAt{};
    bool inputEnded = false;
    // Requests admitted and not yet through finishRequest (their answer written or dropped).
    std::int64_t unanswered = 0;
  };

  struct CallOutcome {
    MCP::EncodedToolResult result;
    ToolActivityLog::Completion completion;
  };

  AgentGateway(ToolRegistry registry, std::shared_ptr<void> eventLog, std::shared_ptr<ToolActivityLog> activity,
               Config config, Deps deps, std::shared_ptr<const GatewayCatalog> catalog, Timing timing);

  // What the reading thread does after a read.
  struct FrameOutcome {
    // When the frame left unfinished must be complete; none between frames.
    std::optional<Clock::time_point> deadline;
    // A request for the reading thread to answer itself once another thread reads on.
    std::function<void()> request;
  };

  // ---- connections and framing ----
  void startReader(const std::shared_ptr<GatewayConnection>& connection, std::stop_token token,
                   Clock::time_point firstFrameDeadline);
  // On a full gateway, the session idle the longest (no frame for the idle limit, no request
  // running); none when the gateway has room or every session is working.
  std::optional<std::int64_t> idlestSessionWhenFull() const;
  // Reads the connection until it closes, or until a request is left to this thread to answer
  // (the reading then goes on on another worker).
  static void serveConnection(const std::weak_ptr<AgentGateway>& weak,
                              const std::shared_ptr<GatewayConnection>& connection, std::stop_token token,
                              std::optional<Clock::time_point> frameDeadline);
  // Frames the bytes and receives every message they complete.
  FrameOutcome onFrame(std::int64_t connectionID, const std::string& bytes);
  // The peer will send nothing more: close once every answer owed is written.
  void endInput(std::int64_t connectionID);
  // Answers what needs no task of its own at once; a request that needs one comes back to run.
  std::function<void()> receive(std::int64_t connectionID, std::string_view message);
  void handleNotification(std::int64_t connectionID, const std::string& method, const std::optional<JSONValue>& params);
  // Writes the response line (when there is one and the request was not cancelled) and forgets the request.
  void finishRequest(std::int64_t connectionID, const JSONRPCID& requestID, std::optional<std::string> response,
                     const std::shared_ptr<RequestTask>& task);
  // Closes the session only while it is still served by this transport.
  void closeConnectionOf(const std::shared_ptr<GatewayConnection>& transport);
  void releaseFreedMemory() const;

  // ---- methods ----
  // The response line to send (newline included); none for a cancelled request or a gone session.
  std::optional<std::string> handle(std::int64_t connectionID, const JSONRPCRequest& request, std::stop_token stop);
  JSONValue initialize(std::int64_t connectionID, const std::optional<JSONValue>& params);
  JSONValue toolsList(std::int64_t connectionID, const std::optional<JSONValue>& params);
  JSONValue promptsList(const std::optional<JSONValue>& params);
  JSONValue promptsGet(const std::optional<JSONValue>& params);
  JSONValue resourcesList(const std::optional<JSONValue>& params);
  JSONValue resourcesRead(const std::optional<JSONValue>& params);
  void requireReady();

  // ---- tool calls ----
  MCP::EncodedToolResult handleToolsCall(std::int64_t connectionID, const JSONRPCID& requestID,
                                         const std::optional<JSONValue>& params, std::stop_token stop);
  struct ShapedEncoding {
    MCP::EncodedToolResult result;
    std::int64_t resultBytes = 0;
    bool truncated = false;
  };
  // shapeResult for the handler's value already encoded: measured without encoding it again.
  ShapedEncoding shapeEncoded(MCP::EncodedToolResult encoded, const JSONValue& value) const;
  // `argumentsOf` is the tool whose arguments `arguments` are (also when an early error leaves
  // `descriptor` empty); only the names it declares are recorded.
  CallOutcome toolsCall(const ToolDescriptor* descriptor, const ToolDescriptor* argumentsOf, const JSONValue& arguments,
                        const std::optional<AgentError>& earlyError, const std::string& requestedName,
                        const AgentContext& context, std::int64_t connectionID, const JSONRPCID& requestID,
                        const std::optional<JSONValue>& progressToken, std::stop_token stop);
  std::optional<AgentError> awaitReadiness(const ToolDescriptor& descriptor, std::stop_token stop);
  void publishMutation(const ToolDescriptor& descriptor, const JSONValue& arguments, const CallNotes& notes,
                       const AgentContext& context);
  void journalToolError(const AgentError& error, const std::string& tool, const JSONValue& arguments,
                        const ToolDescriptor* argumentsOf, const AgentContext& context);
  void flushProgress(std::int64_t connectionID, const JSONRPCID& requestID, const JSONValue& token,
                     const std::string& message);

  const ToolRegistry registry_;
  const std::shared_ptr<void> eventLog_;
  const std::shared_ptr<ToolActivityLog> activity_;
  const Config config_;
  const Deps deps_;
  const std::shared_ptr<const GatewayCatalog> catalog_;
  const Timing timing_;
  const TWLog::Logger log_;

  mutable std::mutex mutex_;
  std::map<std::int64_t, Session> sessions_;
  std::unique_ptr<UnixSocketListener> listener_;
  std::stop_source acceptTask_;
  std::optional<Instant> startedAt_;
  std::int64_t toolCalls_ = 0;
  // Numbers given to connections so far; a new listener's numbers start above them.
  std::int64_t highestConnectionID_ = 0;
  // One thread per running request and per connection being read, reused once done; enough kept
  // idle that the reading of every connection changes hands without starting a thread.
  RequestWorkers workers_{64};
};

}  // namespace tw
