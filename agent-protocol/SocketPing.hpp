#pragma once
#include <chrono>
#include <string>

namespace tw {

// Whether something of ours answers JSON-RPC on the agent socket, within a bounded wait.
struct SocketPing {
  // Runs the check on a thread of its own; never throws.
  static bool ping(const std::string& path, std::chrono::duration<double> timeout);
  static bool pingBlocking(const std::string& path, int timeoutMilliseconds);
  static constexpr std::string_view requestLine = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
};

}  // namespace tw
