#include "TWCore/CrashReportScanner.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sstream>

#include "TWCore/ErrorJournal.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const Instant NOW = sys_days{year{2026} / 12 / 15} + hours(12);
constexpr double WEEK = 604800;

class CrashReportScannerTests : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-crashscan-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    reports = root / "logs" / "crash-reports";
    state = root / "logs" / "crash-cursor.json";
    fs::create_directories(reports);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path addReport(const std::string& name, Instant modified, const std::string& body = "Exception Type:  SIGSEGV\n") {
    fs::path path = reports / name;
    std::ofstream(path, std::ios::binary) << body;
    setTime(path, modified);
    return path;
  }
  static void setTime(const fs::path& path, Instant modified) {
    auto since = modified.time_since_epoch();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = duration_cast<seconds>(since).count();
    times[0].tv_nsec = times[1].tv_nsec = (duration_cast<nanoseconds>(since) % seconds(1)).count();
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  std::vector<std::string> scanNames(std::size_t limit = 10) {
    std::vector<std::string> names;
    for (const auto& r : CrashReportScanner::scan(reports, state, NOW, limit, WEEK)) names.push_back(r.url.filename().string());
    return names;
  }

  fs::path root, reports, state;
};

TEST_F(CrashReportScannerTests, FirstStartLooksBackAWeekThenOnlyNewReports) {
  addReport("Tidewell-2026-12-14-101010.ips", NOW - hours(24));
  addReport("tw-2026-12-13-101010.crash", NOW - hours(48));
  addReport("Tidewell-2026-12-07-101010.ips", NOW - hours(24 * 8));
  auto found = CrashReportScanner::scan(reports, state, NOW, 10, WEEK);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].process, "tw");
  EXPECT_EQ(found[0].date, NOW - hours(48));
  EXPECT_EQ(found[1].process, "Tidewell");
  EXPECT_EQ(found[1].url, reports / "Tidewell-2026-12-14-101010.ips");
  EXPECT_EQ(CrashReportScanner::lastSeen(state), NOW - hours(24));
  EXPECT_TRUE(scanNames().empty());

  addReport("Tidewell-2026-12-15-101010.ips", NOW - hours(1));
  EXPECT_EQ(scanNames(), (std::vector<std::string>{"Tidewell-2026-12-15-101010.ips"}));
}

TEST_F(CrashReportScannerTests, WatermarkWithoutReports) {
  EXPECT_TRUE(scanNames().empty());
  EXPECT_EQ(CrashReportScanner::lastSeen(state), NOW - hours(24 * 7));

  // A folder that does not exist: an old watermark moves up to the look-back, a recent one stays.
  fs::remove_all(reports);
  CrashReportScanner::saveLastSeen(state, NOW - hours(24 * 30));
  EXPECT_TRUE(scanNames().empty());
  EXPECT_EQ(CrashReportScanner::lastSeen(state), NOW - hours(24 * 7));
  CrashReportScanner::saveLastSeen(state, NOW - hours(1));
  EXPECT_TRUE(scanNames().empty());
  EXPECT_EQ(CrashReportScanner::lastSeen(state), NOW - hours(1));
}

TEST_F(CrashReportScannerTests, OnlyReportsClearlyNewerThanTheWatermark) {
  Instant mark = NOW - hours(2);
  CrashReportScanner::saveLastSeen(state, mark);
  addReport("Tidewell-equal.ips", mark);
  addReport("Tidewell-half-ms.ips", mark + microseconds(500));
  addReport("Tidewell-two-ms.ips", mark + milliseconds(2));
  EXPECT_EQ(scanNames(), (std::vector<std::string>{"Tidewell-two-ms.ips"}));
}

TEST_F(CrashReportScannerTests, LimitKeepsTheNewestAndTheWatermarkPassesAll) {
  for (int i = 0; i < 12; ++i) addReport("tw-2026-12-15-0000" + std::to_string(10 + i) + ".crash", NOW - hours(12 - i));
  auto names = scanNames();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names.front(), "tw-2026-12-15-000012.crash");
  EXPECT_EQ(names.back(), "tw-2026-12-15-000021.crash");
  EXPECT_TRUE(scanNames().empty());
  EXPECT_TRUE(CrashReportScanner::scan(reports, state, NOW, 0, WEEK).empty());
}

TEST_F(CrashReportScannerTests, NamesThatCount) {
  for (const char* name : {"Tidewell-2026-12-15-101010.ips", "tw-2026-12-15-101010.crash", "tidewell-2026-12-15-101010.ips",
                           "Other-2026-12-15-101010.ips", "Tidewell-2026-12-15-101010.diag",
                           "Tidewell-2026-12-15-101010.IPS", "tw-helper.crash"}) {
    addReport(name, NOW - hours(1));
  }
  fs::create_directories(reports / "Tidewell-folder.ips");  // attributes without content
  auto names = scanNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Tidewell-2026-12-15-101010.ips", "Tidewell-folder.ips",
                                             "tw-2026-12-15-101010.crash"}));
}

TEST_F(CrashReportScannerTests, Summaries) {
  const std::string header = R"({"app_name":"Tidewell","bug_type":"309"})";
  auto frames = [](int count, bool skipSecond) {
    std::string out = "[";
    for (int i = 1; i <= count; ++i) {
      if (i > 1) out += ",";
      out += (skipSecond && i == 2) ? R"({"imageOffset":1})" : R"({"symbol":"f)" + std::to_string(i) + R"("})";
    }
    return out + "]";
  };
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  } cases[] = {
      {"Tidewell-full.ips",
       header + "\n" + R"({"exception":{"type":"EXC_BAD_ACCESS","signal":"SIGSEGV"},"termination":{"indicator":"Segmentation fault: 11"},"faultingThread":1,"threads":[{"frames":[]},{"frames":)" +
           frames(7, false) + "}]}",
       "EXC_BAD_ACCESS SIGSEGV \u2014 Segmentation fault: 11 \u2014 at f1 \u2190 f2 \u2190 f3 \u2190 f4 \u2190 f5"},
      {"Tidewell-skipped-frames.ips",
       header + "\n" + R"({"exception":{"signal":"SIGABRT"},"faultingThread":0,"threads":[{"frames":)" + frames(7, true) + "}]}",
       "SIGABRT \u2014 at f1 \u2190 f3 \u2190 f4 \u2190 f5 \u2190 f6"},
      {"Tidewell-bad-index.ips",
       header + "\n" + R"({"exception":{"type":"EXC_CRASH"},"faultingThread":3,"threads":[{"frames":)" + frames(2, false) + "}]}",
       "EXC_CRASH"},
      {"Tidewell-unsymbolised.ips", header + "\n" + R"({"faultingThread":0,"threads":[{"frames":[{"imageOffset":4}]}]})",
       "Tidewell-unsymbolised.ips"},
      {"Tidewell-empty-body.ips", header + "\n{\"other\":1}", "Tidewell-empty-body.ips"},
      {"Tidewell-header-only.ips", header + "\n", "Tidewell-header-only.ips"},
      {"Tidewell-bad-json.ips", "header\nnot json\nException Type:  EXC_CRASH (SIGABRT)\n",
       "Tidewell-bad-json.ips \u2014 Exception Type:  EXC_CRASH (SIGABRT)"},
      {"tw-2026-12-15-101010.crash", "Process: tw [12]\nException Type:  SIGSEGV (Segmentation fault)\nMore: x\n",
       "tw-2026-12-15-101010.crash \u2014 Exception Type:  SIGSEGV (Segmentation fault)"},
      {"tw-2026-12-15-101011.crash", "Process: tw\n  Exception Type: indented\n", "tw-2026-12-15-101011.crash"},
      {"tw-2026-12-15-101012.crash", "Exception Type: \xff\xfe\n", "tw-2026-12-15-101012.crash"},
  };
  for (const auto& c : cases) {
    auto path = addReport(c.name, NOW);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.body;
    EXPECT_EQ(CrashReportScanner::summarize(path), c.expected) << c.name;
  }
  EXPECT_EQ(CrashReportScanner::summarize(reports / "Tidewell-missing.ips"), "Tidewell-missing.ips");
}

TEST_F(CrashReportScannerTests, WatermarkFile) {
  std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  Instant mark = sys_days{year{2026} / 1 / 2} + milliseconds(250);
  CrashReportScanner::saveLastSeen(state, mark);
  std::setlocale(LC_ALL, oldLocale.c_str());
  std::ifstream in(state);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, R"({"lastSeen":1767312000.25})");
  EXPECT_EQ(CrashReportScanner::lastSeen(state), mark);

  struct Case {
    std::string content;
    std::optional<Instant> expected;
  } cases[] = {
      {R"({"lastSeen":1767312000,"other":"x"})", sys_days{year{2026} / 1 / 2}},
      {R"({"lastSeen":"1767312000"})", std::nullopt},
      {R"({"seen":1})", std::nullopt},
      {R"([1767312000])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    std::ofstream(state, std::ios::trunc) << c.content;
    EXPECT_EQ(CrashReportScanner::lastSeen(state), c.expected) << c.content;
  }
  EXPECT_EQ(CrashReportScanner::lastSeen(root / "missing.json"), std::nullopt);
  // A watermark too far out for the clock is held at its limit, not overflowed.
  std::ofstream(state, std::ios::trunc) << R"({"lastSeen":1e300})";
  EXPECT_TRUE(CrashReportScanner::lastSeen(state).has_value());
}

TEST_F(CrashReportScannerTests, ReportsAreJournaled) {
  TWPaths paths(root);
  EXPECT_EQ(CrashReportScanner::defaultDirectory(paths), reports);
  EXPECT_EQ(CrashReportScanner::defaultStateFile(paths), state);
  Instant crashed = NOW - hours(3) + milliseconds(120);
  addReport("tw-2026-12-15-090000.crash", crashed, "Exception Type:  SIGBUS (Bus error)\n");
  ErrorJournal journal(paths.logsDirectory(), {}, "launch01", std::nullopt);
  CrashReportScanner::record(CrashReportScanner::scan(reports, state, NOW, 10, WEEK), journal);
  auto records = journal.read(10);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].source, "crash_report");
  EXPECT_EQ(records[0].category, "tw");
  EXPECT_EQ(records[0].message, "tw-2026-12-15-090000.crash \u2014 Exception Type:  SIGBUS (Bus error)");
  EXPECT_EQ(records[0].context.at("crashedAt"), "2026-12-15T09:00:00Z");
  EXPECT_EQ(records[0].context.at("path"), (reports / "tw-2026-12-15-090000.crash").string());
  EXPECT_EQ(records[0].ts, "2026-12-15T09:00:00.120Z");
}

}  // namespace
}  // namespace tw
