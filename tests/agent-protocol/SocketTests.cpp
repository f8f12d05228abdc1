#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "FakeAgentServer.hpp"
#include "agent-protocol/AgentConnection.hpp"
#include "agent-protocol/SocketPath.hpp"
#include "agent-protocol/SocketPing.hpp"

using namespace tw;
using tw::testing::FakeAgentServer;
using namespace std::chrono_literals;

namespace {

FakeAgentServer::Handler answer(std::string reply) {
  return [reply](const std::string&) -> std::optional<std::string> { return reply; };
}

}  // namespace

TEST(SocketPath, Validates) {
  EXPECT_THROW(SocketPath::validate("run/agent.sock"), SocketPath::PathError);
  try {
    SocketPath::validate("run/agent.sock");
  } catch (const SocketPath::PathError& error) {
    EXPECT_EQ(error, SocketPath::PathError::notAbsolute());
    EXPECT_EQ(error.message(), "socket path must be absolute");
  }
  std::string ok = "/" + std::string(102, 'a');
  EXPECT_EQ(SocketPath::validate(ok), ok);
  try {
    SocketPath::validate("/" + std::string(103, 'a'));
    FAIL();
  } catch (const SocketPath::PathError& error) {
    EXPECT_EQ(error, SocketPath::PathError::tooLong(104));
    EXPECT_EQ(error.message(),
              "socket path is 104 bytes; unix sockets allow 103. Set TW_SOCKET or `agent.socketPath` to a shorter path.");
  }
  std::string wide = "/";
  for (int i = 0; i < 52; ++i) wide += "\xC3\xA9";
  try {
    SocketPath::validate(wide);
    FAIL();
  } catch (const SocketPath::PathError& error) {
    EXPECT_EQ(error.bytes(), 105u);
  }
}

TEST(SocketPath, DefaultPath) {
  EXPECT_EQ(SocketPath::defaultPath({{"TW_SOCKET", ""}}, "/data/Tidewell"), "/data/Tidewell/run/agent.sock");
  EXPECT_EQ(SocketPath::defaultPath({{"TW_SOCKET", "/x.sock"}}, "/data"), "/x.sock");
}

TEST(SocketPath, TrustsOnlyOurOwnSocketsNeverSymlinks) {
  FakeAgentServer server(answer(""));
  EXPECT_FALSE(SocketPath::trustProblem(server.path()));
  std::string link = server.folder() + "/link";
  std::filesystem::create_symlink(server.path(), link);
  auto problem = SocketPath::trustProblem(link);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("symbolic link"), std::string::npos);
  try {
    AgentConnection::connect(link);
    FAIL();
  } catch (const AgentConnection::ConnectError& error) {
    EXPECT_EQ(error.kind(), AgentConnection::ConnectError::Kind::untrusted);
  }
  std::string plain = server.folder() + "/plain";
  { std::ofstream(plain) << "x"; }
  EXPECT_TRUE(SocketPath::trustProblem(plain));
  bool exists = true;
  EXPECT_TRUE(SocketPath::trustProblem(server.folder() + "/missing", &exists));
  EXPECT_FALSE(exists);
  try {
    AgentConnection::connect(server.folder() + "/missing");
    FAIL();
  } catch (const AgentConnection::ConnectError& error) {
    EXPECT_EQ(error.kind(), AgentConnection::ConnectError::Kind::missing);
  }
}

TEST(SocketPath, RefusesSocketOwnedByAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the socket to another uid";
  FakeAgentServer server(answer("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"));
  ASSERT_EQ(::chown(server.path().c_str(), 65534, 65534), 0);
  auto problem = SocketPath::trustProblem(server.path());
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("belongs to uid 65534"), std::string::npos);
  EXPECT_FALSE(SocketPing::pingBlocking(server.path(), 2000));
  EXPECT_EQ(server.connections(), 0);
}

TEST(SocketPath, RefusesPeerRunningAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another uid";
  char pattern[] = "/tmp/twpeer.XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  ASSERT_EQ(::chmod(pattern, 0777), 0);
  std::string path = std::string(pattern) + "/s";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0) _exit(3);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) _exit(4);
    int client = ::accept(fd, nullptr, nullptr);
    char buffer[256];
    ssize_t count = client >= 0 ? ::read(client, buffer, sizeof buffer) : -1;
    _exit(count > 0 ? 10 : 0);  // 10: something reached the foreign server
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // The file is handed back to us, so only the peer check stands between us and the server.
  ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
  try {
    AgentConnection::connect(path);
    FAIL();
  } catch (const AgentConnection::ConnectError& error) {
    EXPECT_EQ(error.kind(), AgentConnection::ConnectError::Kind::untrusted);
    EXPECT_NE(std::string(error.what()).find("runs as uid 65534"), std::string::npos);
  }
  EXPECT_FALSE(SocketPing::pingBlocking(path, 2000));
  int status = 0;
  ::kill(child, SIGTERM);
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 10);
  ::close(ready[0]);
  ::close(ready[1]);
  std::filesystem::remove_all(pattern);
}

TEST(SocketPing, AnswersByReply) {
  struct Case {
    const char* reply;
    bool alive;
  } cases[] = {
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n", true},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":1,\"message\":\"x\"}}\n", false},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{},\"error\":{}}\n", false},
      {"[1]\n", false},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\x01\"result\":true}\n", true},
  };
  for (const auto& c : cases) {
    FakeAgentServer server(answer(c.reply));
    EXPECT_EQ(SocketPing::ping(server.path(), 5s), c.alive) << c.reply;
    EXPECT_EQ(server.frames(), std::vector<std::string>{"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}"});
  }
}

TEST(SocketPing, SilentClosedMissingAndZeroTimeout) {
  FakeAgentServer silent(answer(""));
  EXPECT_FALSE(SocketPing::pingBlocking(silent.path(), 100));
  FakeAgentServer closing([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  EXPECT_FALSE(SocketPing::pingBlocking(closing.path(), 60000));
  EXPECT_FALSE(SocketPing::pingBlocking(silent.folder() + "/none", 1000));
  EXPECT_FALSE(SocketPing::pingBlocking("/" + std::string(110, 'a'), 1000));
  FakeAgentServer alive(answer("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"));
  EXPECT_FALSE(SocketPing::ping(alive.path(), 0s));
}
