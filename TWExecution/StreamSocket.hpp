#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

namespace tw {

// Why a device-watcher connection failed or ended; what() is the description a log line shows.
class StreamSocketError : public std::exception {
 public:
  enum class Case { connectFailed, connectionClosed, badFraming, rejected };
  StreamSocketError(Case errorCase, std::string text);
  const char* what() const noexcept override { return description_.c_str(); }
  Case errorCase;
  std::string text;

 private:
  std::string description_;
};

// The byte stream of one device-watcher connection: TCP to a host and port, or a Unix-domain
// socket. One attempt per socket; blocking operations from one thread, `cancel` from any.
class StreamSocket {
 public:
  StreamSocket(std::string host, std::uint16_t port);
  explicit StreamSocket(std::string unixPath);
  ~StreamSocket();
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  // Throws StreamSocketError (connectFailed, or connectionClosed "cancelled").
  void connect();
  void send(const std::string& bytes);
  // Exactly `count` bytes (none for zero or less); throws connectionClosed "EOF" and the like.
  std::string receiveExactly(std::int64_t count);
  // Ends the connection; a blocked receive or send fails at once.
  void cancel();

 private:
  std::string host_;
  std::uint16_t port_ = 0;
  std::string unixPath_;
  std::mutex lock_;
  int fd_ = -1;
  std::atomic<bool> cancelled_{false};
};

}  // namespace tw
