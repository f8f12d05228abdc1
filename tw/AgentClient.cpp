#include "tw/AgentClient.hpp"

#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "TWCore/Localization.hpp"
#include "TWCore/SingleInstanceGuard.hpp"
#include "TWCore/TWPaths.hpp"
#include "agent-protocol/JSONRPCCodec.hpp"
#include "agent-protocol/SocketPath.hpp"
#include "agent-protocol/SocketPing.hpp"
#include "agent-protocol/SocketRefusal.hpp"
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

// The reason the application gave for not listening on `socketPath`, when the one we launched
// (or the instance that holds the data root) left one.
std::optional<std::string> refusalReason(const std::filesystem::path& dataRoot, const std::string& socketPath,
                                         const LaunchedApplication& launched) {
  auto refusal = SocketRefusal::read(dataRoot);
  if (!refusal) return std::nullopt;
  if (refusal->pid == launched.pid()) return refusal->reason;
  auto holder = SingleInstanceGuard{TWPaths(dataRoot).instanceLockFile()}.readHolderPID();
  if (holder && refusal->pid == *holder && refusal->socketPath == socketPath) return refusal->reason;
  return std::nullopt;
}

// Whether another instance holds the data root: then ours stopped because that one runs, and it
// is that one's socket we wait for.
bool anotherInstanceRuns(const std::filesystem::path& dataRoot, const LaunchedApplication& launched) {
  auto holder = SingleInstanceGuard{TWPaths(dataRoot).instanceLockFile()}.readHolderPID();
  return holder && *holder != launched.pid() && ::kill(*holder, 0) == 0;
}

// Waits for the launched application to answer on its socket. Looks again after a few
// milliseconds at first and never more than kLongestStep apart, so the answer is seen soon after
// the socket exists; an application that ended or refused the socket ends the wait at once.
std::optional<AgentConnection> waitForLaunchedApplication(const std::string& socketPath,
                                                          const LaunchedApplication& launched,
                                                          Clock::time_point deadline) {
  using Kind = AgentConnection::ConnectError::Kind;
  using std::chrono::milliseconds;
  constexpr milliseconds kFirstStep{2};
  constexpr milliseconds kLongestStep{16};
  std::filesystem::path dataRoot;
  try {
    // The application we launched inherits our environment, so its data root is ours.
    dataRoot = TWPaths::defaultRoot().root();
  } catch (const std::exception&) {
  }
  milliseconds step = kFirstStep;
  while (true) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (SocketPing::pingBlocking(socketPath, static_cast<int>(std::min<long long>(left.count(), 1000)))) {
      try {
        return AgentConnection::connect(socketPath);
      } catch (const AgentConnection::ConnectError& error) {
        if (error.kind() == Kind::untrusted) throw untrusted(socketPath, error.what());
      }
    }
    if (!dataRoot.empty()) {
      if (auto reason = refusalReason(dataRoot, socketPath, launched)) {
        throw HelperFailure(AgentError::appUnavailable(socketPath, true, *reason));
      }
    }
    if (launched.hasExited() && (dataRoot.empty() || !anotherInstanceRuns(dataRoot, launched))) {
      throw HelperFailure(AgentError::appUnavailable(
          socketPath, true,
          TW_L("Tidewell was started but did not answer on its socket; it stopped before it could",
               "tw: hint when the launched app ends at once")));
    }
    left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    launched.waitAtMost(std::max(milliseconds(0), std::min(step, left)));
    step = std::min(step * 2, kLongestStep);
  }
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
  auto launched = executable ? AppLauncher::launch(*executable) : std::nullopt;
  if (!launched) {
    throw HelperFailure(AgentError::appUnavailable(
        target.socketPath, false,
        TW_L("start Tidewell; its executable was not found beside tw", "tw: hint when the app cannot be started")));
  }
  double wait = std::min(launchWaitSeconds, target.timeoutSeconds.value_or(launchWaitSeconds));
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
  if (auto connection = waitForLaunchedApplication(target.socketPath, *launched, deadline)) {
    return AgentClient(std::move(*connection), target.socketPath, target.timeoutSeconds);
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
