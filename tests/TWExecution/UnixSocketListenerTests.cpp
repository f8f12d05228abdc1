#include "TWExecution/UnixSocketListener.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "TestSupport.hpp"

namespace tw {
namespace {

using Listener = UnixSocketListener;
namespace fs = std::filesystem;

// Socket paths must stay short, so the folders live directly under /tmp.
class ShortDir {
 public:
  ShortDir() {
    char pattern[] = "/tmp/twl.XXXXXX";
    path_ = ::mkdtemp(pattern) ? pattern : "";
  }
  ~ShortDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& str() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

int connectTo(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until end of file; the bytes received.
std::string readAll(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Everything the connection delivers until its inbound ends or the peer's input ends.
std::string drain(const Listener::ConnectionPtr& connection) {
  std::string out;
  while (auto chunk = connection->inbound()->receive()) {
    if (chunk->empty()) break;
    connection->markConsumed(static_cast<std::int64_t>(chunk->size()));
    out += *chunk;
  }
  return out;
}

// A socket file that nobody listens on any more.
void makeDeadSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

TEST(UnixSocketListenerTests, PathLengthIsCountedInUTF8BytesWithExactly103Accepted) {
  ShortDir dir;
  std::string prefix = dir.str() + "/";
  std::string exact = prefix + std::string(103 - prefix.size(), 'a');
  ASSERT_EQ(exact.size(), 103u);
  Listener ok(exact, 16);
  EXPECT_NO_THROW(ok.start());
  EXPECT_TRUE(fs::exists(exact));
  ok.stop();

  // Two-byte characters: 101 bytes of ASCII and one "é" make 104.
  std::string tooLong = prefix + std::string(101 - prefix.size(), 'b') + "\xC3\xA9";
  ASSERT_EQ(tooLong.size(), 103u);
  tooLong += "c";
  Listener refused(tooLong, 16);
  try {
    refused.start();
    FAIL() << "a 104-byte path must be refused";
  } catch (const Listener::ListenerError& error) {
    EXPECT_EQ(error.kind(), Listener::ListenerError::Kind::pathTooLong);
    EXPECT_EQ(error.bytes(), 104u);
    EXPECT_STREQ(error.what(), "socket path is 104 bytes (max 103)");
  }
  EXPECT_FALSE(fs::exists(tooLong));
}

TEST(UnixSocketListenerTests, StartSetsModeRoundTripsBytesAndStopRemovesTheFile) {
  ShortDir dir;
  std::string path = dir / "a.sock";
  Listener listener(path, 16);
  auto connections = listener.start();
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600);

  int client = connectTo(path);
  ASSERT_GE(client, 0);
  auto connection = connections->receive();
  ASSERT_TRUE(connection);
  EXPECT_EQ((*connection)->id(), 1);
  EXPECT_EQ((*connection)->peerPID(), ::getpid());

  sendAll(client, "hello\n");
  std::string got;
  while (got.size() < 6) {
    auto chunk = (*connection)->inbound()->receive();
    ASSERT_TRUE(chunk);
    (*connection)->markConsumed(static_cast<std::int64_t>(chunk->size()));
    got += *chunk;
  }
  EXPECT_EQ(got, "hello\n");
  EXPECT_EQ((*connection)->pendingReadBytes(), 0);

  (*connection)->write("answer");
  (*connection)->closeAfterWrites();
  EXPECT_EQ(readAll(client), "answer");
  ::close(client);

  listener.stop();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(connections->receive().has_value());
}

TEST(UnixSocketListenerTests, MissingFolderIsCreatedPrivateAndAnOpenFolderIsRefused) {
  ShortDir dir;
  std::string path = dir / "run/x.sock";
  Listener listener(path, 16);
  listener.start();
  struct stat info {};
  ASSERT_EQ(::stat((dir / "run").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700);
  listener.stop();

  ASSERT_EQ(::chmod((dir / "run").c_str(), 0777), 0);
  Listener open(path, 16);
  try {
    open.start();
    FAIL() << "a folder others can write must be refused";
  } catch (const Listener::ListenerError& error) {
    EXPECT_EQ(error.kind(), Listener::ListenerError::Kind::socketFailed);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(UnixSocketListenerTests, StaleSocketIsReplacedButALiveOneIsNeverTakenOver) {
  ShortDir dir;
  std::string path = dir / "s";
  makeDeadSocket(path);
  EXPECT_EQ(Listener::probe(path), Listener::Probe::stale);

  Listener first(path, 16);
  auto connections = first.start();
  EXPECT_EQ(Listener::probe(path), Listener::Probe::live);

  Listener second(path, 16);
  try {
    second.start();
    FAIL() << "a live socket must not be taken over";
  } catch (const Listener::ListenerError& error) {
    EXPECT_EQ(error.kind(), Listener::ListenerError::Kind::alreadyListening);
    EXPECT_EQ(std::string(error.what()), "another listener is live at " + path);
  }
  // Both probes connected to the first listener: it sees connections that end without data.
  for (int probe = 0; probe < 2; ++probe) {
    auto probed = connections->receive();
    ASSERT_TRUE(probed);
    EXPECT_EQ(drain(*probed), "");
  }

  // The first keeps serving.
  int client = connectTo(path);
  ASSERT_GE(client, 0);
  auto served = connections->receive();
  ASSERT_TRUE(served);
  EXPECT_EQ((*served)->id(), 3);
  sendAll(client, "x");
  ::close(client);
  EXPECT_EQ(drain(*served), "x");
  // A second start of a listening listener finds its own socket live.
  EXPECT_THROW(first.start(), Listener::ListenerError);
}

TEST(UnixSocketListenerTests, APlainFileOrALinkAtThePathIsNeitherRemovedNorReplaced) {
  ShortDir dir;
  std::string plain = dir / "plain";
  test::writeFile(plain, "keep me");
  std::string target = dir / "target";
  makeDeadSocket(target);
  std::string link = dir / "link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

  for (const std::string& path : {plain, link}) {
    EXPECT_EQ(Listener::probe(path), Listener::Probe::live) << path;
    Listener listener(path, 16);
    EXPECT_THROW(listener.start(), Listener::ListenerError) << path;
  }
  EXPECT_EQ(test::readFile(plain), "keep me");
  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(Listener::probe(dir / "absent"), Listener::Probe::absent);
}

TEST(UnixSocketListenerTests, ProbeOfASocketThatRefusesPermissionCountsAsLive) {
  ShortDir dir;
  std::string path = dir / "p";
  Listener listener(path, 16);
  auto connections = listener.start();
  ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(::chmod(path.c_str(), 0) == 0 ? 101 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // As another user the socket cannot be reached: probing must not call it dead.
  child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(Listener::probe(path) == Listener::Probe::live ? 0 : 1);
  }
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(path));
}

TEST(UnixSocketListenerTests, PeersOfAnotherUserAreDroppedAndNumbersCountOnlyOurs) {
  ShortDir dir;
  std::string path = dir / "u";
  Listener listener(path, 16);
  auto connections = listener.start();
  ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    int fd = connectTo(path);
    if (fd < 0) ::_exit(101);
    char byte;
    // The listener closes the connection without a word.
    ::_exit(::read(fd, &byte, 1) == 0 ? 0 : 102);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  for (std::int64_t expected = 1; expected <= 3; ++expected) {
    int client = connectTo(path);
    auto connection = connections->receive();
    ASSERT_TRUE(connection);
    EXPECT_EQ((*connection)->id(), expected);
    ::close(client);
    drain(*connection);
  }
}

TEST(UnixSocketListenerTests, CloseIsIdempotentAndReportsOnce) {
  ShortDir dir;
  std::string path = dir / "c";
  Listener listener(path, 16);
  auto connections = listener.start();
  int client = connectTo(path);
  auto connection = *connections->receive();
  EXPECT_EQ(listener.openConnectionCount(), 1u);

  std::thread a([&] { connection->close(); });
  std::thread b([&] { connection->close(); });
  ::close(client);
  a.join();
  b.join();
  connection->close();
  EXPECT_TRUE(connection->isClosed());
  EXPECT_EQ(drain(connection), "");
  EXPECT_EQ(listener.openConnectionCount(), 0u);
  connection->write("dropped");
  EXPECT_EQ(connection->pendingWriteBytes(), 0);
}

TEST(UnixSocketListenerTests, CloseAfterWritesWaitsForTheLastByteOrClosesAtOnce) {
  ShortDir dir;
  std::string path = dir / "w";
  Listener listener(path, 16);
  auto connections = listener.start();

  int client = connectTo(path);
  auto connection = *connections->receive();
  std::string big(3 * 1024 * 1024, 'z');
  big.back() = '!';
  connection->write(big);
  connection->write("tail");
  connection->closeAfterWrites();
  EXPECT_EQ(readAll(client), big + "tail");
  ::close(client);
  EXPECT_EQ(drain(connection), "");

  int idle = connectTo(path);
  auto quiet = *connections->receive();
  quiet->closeAfterWrites();
  EXPECT_TRUE(quiet->isClosed());
  EXPECT_EQ(readAll(idle), "");
  ::close(idle);
}

TEST(UnixSocketListenerTests, AHalfClosedPeerStillGetsItsAnswersButAVanishedOneClosesTheConnection) {
  ShortDir dir;
  std::string path = dir / "h";
  Listener listener(path, 16);
  auto connections = listener.start();

  int asking = connectTo(path);
  auto served = *connections->receive();
  sendAll(asking, "ask\n");
  ::shutdown(asking, SHUT_WR);
  EXPECT_EQ(drain(served), "ask\n");  // stops at the empty element that ends the input
  EXPECT_FALSE(served->isClosed());
  served->write("answer");
  served->closeAfterWrites();
  EXPECT_EQ(readAll(asking), "answer");
  EXPECT_FALSE(served->inbound()->receive());
  ::close(asking);

  // A peer that closes altogether ends the inbound stream with no end-of-input element.
  int gone = connectTo(path);
  auto dropped = *connections->receive();
  sendAll(gone, "bye");
  ::close(gone);
  EXPECT_EQ(*dropped->inbound()->receive(), "bye");
  EXPECT_FALSE(dropped->inbound()->receive());
  EXPECT_TRUE(dropped->isClosed());

  // Nor does a half-closed peer that goes away later keep the connection open.
  int leaving = connectTo(path);
  auto left = *connections->receive();
  ::shutdown(leaving, SHUT_WR);
  EXPECT_EQ(*left->inbound()->receive(), "");
  ::close(leaving);
  EXPECT_FALSE(left->inbound()->receive());
  EXPECT_TRUE(left->isClosed());
}

// Reading on the caller's thread keeps the stream's meaning: bytes, a deadline, the end of the
// peer's input, its going away, and our own close waking a waiting read.
TEST(UnixSocketListenerTests, DirectReadsSeeBytesDeadlinesHalfClosesAndCloses) {
  ShortDir dir;
  std::string path = dir / "d";
  Listener listener(path, 16);
  auto connections = listener.start();
  using Received = Listener::Connection::Received;

  int asking = connectTo(path);
  auto served = *connections->receive();
  std::string bytes;
  EXPECT_EQ(served->receiveDirect(bytes, std::chrono::steady_clock::now()), Received::timedOut);
  sendAll(asking, "ask\n");
  EXPECT_EQ(served->receiveDirect(bytes, std::nullopt), Received::bytes);
  EXPECT_EQ(bytes, "ask\n");
  ::shutdown(asking, SHUT_WR);
  EXPECT_EQ(served->receiveDirect(bytes, std::nullopt), Received::inputEnded);
  served->write("answer");  // still open for the answers
  std::thread leaving([&] {
    char buffer[16];
    EXPECT_EQ(::read(asking, buffer, sizeof buffer), 6);
    ::close(asking);
  });
  EXPECT_EQ(served->receiveDirect(bytes, std::nullopt), Received::closed);  // waits for the peer to go
  leaving.join();
  EXPECT_TRUE(served->isClosed());

  int idle = connectTo(path);
  auto waiting = *connections->receive();
  std::thread closer([&] { waiting->close(); });
  EXPECT_EQ(waiting->receiveDirect(bytes, std::nullopt), Received::closed);
  closer.join();
  EXPECT_EQ(readAll(idle), "");
  ::close(idle);
  EXPECT_EQ(listener.openConnectionCount(), 0u);
}

TEST(UnixSocketListenerTests, WriteQueueOverTheLimitClosesTheConnection) {
  ShortDir dir;
  std::string path = dir / "q";
  Listener listener(path, 16);
  auto connections = listener.start();
  int client = connectTo(path);  // never reads
  auto connection = *connections->receive();

  // The writer takes this buffer and blocks on the full socket; it no longer counts as queued.
  connection->write(std::string(8 * 1024 * 1024, 'a'));
  while (connection->pendingWriteBytes() != 0) std::this_thread::yield();
  connection->write(std::string(static_cast<std::size_t>(Listener::writeQueueLimit) - 1, 'b'));
  connection->write("c");
  EXPECT_FALSE(connection->isClosed());
  EXPECT_EQ(connection->pendingWriteBytes(), Listener::writeQueueLimit);
  connection->write("d");
  EXPECT_TRUE(connection->isClosed());
  EXPECT_EQ(connection->pendingWriteBytes(), 0);
  ::close(client);
}

TEST(UnixSocketListenerTests, ReaderStopsWhileTooMuchIsUnconsumedAndResumesOnReport) {
  ShortDir dir;
  std::string path = dir / "r";
  Listener listener(path, 16);
  auto connections = listener.start();
  int client = connectTo(path);
  auto connection = *connections->receive();

  const std::size_t total = 12 * 1024 * 1024;
  std::string payload(total, 'p');
  for (std::size_t i = 0; i < total; i += 4096) payload[i] = static_cast<char>('a' + (i / 4096) % 26);
  std::thread writer([&] {
    sendAll(client, payload);
    ::shutdown(client, SHUT_WR);
  });

  std::string got;
  while (got.size() <= static_cast<std::size_t>(Listener::readBacklogLimit)) {
    auto chunk = connection->inbound()->receive();
    ASSERT_TRUE(chunk);
    got += *chunk;
  }
  // Give the reader every chance to run past the limit; it must stay within one chunk of it.
  for (int i = 0; i < 50; ++i) {
    while (auto chunk = connection->inbound()->tryReceive()) got += *chunk;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_LE(got.size(), static_cast<std::size_t>(Listener::readBacklogLimit) + Listener::readChunk);
  EXPECT_LT(got.size(), total);

  connection->markConsumed(static_cast<std::int64_t>(got.size()));
  got += drain(connection);
  writer.join();
  ::close(client);
  EXPECT_FALSE(connection->inbound()->receive());  // the peer is gone: the connection ends
  EXPECT_EQ(got, payload);
}

TEST(UnixSocketListenerTests, StopEndsEveryConnectionAndTheStream) {
  ShortDir dir;
  Listener never(dir / "n", 16);
  never.stop();
  never.stop();

  std::string path = dir / "e";
  const std::size_t descriptorsBefore = openDescriptors();
  Listener listener(path, 16);
  auto connections = listener.start();
  int one = connectTo(path);
  int two = connectTo(path);
  auto first = *connections->receive();
  auto second = *connections->receive();
  listener.stop();
  listener.stop();
  EXPECT_EQ(drain(first), "");
  EXPECT_EQ(drain(second), "");
  EXPECT_FALSE(connections->receive().has_value());
  EXPECT_EQ(readAll(one), "");
  EXPECT_EQ(readAll(two), "");
  ::close(one);
  ::close(two);
  // The accept thread woke from its blocked accept and closed the listening socket; the
  // connections' descriptors are closed too.
  for (int i = 0; i < 1000 && openDescriptors() != descriptorsBefore; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(openDescriptors(), descriptorsBefore);

  // Started again, it listens on the same path.
  auto again = listener.start();
  int three = connectTo(path);
  auto third = again->receive();
  ASSERT_TRUE(third);
  EXPECT_EQ((*third)->id(), 3);
  ::close(three);
}

}  // namespace
}  // namespace tw
