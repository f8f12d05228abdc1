// Reading windows of a job's saved log: clamping, UTF-8 at the edges, and the files it refuses.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using LogWindow = FastlaneRunner::LogTail;

class LogTailTest : public ::testing::Test {
 protected:
  LogWindow read(const std::string& jobId, std::int64_t from, std::int64_t maxBytes) {
    return FastlaneRunner::readLogTail(jobs_, jobId, from, maxBytes);
  }
  testsupport::TempFolder folder_{"tw-log-tail"};
  std::filesystem::path jobs_ = folder_ / "jobs";
};

TEST_F(LogTailTest, WindowsAreClampedToTheFile) {
  testsupport::writeText(jobs_ / "a1b2c3d4e5f6.log", "0123456789");
  struct Case {
    std::int64_t from, maxBytes;
    LogWindow expected;
  };
  const Case cases[] = {
      {0, 4, {"a1b2c3d4e5f6", 0, 4, 10, "0123"}},
      {6, 100, {"a1b2c3d4e5f6", 6, 10, 10, "6789"}},
      {-5, 2, {"a1b2c3d4e5f6", 0, 2, 10, "01"}},
      {50, 10, {"a1b2c3d4e5f6", 10, 10, 10, ""}},
      {3, 0, {"a1b2c3d4e5f6", 3, 3, 10, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(read("a1b2c3d4e5f6", c.from, c.maxBytes), c.expected) << c.from;
}

TEST_F(LogTailTest, ACharacterCutAtAnEdgeBecomesAReplacement) {
  testsupport::writeText(jobs_ / "job.log", "a\xc3\xa9z");  // "aéz"
  EXPECT_EQ(read("job", 0, 2).data, "a\xef\xbf\xbd");
  EXPECT_EQ(read("job", 2, 2).data, "\xef\xbf\xbdz");
  EXPECT_EQ(read("job", 0, 4).data, "a\xc3\xa9z");
}

TEST_F(LogTailTest, MissingLogsLinksFifosAndUnsafeIdsReadAsNothing) {
  const LogWindow nothing{"", 7, 7, 0, ""};
  auto expectNothing = [&](const std::string& jobId) {
    LogWindow expected = nothing;
    expected.jobId = jobId;
    EXPECT_EQ(read(jobId, 7, 100), expected) << jobId;
  };
  expectNothing("missing");

  testsupport::writeText(folder_ / "secret.log", "do not show");
  std::filesystem::create_directories(jobs_);
  std::filesystem::create_symlink(folder_ / "secret.log", jobs_ / "linked.log");
  expectNothing("linked");
  expectNothing("../secret");
  expectNothing("");
  expectNothing(std::string(65, 'a'));

  ASSERT_EQ(::mkfifo((jobs_ / "fifo.log").c_str(), 0600), 0);
  expectNothing("fifo");
  std::filesystem::create_directories(jobs_ / "folder.log");
  expectNothing("folder");
}

}  // namespace
}  // namespace tw
