#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TWCore/Channel.hpp"

namespace tw {

// A server on a Unix domain stream socket that only processes of this user reach. It binds the
// socket file (replacing a dead one, never a live one), accepts on a thread of its own, drops
// peers of other users, and hands every connection to its consumer with bounded reading and a
// write queue drained by a thread of its own. Knows nothing of what the bytes mean.
class UnixSocketListener {
 public:
  class Connection;
  using ConnectionPtr = std::shared_ptr<Connection>;
  using ConnectionStream = std::shared_ptr<Channel<ConnectionPtr>>;

  static constexpr std::size_t pathLimit = 103;
  static constexpr std::size_t readChunk = 65536;
  static constexpr std::int64_t readBacklogLimit = 8388608;
  static constexpr std::int64_t writeQueueLimit = 33554432;

  enum class Probe { absent, live, stale };

  class ListenerError : public std::exception {
   public:
    enum class Kind { pathTooLong, alreadyListening, socketFailed };
    static ListenerError pathTooLong(std::size_t bytes);
    static ListenerError alreadyListening(const std::string& path);
    static ListenerError socketFailed(std::string text);

    Kind kind() const { return kind_; }
    std::size_t bytes() const { return bytes_; }
    const std::string& path() const { return path_; }
    const char* what() const noexcept override { return message_.c_str(); }

   private:
    ListenerError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::size_t bytes_ = 0;
    std::string path_;
    std::string message_;
  };

  // Nothing touches the file system until start().
  UnixSocketListener(std::string path, int backlog);
  // Stops first.
  ~UnixSocketListener();
  UnixSocketListener(const UnixSocketListener&) = delete;
  UnixSocketListener& operator=(const UnixSocketListener&) = delete;

  // Binds and listens; the stream yields every accepted connection of this user and ends when
  // the listener stops. Throws ListenerError.
  ConnectionStream start();
  // Stops listening, removes the socket file and closes every open connection. Idempotent.
  void stop();

  // What the path holds. Only a socket file of this user that refuses connections is stale;
  // anything that cannot be shown to be dead (a plain file, a link, another user's socket) is
  // live, so that start never removes it.
  static Probe probe(const std::string& path);

  const std::string& path() const { return path_; }
  int backlog() const { return backlog_; }
  bool isRunning() const;
  std::size_t openConnectionCount() const;

 private:
  struct State;
  static void acceptLoop(std::shared_ptr<State> state, int listenFD, ConnectionStream stream);

  std::string path_;
  int backlog_;
  std::shared_ptr<State> state_;
};

// One accepted connection, shared by the listener's table, its threads and the consumer.
class UnixSocketListener::Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Inbound = std::shared_ptr<Channel<std::string>>;

  Connection(std::int64_t id, std::optional<std::int32_t> peerPID, int fd, std::function<void()> onClose);
  // Closes the connection when the last holder lets go.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // What receiveDirect found.
  enum class Received { bytes, inputEnded, timedOut, closed };

  std::int64_t id() const { return id_; }
  std::optional<std::int32_t> peerPID() const { return peerPID_; }
  // One element per successful read (at most readChunk bytes); finished when the connection closes.
  // An empty element marks the end of the peer's input when it shut down only its sending side:
  // the connection stays open for writing until it is closed or the peer goes away. The reader
  // thread that feeds it starts on the first call.
  const Inbound& inbound();
  // The other way to read: the next bytes (at most readChunk), read on the calling thread, so a
  // consumer that reads from one thread at a time pays no hand-off between threads. Waits until
  // `deadline` when one is given. `inputEnded` comes once, when the peer shut down only its
  // sending side; after it the call waits for the peer to go away or the connection to close.
  // A connection is read one way only: after inbound() this reports `closed`.
  Received receiveDirect(std::string& bytes, std::optional<std::chrono::steady_clock::time_point> deadline);

  // Queues the bytes and returns at once; dropped after close. A queue over writeQueueLimit
  // closes the connection.
  void write(std::string bytes);
  // The consumer took this many bytes from inbound; releases the read back-pressure.
  void markConsumed(std::int64_t bytes);
  // Idempotent: finishes inbound and reports to the listener exactly once.
  void close();
  // Closes once everything queued is written; at once when nothing is queued.
  void closeAfterWrites();

  bool isClosed() const;
  std::int64_t pendingReadBytes() const;
  std::int64_t pendingWriteBytes() const;

 private:
  friend class UnixSocketListener;

  void startReader();
  void readLoop();
  void writeLoop();
  void leaveThread();

  const std::int64_t id_;
  const std::optional<std::int32_t> peerPID_;
  const int fd_;
  const Inbound inbound_;

  mutable std::mutex mutex_;
  std::condition_variable readRoom_;
  bool closed_ = false;
  int activeThreads_ = 0;
  bool fdClosed_ = false;
  std::int64_t pendingReadBytes_ = 0;
  std::deque<std::string> writeQueue_;
  std::int64_t pendingWriteBytes_ = 0;
  bool writerRunning_ = false;
  bool closeWhenDrained_ = false;
  bool readerStarted_ = false;
  bool inputEnded_ = false;
  std::function<void()> onClose_;
};

}  // namespace tw
