// The gateway core: start and stop, sessions, framing, limits, notifications and completion.
#include "TWDomain/Gateway/AgentGateway.hpp"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "Platform/FreedMemory.hpp"

namespace tw {

namespace {

JSONRPCMessage busyError(std::optional<JSONRPCID> id, std::int64_t limit, std::string_view what) {
  JSONRPCError error(AgentGateway::busyCode, "busy: " + std::to_string(limit) + std::string(what),
                     JSONValue::object({{"code", JSONValue("busy")}, {"limit", JSONValue(limit)}}));
  return JSONRPCErrorMessage{std::move(id), std::move(error)};
}

std::string line(const JSONRPCMessage& message) { return JSONRPCCodec::encode(message) + "\n"; }

bool sleepFor(AgentGateway::Clock::duration duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace

std::string AgentGateway::Phase::word() const {
  switch (kind) {
    case Kind::failed:
      return "failed";
    case Kind::booting:
      return "booting";
    case Kind::firstRunImportPending:
      return "first_run_import_pending";
    case Kind::ready:
      return "ready";
    case Kind::blocked:
      return "blocked";
  }
  return "failed";
}

AgentGateway::Timing AgentGateway::Timing::system() {
  return Timing{[] { return Clock::now(); }, [] { return std::chrono::system_clock::now(); }, sleepFor};
}

std::shared_ptr<AgentGateway> AgentGateway::create(ToolRegistry registry, std::shared_ptr<void> eventLog,
                                                   std::shared_ptr<ToolActivityLog> activity, Config config,
                                                   Deps deps, std::shared_ptr<const GatewayCatalog> catalog,
                                                   Timing timing) {
  return std::shared_ptr<AgentGateway>(new AgentGateway(std::move(registry), std::move(eventLog), std::move(activity),
                                                        std::move(config), std::move(deps), std::move(catalog),
                                                        std::move(timing)));
}

AgentGateway::AgentGateway(ToolRegistry registry, std::shared_ptr<void> eventLog,
                           std::shared_ptr<ToolActivityLog> activity, Config config, Deps deps,
                           std::shared_ptr<const GatewayCatalog> catalog, Timing timing)
    : registry_(std::move(registry)),
      eventLog_(std::move(eventLog)),
      activity_(std::move(activity)),
      config_(std::move(config)),
      deps_(std::move(deps)),
      catalog_(std::move(catalog)),
      timing_(std::move(timing)),
      log_(TWLog::logger("agent-gateway")) {}

AgentGateway::~AgentGateway() { stop(); }

// ---- lifecycle --------------------------------------------------------------------------------

void AgentGateway::start() {
  {
    std::lock_guard lock(mutex_);
    if (listener_) return;
  }
  auto listener = std::make_unique<UnixSocketListener>(config_.socketPath, 16);
  auto connections = listener->start();

  std::stop_token token;
  std::int64_t offset = 0;
  {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
    startedAt_ = timing_.wallNow();
    acceptTask_ = std::stop_source();
    token = acceptTask_.get_token();
    offset = highestConnectionID_;
  }
  std::weak_ptr<AgentGateway> weak = weak_from_this();
  std::thread([weak, connections, token, offset] {
    while (auto connection = connections->receive(token)) {
      auto gateway = weak.lock();
      if (!gateway) {
        (*connection)->close();
        return;
      }
      gateway->accept(GatewayConnection::fromListener(*connection, offset));
    }
  }).detach();
  log_->info("agent gateway listening at {}", config_.socketPath);
}

void AgentGateway::stop() {
  std::vector<std::int64_t> ids;
  {
    std::lock_guard lock(mutex_);
    acceptTask_.request_stop();
    for (const auto& [id, session] : sessions_) ids.push_back(id);
  }
  for (std::int64_t id : ids) closeConnection(id);
  std::unique_ptr<UnixSocketListener> listener;
  {
    std::lock_guard lock(mutex_);
    listener = std::move(listener_);
    startedAt_.reset();
  }
  if (listener) listener->stop();
}

AgentGateway::Stats AgentGateway::stats() const {
  std::lock_guard lock(mutex_);
  Stats stats;
  stats.connections = static_cast<std::int64_t>(sessions_.size());
  for (const auto& [id, session] : sessions_) stats.inflight += static_cast<std::int64_t>(session.inflight.size());
  stats.startedAt = startedAt_;
  stats.socketPath = config_.socketPath;
  stats.listening = listener_ != nullptr;
  stats.toolCalls = toolCalls_;
  return stats;
}

std::int64_t AgentGateway::connectionCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int64_t>(sessions_.size());
}

std::int64_t AgentGateway::inflightCount(std::int64_t connectionID) const {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(connectionID);
  return found == sessions_.end() ? 0 : static_cast<std::int64_t>(found->second.inflight.size());
}

std::int64_t AgentGateway::answersOwed(std::int64_t connectionID) const {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(connectionID);
  return found == sessions_.end() ? 0 : found->second.unanswered;
}

bool AgentGateway::inputEnded(std::int64_t connectionID) const {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(connectionID);
  return found != sessions_.end() && found->second.inputEnded;
}

void AgentGateway::notifyToolsListChanged() {
  std::vector<std::shared_ptr<GatewayConnection>> transports;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, session] : sessions_) transports.push_back(session.transport);
  }
  const std::string bytes = line(JSONRPCRequest::notification(std::string(MCP::Method::toolsListChanged)));
  for (const auto& transport : transports) transport->write(bytes);
}

// ---- connections ------------------------------------------------------------------------------

void AgentGateway::accept(const std::shared_ptr<GatewayConnection>& connection) {
  const std::int64_t id = connection->id();
  // Connections that stay silent must not keep a working agent out.
  if (const std::optional<std::int64_t> idle = idlestSessionWhenFull()) {
    log_->info("connection {}: idle; closed to make room for connection {}", *idle, id);
    closeConnection(*idle);
  }
  {
    std::lock_guard lock(mutex_);
    if (static_cast<std::int64_t>(sessions_.size()) >= config_.maxConnections) {
      connection->write(line(busyError(std::nullopt, config_.maxConnections, " connections already open")));
      connection->closeAfterWrites();
      return;
    }
    highestConnectionID_ = std::max(highestConnectionID_, id);
    Session session;
    session.transport = connection;
    session.context.origin = std::string(ToolActivityLog::unknownOrigin);
    session.context.connectionID = id;
    session.frameStartedAt = Clock::now();
    session.lastFrameAt = timing_.monotonicNow();
    startReader(connection, session.reader.get_token(), *session.frameStartedAt + config_.idleLimit);
    sessions_.insert_or_assign(id, std::move(session));
  }
  activity_->connectionOpened(id, connection->peerPID(), timing_.wallNow());
}

std::optional<std::int64_t> AgentGateway::idlestSessionWhenFull() const {
  std::lock_guard lock(mutex_);
  if (static_cast<std::int64_t>(sessions_.size()) < config_.maxConnections) return std::nullopt;
  const Clock::time_point now = timing_.monotonicNow();
  std::optional<std::int64_t> idlest;
  Clock::time_point idlestSince{};
  for (const auto& [id, session] : sessions_) {
    const bool working = !session.inflight.empty() || session.unanswered > 0;
    if (working || now - session.lastFrameAt < config_.idleLimit) continue;
    if (!idlest || session.lastFrameAt < idlestSince) {
      idlest = id;
      idlestSince = session.lastFrameAt;
    }
  }
  return idlest;
}

void AgentGateway::startReader(const std::shared_ptr<GatewayConnection>& connection, std::stop_token token,
                               Clock::time_point firstFrameDeadline) {
  workers_.run([weak = weak_from_this(), connection, token, firstFrameDeadline] {
    serveConnection(weak, connection, token, firstFrameDeadline);
  });
}

void AgentGateway::serveConnection(const std::weak_ptr<AgentGateway>& weak,
                                   const std::shared_ptr<GatewayConnection>& connection, std::stop_token token,
                                   std::optional<Clock::time_point> frameDeadline) {
  bool stalled = false;
  for (;;) {
    std::string bytes;
    const GatewayConnection::Received received = connection->receive(bytes, frameDeadline, token);
    if (received == GatewayConnection::Received::timedOut || received == GatewayConnection::Received::closed) {
      stalled = received == GatewayConnection::Received::timedOut && !token.stop_requested();
      break;
    }
    auto gateway = weak.lock();
    if (!gateway) return;
    if (received == GatewayConnection::Received::inputEnded) {
      gateway->endInput(connection->id());
      frameDeadline.reset();
    } else {
      FrameOutcome outcome = gateway->onFrame(connection->id(), bytes);
      frameDeadline = outcome.deadline;
      if (outcome.request) {
        // This thread answers at once, and the reading passes to another thread only when the
        // answer takes a while: the connection is still read (cancellations, further requests)
        // while a slow request runs, and a quick one wakes no second thread.
        auto takeover = gateway->workers_.runLater(
            readerHandoffDelay,
            [weak, connection, token, frameDeadline] { serveConnection(weak, connection, token, frameDeadline); });
        gateway.reset();
        outcome.request();
        if (!takeover->takeBack()) return;
      }
    }
    if (token.stop_requested()) break;
  }
  if (auto gateway = weak.lock()) {
    // A peer that never sends a frame, or starts one and never ends it, would hold its slot for good.
    if (stalled) gateway->log_->error("connection {}: no frame completed in time; closing", connection->id());
    gateway->closeConnectionOf(connection);
  }
}

AgentGateway::FrameOutcome AgentGateway::onFrame(std::int64_t connectionID, const std::string& bytes) {
  std::vector<std::string> messages;
  bool tooLarge = false;
  FrameOutcome outcome;
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(connectionID);
    if (found == sessions_.end()) return outcome;
    Session& session = found->second;
    session.transport->markConsumed(static_cast<std::int64_t>(bytes.size()));
    try {
      messages = session.framer.push(bytes);
    } catch (const NDJSONFramer::FrameError&) {
      tooLarge = true;
    }
    const bool holdsPart = !session.framer.buffer().empty();
    if (tooLarge) {
      session.frameStartedAt.reset();
    } else if (!messages.empty()) {
      session.lastFrameAt = timing_.monotonicNow();
      // What is held now began after the last line feed, in these bytes.
      session.frameStartedAt = holdsPart ? std::optional(Clock::now()) : std::nullopt;
    } else if (holdsPart && !session.frameStartedAt) {
      session.frameStartedAt = Clock::now();
    }
    // Bytes that complete nothing (empty lines among them) leave the frame owed as it was.
    if (session.frameStartedAt) outcome.deadline = *session.frameStartedAt + config_.idleLimit;
  }
  if (tooLarge) {
    log_->error("connection {}: frame too large; closing", connectionID);
    closeConnection(connectionID);
    return outcome;
  }
  bool large = false;
  for (const std::string& message : messages) {
    large = large || message.size() >= largeFrameBytes;
    // Every request but the last gets a thread of its own; the last is left to the reading thread.
    if (outcome.request) workers_.run(std::move(outcome.request));
    outcome.request = receive(connectionID, message);
  }
  if (large) {
    messages.clear();
    releaseFreedMemory();
  }
  return outcome;
}

void AgentGateway::endInput(std::int64_t connectionID) {
  std::shared_ptr<GatewayConnection> transport;
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(connectionID);
    if (found == sessions_.end()) return;
    Session& session = found->second;
    session.inputEnded = true;
    session.frameStartedAt.reset();
    if (session.unanswered == 0) transport = session.transport;
  }
  // Closing follows the answers already queued; the reader then sees the connection end.
  if (transport) transport->closeAfterWrites();
}

std::function<void()> AgentGateway::receive(std::int64_t connectionID, std::string_view message) {
  JSONRPCMessage decoded;
  try {
    decoded = JSONRPCCodec::decode(message);
  } catch (const JSONRPCError& error) {
    notify(connectionID, JSONRPCErrorMessage{std::nullopt, error});
    return {};
  }
  auto* request = std::get_if<JSONRPCRequest>(&decoded);
  if (!request) return {};  // a response or error from the client: nothing to answer
  if (!request->id) {
    handleNotification(connectionID, request->method, request->params);
    return {};
  }

  auto task = std::make_shared<RequestTask>();
  {
    std::unique_lock lock(mutex_);
    auto found = sessions_.find(connectionID);
    if (found == sessions_.end()) return {};
    Session& session = found->second;
    if (static_cast<std::int64_t>(session.inflight.size()) >= config_.maxInflightPerConnection) {
      lock.unlock();
      notify(connectionID, busyError(request->id, config_.maxInflightPerConnection, " requests in flight"));
      return {};
    }
    session.inflight.insert_or_assign(*request->id, task);
    ++session.unanswered;
  }
  const bool initializes = request->method == MCP::Method::initialize;
  const bool large = message.size() >= largeFrameBytes;
  std::weak_ptr<AgentGateway> weak = weak_from_this();
  auto run = [weak, connectionID, request = std::move(*request), task, large]() mutable {
    auto gateway = weak.lock();
    if (!gateway) return;
    auto response = gateway->handle(connectionID, request, task->stop.get_token());
    gateway->finishRequest(connectionID, *request.id, std::move(response), task);
    if (large) {
      request = JSONRPCRequest{};
      response.reset();
      gateway->releaseFreedMemory();
    }
  };
  // "initialize" changes the session, and never waits on anything slow: it runs here, before the
  // next message is read, so every later request of the connection sees its caller.
  if (initializes) {
    run();
    return {};
  }
  return run;
}

void AgentGateway::handleNotification(std::int64_t connectionID, const std::string& method,
                                      const std::optional<JSONValue>& params) {
  if (method != MCP::Method::cancelled) return;
  auto cancelled = MCP::CancelledParams::fromParams(params);
  if (!cancelled) return;
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(connectionID);
  if (found == sessions_.end()) return;
  auto task = found->second.inflight.find(cancelled->requestId);
  if (task != found->second.inflight.end()) task->second->stop.request_stop();
}

void AgentGateway::finishRequest(std::int64_t connectionID, const JSONRPCID& requestID,
                                 std::optional<std::string> response,
                                 const std::shared_ptr<RequestTask>& task) {
  std::shared_ptr<GatewayConnection> transport;
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(connectionID);
    if (found == sessions_.end()) return;
    Session& session = found->second;
    // A later request reusing the id keeps its own entry.
    if (auto entry = session.inflight.find(requestID); entry != session.inflight.end() && entry->second == task) {
      session.inflight.erase(entry);
    }
    session.lastProgressAt.erase(requestID);
    session.progressCount.erase(requestID);
    transport = session.transport;
  }
  if (response && !task->stop.stop_requested()) transport->write(std::move(*response));
  // Counted down only once the answer is queued, so a half-closed connection closes after it.
  bool lastAnswer = false;
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(connectionID);
    if (found == sessions_.end()) return;
    Session& session = found->second;
    lastAnswer = --session.unanswered == 0 && session.inputEnded;
  }
  if (lastAnswer) transport->closeAfterWrites();
}

void AgentGateway::notify(std::int64_t connectionID, const JSONRPCMessage& message) {
  std::shared_ptr<GatewayConnection> transport;
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(connectionID);
    if (found == sessions_.end()) return;
    transport = found->second.transport;
  }
  transport->write(line(message));
}

void AgentGateway::closeConnection(std::int64_t connectionID) {
  std::optional<Session> session;
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(connectionID);
    if (found == sessions_.end()) return;
    session.emplace(std::move(found->second));
    sessions_.erase(found);
  }
  for (auto& [id, task] : session->inflight) task->stop.request_stop();
  session->reader.request_stop();
  session->transport->close();
  activity_->connectionClosed(connectionID, timing_.wallNow());
  const bool heldLargeFrame = session->framer.buffer().capacity() >= largeFrameBytes;
  session.reset();
  if (heldLargeFrame) releaseFreedMemory();
}

void AgentGateway::releaseFreedMemory() const {
  if (deps_.releaseFreedMemory) {
    deps_.releaseFreedMemory();
  } else {
    platform::releaseFreedMemory();
  }
}

void AgentGateway::closeConnectionOf(const std::shared_ptr<GatewayConnection>& transport) {
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(transport->id());
    if (found == sessions_.end() || found->second.transport != transport) return;
  }
  closeConnection(transport->id());
}

}  // namespace tw
