#include <gtest/gtest.h>

#include "TWExecution/AppCheckTokenScanner.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::TempFolder;

std::shared_ptr<ToolLocator> locatorWithAdb(const std::optional<std::filesystem::path>& adb, const std::filesystem::path& home) {
  ToolLocator::Settings settings;
  if (adb) settings.overrides[Tool::adb] = adb->string();
  settings.environment = std::map<std::string, std::string>{{"PATH", ""}};
  settings.home = home.string();
  settings.homebrewDirs = std::vector<std::string>{};
  settings.captureLoginShell = [] { return std::optional<ToolLocator::LoginShellSnapshot>{}; };
  return std::make_shared<ToolLocator>(settings);
}

// The job's events once it has ended, as short texts: "meta: …", "stdout: …", "token: …", "done: 0".
std::vector<std::string> finishedEvents(JobManager& jobs, const std::string& jobID) {
  EXPECT_TRUE(testsupport::eventually([&] { return jobs.isDone(jobID); }));
  std::vector<std::string> texts;
  const auto snapshot = jobs.snapshot(jobID, 0);
  for (const auto& envelope : snapshot->events) {
    const auto& value = envelope.event.value;
    if (const auto* log = std::get_if<JobEvent::Log>(&value)) {
      const char* stream = log->stream == JobEvent::Stream::meta ? "meta" : log->stream == JobEvent::Stream::stdOut ? "stdout" : "stderr";
      texts.push_back(std::string(stream) + ": " + log->line);
    } else if (const auto* token = std::get_if<JobEvent::Token>(&value)) {
      texts.push_back("token: " + token->token);
    } else if (const auto* done = std::get_if<JobEvent::Done>(&value)) {
      texts.push_back("done: " + std::to_string(done->exitCode));
    } else if (const auto* error = std::get_if<JobEvent::Error>(&value)) {
      texts.push_back("error: " + error->message);
    } else if (const auto* status = std::get_if<JobEvent::Status>(&value)) {
      texts.push_back("status: " + status->phase);
    }
  }
  return texts;
}

TEST(AppCheckTokenScannerTest, FindsTokensInAnAndroidLog) {
  TempFolder folder;
  auto adb = testsupport::writeScript(folder / "adb", R"SH(
echo "12-17 10:00:00 I/Other: id 11111111-2222-3333-4444-555555555555"
echo "12-17 10:00:01 D/DebugAppCheckProvider: Enter this debug secret into the allow list: abcdef01-2345-6789-abcd-ef0123456789"
echo ""
echo "adb: device offline" >&2
echo "Firebase App Check Debug Token: ABCDEF01-2345-6789-ABCD-EF0123456789"
)SH");
  auto jobs = std::make_shared<JobManager>();
  auto jobID = AppCheckTokenScanner::scan(AppCheckTokenScanner::AndroidSerial{"emulator-5554"}, jobs,
                                          locatorWithAdb(adb, folder / "home"));
  EXPECT_EQ(jobs->summary(jobID)->kind, "appcheck-token");
  EXPECT_EQ(jobs->summary(jobID)->meta.at("deviceId"), "emulator-5554");
  auto events = finishedEvents(*jobs, jobID);
  auto has = [&](const std::string& text) { return std::find(events.begin(), events.end(), text) != events.end(); };
  EXPECT_TRUE(has("meta: $ " + adb.string() + " -s emulator-5554 logcat -d"));
  EXPECT_TRUE(has("token: ABCDEF01-2345-6789-ABCD-EF0123456789"));
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.starts_with("token: "); }), 1);
  EXPECT_FALSE(has("token: 11111111-2222-3333-4444-555555555555"));
  EXPECT_TRUE(has("stderr: adb: device offline"));
  EXPECT_TRUE(has("meta: Register the token in Firebase Console → App Check → your app → ⋮ → Manage debug tokens."));
  EXPECT_EQ(events.back(), "done: 0");
}

TEST(AppCheckTokenScannerTest, PhysicalIPhonesMissingAdbAndTimeOuts) {
  TempFolder folder;
  auto jobs = std::make_shared<JobManager>();
  auto nowhere = locatorWithAdb(std::nullopt, folder / "home");
  auto physical = finishedEvents(*jobs, AppCheckTokenScanner::scan(AppCheckTokenScanner::IosPhysical{}, jobs, nowhere));
  EXPECT_EQ(physical.size(), 10u);
  EXPECT_EQ(physical[1], "meta: Physical iPhones can't be log-scanned from here.");
  EXPECT_EQ(physical.back(), "done: 0");

  auto missing = finishedEvents(*jobs, AppCheckTokenScanner::scan(AppCheckTokenScanner::AndroidSerial{"x"}, jobs, nowhere));
  EXPECT_EQ(missing.back(), "error: adb not found — install the Android SDK platform-tools");

  auto hanging = testsupport::writeScript(folder / "adb", "exec sleep 30\n");
  auto slow = finishedEvents(*jobs, AppCheckTokenScanner::scan(AppCheckTokenScanner::AndroidSerial{"x"}, jobs,
                                                              locatorWithAdb(hanging, folder / "home"), 0.3));
  EXPECT_NE(std::find(slow.begin(), slow.end(), "meta: scan timed out after 0s"), slow.end());
  EXPECT_NE(std::find(slow.begin(), slow.end(), "meta: No App Check debug token found in the log buffer."), slow.end());
  EXPECT_EQ(slow.back(), "done: -1");

  auto cancelled = AppCheckTokenScanner::scan(AppCheckTokenScanner::AndroidSerial{"x"}, jobs, locatorWithAdb(hanging, folder / "home"));
  ASSERT_TRUE(testsupport::eventually([&] { return jobs->snapshot(cancelled, 0)->events.size() >= 2; }));
  EXPECT_TRUE(jobs->cancel(cancelled));
  EXPECT_EQ(finishedEvents(*jobs, cancelled).back(), "error: cancelled");
}

}  // namespace
}  // namespace tw
