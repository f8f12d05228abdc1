#include "tw/AgentClient.hpp"

#include <thread>

#include "TWCore/Localization.hpp"
#include "agent-protocol/JSONRPCCodec.hpp"
#include "agent-protocol/SocketPath.hpp"
#include "agent-protocol/SocketPing.hpp"
#include "tw/AppLauncher.hpp"
#include "tw/HelperFailure.hpp"

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;

HelperFailure untrusted(const std::string& path, const std::string& why) {
  return HelperFailure(AgentError::preconditionFailed(
      TW_L("refusing the agent socket: ", "tw: socket check failed") + why, "untrusted_socket",
      {{"socket", JSONValue(path)}}));
}

}  // namespace

AgentClient AgentClient::connect(const Target& target) {
  try {
    SocketPath::validate(target.socketPath);
  } catch (const SocketPath::PathError& error) {
    throw HelperFailure(AgentError::badInput(error.message(), "socket"));
  }
  using Kind = AgentConnection::ConnectError::Kind;
  try {
    return AgentClient(AgentConnection::connect(target.socketPath), target.socketPath, target.timeoutSeconds);
  } catch (const AgentConnection::ConnectError& error) {
    if (error.kind() == Kind::untrusted) throw untrusted(target.socketPath, error.what());
    if (error.kind() == Kind::failed) throw HelperFailure(AgentError::appUnavailable(target.socketPath, false, error.what()));
  }

  if (!target.autoLaunch) {
    throw HelperFailure(AgentError::appUnavailable(
        target.socketPath, false,
        TW_L("start Tidewell, or allow tw to start it (agent.autoLaunch, no TW_NO_AUTOLAUNCH, no --no-autolaunch)",
             "tw: hint when the app is not running")));
  }
  auto executable = AppLauncher::applicationExecutable();
  if (!executable || !AppLauncher::launch(*executable)) {
    throw HelperFailure(AgentError::appUnavailable(
        target.socketPath, false,
        TW_L("start Tidewell; its executable was not found beside tw", "tw: hint when the app cannot be started")));
  }
  double wait = std::min(launchWaitSeconds, target.timeoutSeconds.value_or(launchWaitSeconds));
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (SocketPing::pingBlocking(target.socketPath, static_cast<int>(std::min<long long>(left, 1000)))) {
      try {
        return AgentClient(AgentConnection::connect(target.socketPath), target.socketPath, target.timeoutSeconds);
      } catch (const AgentConnection::ConnectError& error) {
        if (error.kind() == Kind::untrusted) throw untrusted(target.socketPath, error.what());
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  throw HelperFailure(AgentError::appUnavailable(
      target.socketPath, true,
      TW_L("Tidewell was started but did not answer on its socket in time", "tw: hint after launching the app")));
}

JSONValue AgentClient::initialize(const MCP::ClientInfo& client, const AgentHello& hello) {
  MCP::InitializeParams params;
  params.protocolVersion = std::string(MCP::protocolVersion);
  params.clientInfo = client;
  params.capabilities = JSONValue::object();
  params.meta = hello.metaValue();
  JSONValue result = request(MCP::Method::initialize, params.jsonValue());
  notify(MCP::Method::initialized);
  return result;
}

bool AgentClient::notify(std::string_view method, std::optional<JSONValue> params) {
  auto frame = JSONRPCCodec::encodeChecked(JSONRPCRequest::notification(std::string(method), std::move(params)));
  return frame && connection_.sendFrame(*frame);
}

JSONValue AgentClient::request(std::string_view method, JSONValue params) {
  JSONRPCID id = JSONRPCID::number(nextId_++);
  // A message JSON cannot carry would go out as "{}", which the application can only answer
  // without our id: refuse it here instead of waiting for an answer that never comes.
  auto frame = JSONRPCCodec::encodeChecked(JSONRPCRequest{id, std::string(method), std::move(params)});
  if (!frame) {
    throw HelperFailure(AgentError::badInput(
        TW_L("the arguments hold a value JSON cannot carry (a number that is not finite, or nesting deeper than 512 levels)",
             "tw: request cannot be encoded"),
        "arguments"));
  }
  if (!connection_.sendFrame(*frame)) {
    throw HelperFailure(AgentError::appUnavailable(socketPath_, false,
                                                   TW_L("the connection closed", "tw: hint when the socket closes")));
  }
  double seconds = timeoutSeconds_.value_or(defaultRequestSeconds);
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (true) {
    auto read = connection_.readFrame(deadline);
    if (read.status == AgentConnection::ReadStatus::timeout) throw HelperFailure(AgentError::timeout(seconds));
    if (read.status != AgentConnection::ReadStatus::frame) {
      throw HelperFailure(AgentError::appUnavailable(
          socketPath_, false, TW_L("the connection closed before the answer arrived", "tw: hint when the socket closes")));
    }
    JSONRPCMessage message;
    try {
      message = JSONRPCCodec::decode(read.frame);
    } catch (const JSONRPCError&) {
      continue;  // not ours to answer; the application only sends well-formed frames
    }
    if (auto* response = std::get_if<JSONRPCResponse>(&message); response && response->id == id) {
      return std::move(response->result);
    }
    if (auto* error = std::get_if<JSONRPCErrorMessage>(&message); error && (error->id == id || !error->id)) {
      throw HelperFailure(error->error.message.empty() ? TW_L("the application refused the request", "tw: JSON-RPC error")
                                                       : error->error.message,
                          kExitFailure);
    }
  }
}

}  // namespace tw
