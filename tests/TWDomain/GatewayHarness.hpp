#pragma once
#include <cerrno>
// A gateway on a real socket in a short temporary folder, with a small tool registry, and an
// NDJSON client for it.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "GatewayTestSupport.hpp"
#include "TWDomain/Gateway/AgentGateway.hpp"
#include "agent-protocol/AgentConnection.hpp"

namespace tw::test {

class GatewayClient {
 public:
  explicit GatewayClient(const std::string& path) : connection_(AgentConnection::connect(path)) {}

  void send(const std::string& text) { connection_.sendAll(text); }
  void sendLine(const JSONValue& message) { connection_.sendFrame(message.encoded(false)); }
  void request(std::int64_t id, const std::string& method, std::optional<JSONValue> params = std::nullopt) {
    JSONValue message = JSONValue::object(
        {{"jsonrpc", JSONValue("2.0")}, {"id", JSONValue(id)}, {"method", JSONValue(method)}});
    if (params) message.set("params", *params);
    sendLine(message);
  }
  void notification(const std::string& method, JSONValue params) {
    sendLine(JSONValue::object({{"jsonrpc", JSONValue("2.0")}, {"method", JSONValue(method)}, {"params", params}}));
  }

  // The next frame; nothing when the connection closed (or after a generous bound).
  std::optional<JSONValue> next() {
    auto read = connection_.readFrame(AgentConnection::Clock::now() + std::chrono::seconds(30));
    if (read.status != AgentConnection::ReadStatus::frame) return std::nullopt;
    return JSONValue::parse(read.frame);
  }
  // Sends a request and returns its answer; other frames (notifications) are kept in `others`.
  JSONValue call(std::int64_t id, const std::string& method, std::optional<JSONValue> params = std::nullopt) {
    request(id, method, std::move(params));
    return answerTo(id);
  }
  JSONValue answerTo(std::int64_t id) {
    for (auto it = others.begin(); it != others.end(); ++it) {
      const JSONValue* frameID = (*it)["id"];
      if (frameID && frameID->intValue() == id) {
        JSONValue found = *it;
        others.erase(it);
        return found;
      }
    }
    while (auto frame = next()) {
      const JSONValue* frameID = (*frame)["id"];
      if (frameID && frameID->intValue() == id) return *frame;
      others.push_back(*frame);
    }
    return JSONValue();
  }
  // The result of tools/call.
  JSONValue tool(std::int64_t id, const std::string& name, std::optional<JSONValue> arguments = std::nullopt,
                 std::optional<JSONValue> meta = std::nullopt) {
    JSONValue params = JSONValue::object({{"name", JSONValue(name)}});
    if (arguments) params.set("arguments", *arguments);
    if (meta) params.set("_meta", *meta);
    return call(id, "tools/call", params);
  }
  bool closedByPeer() {
    auto read = connection_.readFrame(AgentConnection::Clock::now() + std::chrono::seconds(30));
    // A peer that closes with bytes of ours still unread resets the connection instead.
    const bool reset = read.status == AgentConnection::ReadStatus::failed && errno == ECONNRESET;
    return read.status == AgentConnection::ReadStatus::closed || reset;
  }

  std::vector<JSONValue> others;
  AgentConnection& connection() { return connection_; }

 private:
  AgentConnection connection_;
};

struct GatewayHarness {
  using Bind = std::function<void(ToolRegistry&)>;
  using Configure = std::function<void(AgentGateway::Config&, AgentGateway::Deps&)>;

  explicit GatewayHarness(const Bind& bind = {}, const Configure& configure = {},
                          std::shared_ptr<const GatewayCatalog> toolCatalog = testCatalog(),
                          std::optional<AgentGateway::Timing> timing = std::nullopt)
      : catalog(std::move(toolCatalog)) {
    activity = ToolActivityLog::create({}, [c = catalog](std::string_view name) { return c->knows(name); });
    ToolRegistry registry(catalog);
    if (bind) bind(registry);
    AgentGateway::Config config("9.9.9", path);
    AgentGateway::Deps deps;
    deps.phase = [this] {
      std::lock_guard lock(mutex);
      return phase;
    };
    deps.guardrails = [this] {
      std::lock_guard lock(mutex);
      return guardrails;
    };
    deps.bus = bus;
    if (configure) configure(config, deps);
    gateway = AgentGateway::create(std::move(registry), nullptr, activity, config, deps, catalog,
                                   timing.value_or(AgentGateway::Timing::system()));
    gateway->start();
  }
  ~GatewayHarness() { gateway->stop(); }

  void setPhase(AgentGateway::Phase value) {
    std::lock_guard lock(mutex);
    phase = std::move(value);
  }
  void setGuardrails(Guardrails value) {
    std::lock_guard lock(mutex);
    guardrails = std::move(value);
  }
  std::unique_ptr<GatewayClient> connect() { return std::make_unique<GatewayClient>(path); }
  // The finished record of the only call, once it is there.
  std::optional<ToolActivityLog::CallRecord> lastFinishedCall() {
    if (!eventually([&] { return !activity->snapshot(1).history.empty(); })) return std::nullopt;
    return activity->snapshot(1).history.front();
  }

  SocketDir dir;
  std::string path = dir / "gw.sock";
  std::shared_ptr<const GatewayCatalog> catalog;
  std::shared_ptr<ToolActivityLog> activity;
  std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
  std::mutex mutex;
  AgentGateway::Phase phase = AgentGateway::Phase::ready();
  Guardrails guardrails;
  std::shared_ptr<AgentGateway> gateway;
};

// A gate a handler waits at until the test opens it (or the call is cancelled).
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Waits until open or cancelled; true when opened.
  bool wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return open_; });
    return open_;
  }
  // Waits until `count` handlers are at the gate.
  bool reached(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool open_ = false;
  int waiting_ = 0;
};

}  // namespace tw::test
