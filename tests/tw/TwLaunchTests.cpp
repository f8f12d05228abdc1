// `tw` launching the real application, whose agent socket cannot open: the helper says why at
// once instead of waiting out its launch time.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TwRunner.hpp"
#include "agent-protocol/SocketRefusal.hpp"

namespace {

namespace fs = std::filesystem;
using tw::testing::runTw;
using tw::testing::TwResult;

class TwLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/twlaunch.XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    home_ = pattern;
    dataRoot_ = home_ / "data" / "Tidewell";
    fs::create_directories(dataRoot_);
  }
  void TearDown() override { fs::remove_all(home_); }

  std::map<std::string, std::string> environment() const {
    std::map<std::string, std::string> env{{"HOME", home_.string()},
                                           {"XDG_DATA_HOME", (home_ / "data").string()},
                                           {"XDG_CONFIG_HOME", (home_ / "config").string()},
                                           {"PATH", "/usr/bin:/bin"}};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
  }

  // The launched application ends by itself once it has said why; wait for that before the
  // home goes.
  void waitForTheApplicationToEnd() const {
    auto refusal = tw::SocketRefusal::read(dataRoot_);
    if (!refusal) return;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, refusal->pid, 0));
    if (pidfd < 0) return;
    pollfd entry{pidfd, POLLIN, 0};
    ::poll(&entry, 1, 30000);
    ::close(pidfd);
  }

  fs::path home_;
  fs::path dataRoot_;
};

TEST_F(TwLaunchTest, ShowsWhyTheLaunchedApplicationCannotOpenItsSocket) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& run)> prepare;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"run/ is a symbolic link",
       [&](const fs::path& run) {
         fs::create_directories(home_ / "elsewhere");
         fs::create_symlink(home_ / "elsewhere", run);
       },
       "The run folder is a symbolic link: "},
      {"run/ is a plain file", [](const fs::path& run) { std::ofstream(run) << "not a folder"; }, "run"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    fs::remove_all(dataRoot_);
    fs::create_directories(dataRoot_);
    testCase.prepare(dataRoot_ / "run");

    // The bound only keeps a broken run from hanging; the answer comes as soon as the
    // application has given up.
    TwResult result = runTw({"system", "get", "--timeout", "60"}, environment());
    waitForTheApplicationToEnd();
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.err.rfind("tw: Tidewell is not running\ntw: Tidewell cannot listen for agents: ", 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find(testCase.expected), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("did not answer"), std::string::npos) << result.err;
  }
}

}  // namespace
