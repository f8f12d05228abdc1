#include "agent-protocol/SocketPing.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <poll.h>
#include <sys/socket.h>

#include "TWCore/BlockingIO.hpp"
#include "agent-protocol/AgentConnection.hpp"
#include "agent-protocol/SocketPath.hpp"
#include "agent-protocol/WireJSON.hpp"

namespace tw {

bool SocketPing::ping(const std::string& path, std::chrono::duration<double> timeout) {
  double milliseconds = std::trunc(timeout.count() * 1000.0);
  if (!(milliseconds > INT_MIN)) milliseconds = INT_MIN;  // also NaN
  if (milliseconds > INT_MAX) milliseconds = INT_MAX;
  int wait = static_cast<int>(milliseconds);
  try {
    return BlockingIO::run([&path, wait] { return pingBlocking(path, wait); });
  } catch (...) {
    return false;
  }
}

bool SocketPing::pingBlocking(const std::string& path, int timeoutMilliseconds) {
  if (path.size() > SocketPath::maxBytes) return false;
  try {
    // Connecting checks that the socket file and the process behind it are ours.
    AgentConnection connection = AgentConnection::connect(path);
    if (!connection.sendAll(requestLine)) return false;
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::string received;
    if (deadline > Clock::now()) {
      char buffer[4096];
      while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        int wait = static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
        pollfd entry{connection.fd(), POLLIN, 0};
        int ready = ::poll(&entry, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t count = ::recv(connection.fd(), buffer, sizeof(buffer), 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(count));
        if (received.find('\n') != std::string::npos) break;
        if (Clock::now() >= deadline) break;
      }
    }
    std::string line = received.substr(0, received.find('\n'));
    if (line.empty()) {
      // The reply line is the first part left once an empty one is dropped.
      auto newline = received.find('\n');
      line = newline == std::string::npos ? std::string() : received.substr(newline + 1);
    }
    if (line.empty()) return false;
    auto reply = WireJSON::parse(line);
    if (!reply || reply->kind() != JSONValue::Kind::Object) return false;
    return (*reply)["result"] != nullptr && (*reply)["error"] == nullptr;
  } catch (...) {
    return false;
  }
}

}  // namespace tw
