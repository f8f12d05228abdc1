#include "TWCore/CrashHandler.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TWCore/CrashReportScanner.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class CrashHandlerTests : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-crash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    reports = root / "logs" / "crash-reports";
  }
  void TearDown() override { fs::remove_all(root); }

  // Crashes a child with the handler installed; returns the signal that ended it.
  int crashChild(const std::string& process, int signal) {
    pid_t child = fork();
    if (child == 0) {
      if (!CrashHandler::install(reports, process)) _exit(3);
      if (signal == SIGABRT) std::abort();
      raise(signal);
      _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFSIGNALED(status)) return -WEXITSTATUS(status);
    return WTERMSIG(status);
  }

  fs::path root, reports;
};

TEST_F(CrashHandlerTests, FatalSignalsLeaveAReportTheScannerReads) {
  struct Case {
    std::string process;
    int signal;
    std::string exceptionLine;
  } cases[] = {
      {"tw", SIGSEGV, "Exception Type:  SIGSEGV (Segmentation fault)"},
      {"Tidewell", SIGABRT, "Exception Type:  SIGABRT (Abort)"},
      {"Tidewell", SIGBUS, "Exception Type:  SIGBUS (Bus error)"},
  };
  auto state = root / "logs" / "crash-cursor.json";
  auto start = std::chrono::system_clock::now() - std::chrono::seconds(5);
  CrashReportScanner::saveLastSeen(state, start);
  for (const auto& c : cases) {
    ASSERT_EQ(crashChild(c.process, c.signal), c.signal) << c.process;
    auto found = CrashReportScanner::scan(reports, state, std::chrono::system_clock::now(), 10, 604800);
    ASSERT_EQ(found.size(), 1u) << c.exceptionLine;
    const auto& report = found[0];
    EXPECT_EQ(report.process, c.process);
    EXPECT_EQ(report.summary, report.url.filename().string() + " \u2014 " + c.exceptionLine);
    EXPECT_TRUE(report.url.filename().string().starts_with(c.process + "-20")) << report.url;

    struct stat info {};
    ASSERT_EQ(stat(report.url.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::ifstream in(report.url);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Process:         " + c.process + " ["), std::string::npos);
    EXPECT_NE(text.str().find("\nBacktrace:\n"), std::string::npos);
  }
  struct stat folder {};
  ASSERT_EQ(stat(reports.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
}

TEST_F(CrashHandlerTests, InstallAndUninstall) {
  struct sigaction before {};
  sigaction(SIGTRAP, nullptr, &before);
  ASSERT_TRUE(CrashHandler::install(reports, "tw"));
  EXPECT_TRUE(CrashHandler::isInstalled());
  CrashHandler::uninstall();
  EXPECT_FALSE(CrashHandler::isInstalled());
  struct sigaction after {};
  sigaction(SIGTRAP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);

  std::ofstream(root / "file") << "x";
  EXPECT_FALSE(CrashHandler::install(root / "file" / "reports", "tw"));
}

}  // namespace
}  // namespace tw
