#include "TWExecution/UnixSocketListener.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

std::string reasonText(int error) { return std::strerror(error); }

// The full address record with the path bytes followed by zeros; the caller has checked the length.
sockaddr_un socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// After the peer's end of input: true when it has gone altogether, false when it only shut down
// its sending side and still reads. Waits for that hang-up when `wait`; our own close wakes it too.
bool peerHungUp(int fd, bool wait) {
  for (;;) {
    pollfd entry{fd, 0, 0};
    int ready = ::poll(&entry, 1, wait ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

// Only a socket file of this user counts as ours; anything else is never removed.
bool isOwnSocketFile(const struct stat& info) { return S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid(); }

// Creates the missing folders above the socket with mode 0700, then checks the socket's folder:
// a real folder of this user that nobody else may change. Empty when it is fit.
std::optional<std::string> prepareFolder(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::vector<fs::path> missing;
  for (fs::path step = folder; !step.empty(); step = step.parent_path()) {
    struct stat info {};
    if (::lstat(step.c_str(), &info) == 0) break;
    missing.push_back(step);
    if (step == step.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) (void)::mkdir(it->c_str(), 0700);

  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return TW_L("socket folder cannot be read: ", "Agent socket folder problem; reason and path follow") +
           reasonText(errno) + " (" + folder.string() + ")";
  }
  if (!S_ISDIR(info.st_mode)) {
    return TW_L("socket folder is not a folder: ", "Agent socket folder problem; the path follows") + folder.string();
  }
  if (info.st_uid != ::geteuid()) {
    return TW_L("socket folder belongs to another user: ", "Agent socket folder problem; the path follows") +
           folder.string();
  }
  if ((info.st_mode & 022) != 0) {
    return TW_L("socket folder is writable by other users: ", "Agent socket folder problem; the path follows") +
           folder.string();
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors

UnixSocketListener::ListenerError UnixSocketListener::ListenerError::pathTooLong(std::size_t bytes) {
  ListenerError error(Kind::pathTooLong,
                      localizedFormat("socket path is %lld bytes (max 103)", {static_cast<long long>(bytes)}));
  error.bytes_ = bytes;
  return error;
}

UnixSocketListener::ListenerError UnixSocketListener::ListenerError::alreadyListening(const std::string& path) {
  ListenerError error(Kind::alreadyListening,
                      TW_L("another listener is live at ", "Agent socket error; the socket path follows") + path);
  error.path_ = path;
  return error;
}

UnixSocketListener::ListenerError UnixSocketListener::ListenerError::socketFailed(std::string text) {
  return ListenerError(Kind::socketFailed, std::move(text));
}

// ---------------------------------------------------------------------------------------------
// Listener

struct UnixSocketListener::State {
  mutable std::mutex mutex;
  int listenFD = -1;
  bool running = false;
  std::int64_t nextConnectionID = 0;
  std::map<std::int64_t, ConnectionPtr> connections;
  ConnectionStream acceptContinuation;
  // The socket file this listener made, so that stop removes that one and no other.
  dev_t boundDevice = 0;
  ino_t boundInode = 0;
};

UnixSocketListener::UnixSocketListener(std::string path, int backlog)
    : path_(std::move(path)), backlog_(backlog), state_(std::make_shared<State>()) {}

UnixSocketListener::~UnixSocketListener() { stop(); }

bool UnixSocketListener::isRunning() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

std::size_t UnixSocketListener::openConnectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections.size();
}

UnixSocketListener::Probe UnixSocketListener::probe(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? Probe::absent : Probe::live;
  // Linux refuses a connect to a plain file the way it refuses a dead socket: judge the file first.
  if (!isOwnSocketFile(info)) return Probe::live;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::stale;
  if (path.size() > pathLimit) {
    ::close(fd);
    return Probe::stale;
  }
  sockaddr_un address = socketAddress(path);
  Probe result = Probe::live;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno == ECONNREFUSED) {
    result = Probe::stale;
  }
  ::close(fd);
  return result;
}

UnixSocketListener::ConnectionStream UnixSocketListener::start() {
  if (path_.size() > pathLimit) throw ListenerError::pathTooLong(path_.size());

  switch (probe(path_)) {
    case Probe::live:
      throw ListenerError::alreadyListening(path_);
    case Probe::stale:
      (void)::unlink(path_.c_str());
      break;
    case Probe::absent:
      break;
  }

  if (auto problem = prepareFolder(path_)) throw ListenerError::socketFailed(*problem);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ListenerError::socketFailed("socket: " + reasonText(errno));

  sockaddr_un address = socketAddress(path_);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    int error = errno;
    ::close(fd);
    throw ListenerError::socketFailed("bind " + path_ + ": " + reasonText(error));
  }
  struct stat bound {};
  (void)::lstat(path_.c_str(), &bound);
  // A socket others could open must not go on: a failed mode change fails the start.
  if (::chmod(path_.c_str(), 0600) != 0) {
    int error = errno;
    ::close(fd);
    (void)::unlink(path_.c_str());
    throw ListenerError::socketFailed("chmod " + path_ + ": " + reasonText(error));
  }
  if (::listen(fd, backlog_) != 0) {
    int error = errno;
    ::close(fd);
    (void)::unlink(path_.c_str());
    throw ListenerError::socketFailed("listen: " + reasonText(error));
  }

  auto stream = Channel<ConnectionPtr>::make();
  {
    std::lock_guard lock(state_->mutex);
    state_->listenFD = fd;
    state_->running = true;
    state_->acceptContinuation = stream;
    state_->boundDevice = bound.st_dev;
    state_->boundInode = bound.st_ino;
  }
  std::thread(acceptLoop, state_, fd, stream).detach();
  return stream;
}

void UnixSocketListener::acceptLoop(std::shared_ptr<State> state, int listenFD, ConnectionStream stream) {
  auto running = [&] {
    std::lock_guard lock(state->mutex);
    return state->running;
  };
  while (running()) {
    int fd = ::accept4(listenFD, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (error == ENOMEM || error == ENFILE || error == EMFILE || error == ENOBUFS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      break;
    }

    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials) ||
        credentials.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    std::optional<std::int32_t> peerPID;
    if (credentials.pid >= 1) peerPID = static_cast<std::int32_t>(credentials.pid);

    ConnectionPtr connection;
    {
      std::unique_lock lock(state->mutex);
      if (!state->running) {
        lock.unlock();
        ::close(fd);
        break;
      }
      std::int64_t id = ++state->nextConnectionID;
      std::weak_ptr<State> weakState = state;
      connection = std::make_shared<Connection>(id, peerPID, fd, [weakState, id] {
        if (auto owner = weakState.lock()) {
          std::lock_guard ownerLock(owner->mutex);
          owner->connections.erase(id);
        }
      });
      state->connections.emplace(id, connection);
    }
    // A consumer that stopped listening gets nothing more; its connections are not left open.
    if (stream->send(connection) == Channel<ConnectionPtr>::SendResult::closed) connection->close();
  }
  // The accept thread owns the listening descriptor, so its number is never reused under it.
  ::close(listenFD);
  stream->close();
}

void UnixSocketListener::stop() {
  std::map<std::int64_t, ConnectionPtr> taken;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->running) return;
    state_->running = false;
    fd = state_->listenFD;
    state_->listenFD = -1;
    taken.swap(state_->connections);
    device = state_->boundDevice;
    inode = state_->boundInode;
  }
  // Wakes the accept thread, which closes the descriptor on its way out.
  ::shutdown(fd, SHUT_RDWR);
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && isOwnSocketFile(info) && info.st_dev == device && info.st_ino == inode) {
    (void)::unlink(path_.c_str());
  }
  for (auto& [id, connection] : taken) connection->close();
  std::lock_guard lock(state_->mutex);
  if (state_->acceptContinuation) {
    state_->acceptContinuation->close();
    state_->acceptContinuation.reset();
  }
}

// ---------------------------------------------------------------------------------------------
// Connection

UnixSocketListener::Connection::Connection(std::int64_t id, std::optional<std::int32_t> peerPID, int fd,
                                           std::function<void()> onClose)
    : id_(id), peerPID_(peerPID), fd_(fd), inbound_(Channel<std::string>::make()), onClose_(std::move(onClose)) {}

UnixSocketListener::Connection::~Connection() {
  // No thread can run any more (each holds the connection), so the descriptor is ours to close.
  close();
  std::lock_guard lock(mutex_);
  if (!fdClosed_) {
    fdClosed_ = true;
    ::close(fd_);
  }
}

bool UnixSocketListener::Connection::isClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::int64_t UnixSocketListener::Connection::pendingReadBytes() const {
  std::lock_guard lock(mutex_);
  return pendingReadBytes_;
}

std::int64_t UnixSocketListener::Connection::pendingWriteBytes() const {
  std::lock_guard lock(mutex_);
  return pendingWriteBytes_;
}

const UnixSocketListener::Connection::Inbound& UnixSocketListener::Connection::inbound() {
  startReader();
  return inbound_;
}

void UnixSocketListener::Connection::startReader() {
  {
    std::lock_guard lock(mutex_);
    if (readerStarted_) return;
    readerStarted_ = true;
    if (closed_) return;  // inbound is finished already
    ++activeThreads_;
  }
  std::thread([self = shared_from_this()] {
    self->readLoop();
    self->leaveThread();
  }).detach();
}

void UnixSocketListener::Connection::readLoop() {
  std::vector<char> buffer(readChunk);
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      readRoom_.wait(lock, [&] { return pendingReadBytes_ <= readBacklogLimit || closed_; });
      if (closed_) break;
    }
    ssize_t count = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (count > 0) {
      {
        std::lock_guard lock(mutex_);
        pendingReadBytes_ += count;
      }
      inbound_->send(std::string(buffer.data(), static_cast<std::size_t>(count)));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count == 0 && !peerHungUp(fd_, false)) {
      // A half-close: the peer still waits for what it is owed. The connection stays open for
      // writing until the consumer closes it or the peer goes away.
      inbound_->send(std::string());
      peerHungUp(fd_, true);
    }
    break;
  }
  close();
}

UnixSocketListener::Connection::Received UnixSocketListener::Connection::receiveDirect(
    std::string& bytes, std::optional<std::chrono::steady_clock::time_point> deadline) {
  bool inputEnded = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || readerStarted_) return Received::closed;
    inputEnded = inputEnded_;
    // Counted as a thread of the connection, so its descriptor stays open while it is read here.
    ++activeThreads_;
  }
  struct Leave {
    Connection* connection;
    ~Leave() { connection->leaveThread(); }
  } leave{this};

  if (inputEnded) {
    peerHungUp(fd_, true);
    close();
    return Received::closed;
  }
  char buffer[readChunk];
  for (;;) {
    int timeout = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
    }
    pollfd entry{fd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Received::timedOut;
    const ssize_t count = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count > 0) {
      bytes.assign(buffer, static_cast<std::size_t>(count));
      return Received::bytes;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (count == 0 && !peerHungUp(fd_, false)) {
      std::lock_guard lock(mutex_);
      if (!closed_) {
        inputEnded_ = true;
        return Received::inputEnded;
      }
    }
    close();
    return Received::closed;
  }
}

void UnixSocketListener::Connection::write(std::string bytes) {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  if (writeQueue_.empty() && !writerRunning_) {
    // Nothing is queued or being written: try the bytes at once without waiting, and start a
    // writer thread only for what the socket does not take now.
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == static_cast<ssize_t>(bytes.size())) return;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      lock.unlock();
      close();
      return;
    }
    if (sent > 0) bytes.erase(0, static_cast<std::size_t>(sent));
  }
  pendingWriteBytes_ += static_cast<std::int64_t>(bytes.size());
  writeQueue_.push_back(std::move(bytes));
  if (pendingWriteBytes_ > writeQueueLimit) {
    lock.unlock();
    close();
    return;
  }
  if (!writerRunning_) {
    writerRunning_ = true;
    ++activeThreads_;
    std::thread([self = shared_from_this()] {
      self->writeLoop();
      self->leaveThread();
    }).detach();
  }
}

void UnixSocketListener::Connection::writeLoop() {
  for (;;) {
    std::string next;
    bool taken = false;
    bool closeNow = false;
    {
      std::lock_guard lock(mutex_);
      if (closed_) {
        writerRunning_ = false;
        return;
      }
      if (writeQueue_.empty()) {
        writerRunning_ = false;
        closeNow = closeWhenDrained_;
      } else {
        next = std::move(writeQueue_.front());
        writeQueue_.pop_front();
        pendingWriteBytes_ -= static_cast<std::int64_t>(next.size());
        taken = true;
      }
    }
    if (!taken) {
      if (closeNow) close();
      return;
    }
    std::size_t offset = 0;
    while (offset < next.size()) {
      ssize_t written = ::send(fd_, next.data() + offset, next.size() - offset, MSG_NOSIGNAL);
      if (written > 0) {
        offset += static_cast<std::size_t>(written);
      } else if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        close();
        return;
      }
    }
  }
}

void UnixSocketListener::Connection::leaveThread() {
  bool closeNow = false;
  {
    std::lock_guard lock(mutex_);
    --activeThreads_;
    if (activeThreads_ == 0 && closed_ && !fdClosed_) {
      fdClosed_ = true;
      closeNow = true;
    }
  }
  if (closeNow) ::close(fd_);
}

void UnixSocketListener::Connection::markConsumed(std::int64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    pendingReadBytes_ = bytes >= pendingReadBytes_ ? 0 : pendingReadBytes_ - bytes;
  }
  readRoom_.notify_all();
}

void UnixSocketListener::Connection::close() {
  bool closeNow = false;
  std::function<void()> onClose;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    writeQueue_.clear();
    pendingWriteBytes_ = 0;
    // Wakes a blocked read or write; the last thread to leave closes the descriptor.
    ::shutdown(fd_, SHUT_RDWR);
    if (activeThreads_ == 0 && !fdClosed_) {
      fdClosed_ = true;
      closeNow = true;
    }
    onClose = std::move(onClose_);
    onClose_ = nullptr;
  }
  readRoom_.notify_all();
  if (closeNow) ::close(fd_);
  inbound_->close();
  if (onClose) onClose();
}

void UnixSocketListener::Connection::closeAfterWrites() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (!writeQueue_.empty() || writerRunning_) {
      closeWhenDrained_ = true;
      return;
    }
  }
  close();
}

}  // namespace tw
