#include "tw/MCPRelay.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>

#include "TWCore/Localization.hpp"
#include "agent-protocol/AgentHello.hpp"
#include "agent-protocol/JSONRPCCodec.hpp"
#include "agent-protocol/MCP.hpp"
#include "agent-protocol/NDJSONFramer.hpp"
#include "tw/AgentClient.hpp"
#include "tw/HelperCatalog.hpp"
#include "tw/HelperFailure.hpp"

namespace tw {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool writeMessage(const JSONRPCMessage& message) {
  return writeAll(STDOUT_FILENO, NDJSONFramer::encode(JSONRPCCodec::encode(message)));
}

// The client's initialize request with the helper's hello under "_meta"."tw"; anything else the
// client sent is kept. Other frames go through untouched.
std::string withHello(const std::string& frame, const HelperContext& context) {
  JSONRPCMessage message;
  try {
    message = JSONRPCCodec::decode(frame);
  } catch (const JSONRPCError&) {
    return frame;
  }
  auto* request = std::get_if<JSONRPCRequest>(&message);
  if (request == nullptr || request->method != MCP::Method::initialize) return frame;
  JSONValue params = request->params && request->params->kind() == JSONValue::Kind::Object ? *request->params
                                                                                             : JSONValue::object();
  auto initialize = MCP::InitializeParams::fromParams(params);
  AgentHello hello = AgentHello::fromEnvironment(context.environment, initialize.clientInfo, context.cwd,
                                                 std::string(TW_VERSION), HelperCatalog::builtInHash(), false,
                                                 context.settings.profile);
  JSONValue meta = initialize.meta && initialize.meta->kind() == JSONValue::Kind::Object ? *initialize.meta
                                                                                          : JSONValue::object();
  meta.set(std::string(AgentHello::metaKey), hello.jsonValue());
  params.set("_meta", std::move(meta));
  request->params = std::move(params);
  auto encoded = JSONRPCCodec::encodeChecked(message);
  return encoded ? *encoded : frame;
}

// Answers a request the application cannot answer (it is not reachable).
void answerUnavailable(const std::string& frame, const HelperFailure& failure) {
  JSONRPCMessage message;
  try {
    message = JSONRPCCodec::decode(frame);
  } catch (const JSONRPCError& error) {
    writeMessage(JSONRPCErrorMessage{std::nullopt, error});
    return;
  }
  auto* request = std::get_if<JSONRPCRequest>(&message);
  if (request == nullptr || request->isNotification()) return;
  JSONRPCError error = JSONRPCError::internalError(failure.message);
  if (failure.agentError) error.data = failure.agentError->jsonPayload();
  writeMessage(JSONRPCErrorMessage{request->id, error});
}

}  // namespace

int runMCPRelay(const HelperContext& context) {
  AgentClient::Target target{context.settings.socketPath, context.settings.autoLaunch, std::nullopt};
  std::optional<AgentClient> client;
  bool launchTried = false;
  NDJSONFramer input;
  bool inputOpen = true;
  char buffer[65536];

  while (true) {
    pollfd entries[2];
    int count = 0;
    if (inputOpen) entries[count++] = {STDIN_FILENO, POLLIN, 0};
    int socketIndex = -1;
    if (client) {
      socketIndex = count;
      entries[count++] = {client->connection().fd(), POLLIN, 0};
    }
    if (count == 0) return 0;
    int ready = ::poll(entries, static_cast<nfds_t>(count), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return kExitFailure;
    }
    if (ready == 0) continue;

    if (socketIndex >= 0 && entries[socketIndex].revents) {
      ssize_t got = ::recv(client->connection().fd(), buffer, sizeof(buffer), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // The application went away; whatever was asked of it cannot be answered any more.
        if (inputOpen) std::cerr << "tw: " << TW_L("the connection to Tidewell closed", "tw mcp: socket closed") << '\n';
        return inputOpen ? kExitFailure : 0;
      }
      if (!writeAll(STDOUT_FILENO, std::string_view(buffer, static_cast<std::size_t>(got)))) return kExitFailure;
    }

    if (inputOpen && entries[0].revents) {
      ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        inputOpen = false;
        if (!client) return 0;
        // The application closes the connection once it has answered everything asked on it.
        client->connection().shutdownWrite();
        continue;
      }
      std::vector<std::string> frames;
      try {
        frames = input.push(std::string_view(buffer, static_cast<std::size_t>(got)));
      } catch (const NDJSONFramer::FrameError& error) {
        writeMessage(JSONRPCErrorMessage{std::nullopt, JSONRPCError::invalidRequest(error.what())});
        return kExitFailure;
      }
      for (const auto& frame : frames) {
        if (!client) {
          try {
            // Launch the application at most once; later requests only look again.
            target.autoLaunch = context.settings.autoLaunch && !launchTried;
            launchTried = true;
            client.emplace(AgentClient::connect(target));
          } catch (const HelperFailure& failure) {
            answerUnavailable(frame, failure);
            continue;
          }
        }
        if (!client->connection().sendFrame(withHello(frame, context))) {
          std::cerr << "tw: " << TW_L("the connection to Tidewell closed", "tw mcp: socket closed") << '\n';
          return kExitFailure;
        }
      }
    }
  }
}

}  // namespace tw
