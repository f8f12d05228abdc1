#pragma once
#include <chrono>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "agent-protocol/NDJSONFramer.hpp"

namespace tw {

// The client end of the agent socket: one connected stream that carries NDJSON frames. Before
// anything is sent, the socket file must be a socket owned by this user (not a symbolic link),
// and once connected the peer must run as this user too, so no other local user can stand in
// for the application and read the hello or the arguments.
class AgentConnection {
 public:
  class ConnectError : public std::exception {
   public:
    // missing: no socket file; refused: nothing listens; untrusted: the file or the peer is not
    // ours; failed: any other failure.
    enum class Kind { missing, refused, untrusted, failed };
    ConnectError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override { return message_.c_str(); }

   private:
    Kind kind_;
    std::string message_;
  };

  enum class ReadStatus { frame, timeout, closed, failed };
  struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    std::string frame;
  };

  using Clock = std::chrono::steady_clock;

  // Throws ConnectError. The path must fit a socket address (SocketPath::maxBytes).
  static AgentConnection connect(const std::string& path);

  AgentConnection(AgentConnection&& other) noexcept;
  AgentConnection& operator=(AgentConnection&& other) noexcept;
  AgentConnection(const AgentConnection&) = delete;
  AgentConnection& operator=(const AgentConnection&) = delete;
  ~AgentConnection();

  // Writes every byte; false when the peer is gone.
  bool sendAll(std::string_view bytes);
  // One frame plus its line feed.
  bool sendFrame(std::string_view frame) { return sendAll(NDJSONFramer::encode(frame)); }
  // The next whole frame, waiting until the deadline (forever without one).
  ReadResult readFrame(std::optional<Clock::time_point> deadline);
  void shutdownWrite();
  int fd() const { return fd_; }

 private:
  explicit AgentConnection(int fd) : fd_(fd) {}
  void close();

  int fd_ = -1;
  NDJSONFramer framer_;
  std::deque<std::string> pending_;
  bool ended_ = false;
};

}  // namespace tw
