#include <gtest/gtest.h>

#include <thread>

#include "TWExecution/FlutterRunner.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FakeFlutter.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/Thrown.hpp"

namespace tw {
namespace {

using testsupport::eventually;
using testsupport::TempFolder;
using testsupport::thrown;


std::vector<std::string> logLines(JobManager& jobs, const std::string& jobID) {
  std::vector<std::string> lines;
  const auto snapshot = jobs.snapshot(jobID, 0);
  for (const auto& envelope : snapshot->events) {
    if (const auto* log = std::get_if<JobEvent::Log>(&envelope.event.value)) lines.push_back(log->line);
  }
  return lines;
}

bool hasLine(JobManager& jobs, const std::string& jobID, const std::string& line) {
  auto lines = logLines(jobs, jobID);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct RunnerFixture {
  TempFolder folder;
  JobManager jobs;
  std::filesystem::path flutter = testsupport::writeFakeFlutter(folder.path());
  std::unique_ptr<ToolLocator> locator = testsupport::locatorFindingFlutter(flutter, folder / "home");
  FlutterRunner runner{jobs, *locator, TWPaths(folder / "data"), 5.0};
};

TEST(FlutterRunnerTest, RunsReloadsAndStopsOneLiveRunPerApp) {
  RunnerFixture f;
  auto jobID = f.runner.start("notes", f.folder.str(), "emulator-5554", RunMode::debug, 0);
  EXPECT_EQ(f.jobs.summary(jobID)->meta.at("refreshHz"), "0");
  EXPECT_EQ(f.runner.activeRun("notes"), (ActiveRun{jobID, "emulator-5554", RunMode::debug}));
  auto conflict = thrown<FlutterRunError>([&] { f.runner.start("notes", f.folder.str(), "x", RunMode::debug, 60); });
  EXPECT_EQ(*conflict, FlutterRunError::conflict("notes", jobID));

  ASSERT_TRUE(eventually([&] { return hasLine(f.jobs, jobID, "args: run -d emulator-5554 --no-version-check"); }));
  EXPECT_TRUE(eventually([&] { return hasLine(f.jobs, jobID, "Launching"); }));  // colours and trailing blanks cleaned
  EXPECT_TRUE(hasLine(f.jobs, jobID, "$ " + f.flutter.string() + " run -d emulator-5554 --no-version-check  (cwd=" +
                                         f.folder.str() + ")"));
  EXPECT_FALSE(f.runner.send("q", "notes"));
  EXPECT_TRUE(f.runner.hotReload("notes"));
  EXPECT_TRUE(eventually([&] { return hasLine(f.jobs, jobID, "Reloaded 1 of 1 libraries"); }));
  EXPECT_TRUE(f.runner.hotRestart("notes"));
  EXPECT_TRUE(eventually([&] { return hasLine(f.jobs, jobID, "Restarted application"); }));

  EXPECT_FALSE(f.runner.stop("notes", "an-old-job"));
  EXPECT_TRUE(f.runner.stop("notes"));
  ASSERT_TRUE(eventually([&] { return f.jobs.isDone(jobID); }));
  EXPECT_EQ(f.jobs.outcome(jobID)->exitCode, 0);
  EXPECT_FALSE(f.runner.activeRun("notes"));
  EXPECT_FALSE(f.runner.state().activeRun("notes"));
  EXPECT_EQ(f.runner.state().lastRun("notes")->deviceId, "emulator-5554");
  EXPECT_FALSE(f.runner.stop("notes"));
}

TEST(FlutterRunnerTest, UnexpectedExitRecordsTheLastErrorAndCancelStops) {
  RunnerFixture f;
  auto jobID = f.runner.start("notes", f.folder.str(), "linux", RunMode::release, 120);
  ASSERT_TRUE(eventually([&] { return hasLine(f.jobs, jobID, "Launching"); }));
  // Cancelling the job stops the run: a requested stop leaves no last error.
  EXPECT_TRUE(f.jobs.cancel(jobID));
  ASSERT_TRUE(eventually([&] { return f.jobs.isDone(jobID); }));
  EXPECT_FALSE(f.runner.state().lastError("notes"));

  testsupport::writeText(f.folder / "crash", "3");
  auto second = f.runner.start("notes", f.folder.str(), "linux", RunMode::profile, 0);
  ASSERT_TRUE(eventually([&] { return f.jobs.isDone(second); }));
  EXPECT_EQ(f.jobs.outcome(second)->exitCode, 3);
  auto error = f.runner.state().lastError("notes");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->jobID, second);
  EXPECT_EQ(error->exitCode, 3);
  EXPECT_EQ(error->tail, (std::vector<std::string>{"Gradle task failed", "BUILD FAILED"}));
  EXPECT_FALSE(f.runner.activeRun("notes"));
}

TEST(FlutterRunnerTest, MissingFlutterAndFailedSpawn) {
  TempFolder folder;
  JobManager jobs;
  auto missing = testsupport::locatorFindingFlutter(std::nullopt, folder / "home");
  FlutterRunner runner(jobs, *missing, TWPaths(folder / "data"), 5.0);
  EXPECT_EQ(thrown<FlutterRunError>([&] { runner.start("a", folder.str(), "d", RunMode::debug, 0); })->errorCase,
            FlutterRunError::Case::flutterNotFound);
  EXPECT_TRUE(jobs.summaries().empty());

  auto flutter = testsupport::writeFakeFlutter(folder.path());
  auto locator = testsupport::locatorFindingFlutter(flutter, folder / "home");
  FlutterRunner spawning(jobs, *locator, TWPaths(folder / "data"), 5.0);
  auto failure = thrown<FlutterRunError>([&] { spawning.start("a", (folder / "no-such-dir").string(), "d", RunMode::debug, 0); });
  EXPECT_EQ(failure->errorCase, FlutterRunError::Case::spawnFailed);
  EXPECT_TRUE(failure->message.starts_with("could not spawn flutter: ")) << failure->message;
  EXPECT_FALSE(spawning.activeRun("a"));
  EXPECT_EQ(spawning.state().lastRun("a")->deviceId, "d");
}

TEST(FlutterRunnerTest, ChildEnvironmentAndLineCleaning) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "sdk" / "bin");
  auto real = testsupport::writeScript(folder / "sdk" / "bin" / "flutter", "exit 0\n");
  std::filesystem::create_directories(folder / "links");
  std::filesystem::create_symlink(real, folder / "links" / "flutter");
  auto environment = FlutterRunner::runEnvironment(
      (folder / "links" / "flutter").string(),
      {{"PATH", "/usr/bin:/bin:/usr/bin"}, {"SSH_AUTH_SOCK", "/tmp/agent"}, {"LANG", "de_DE.UTF-8"}, {"DISPLAY", ":0"}},
      (folder / "home").string(), std::string("/login/bin"), {{"JAVA_HOME", "/jdk"}, {"PATH", "/ignored"}});
  EXPECT_EQ(environment.count("SSH_AUTH_SOCK"), 0u);
  EXPECT_EQ(environment["LANG"], "de_DE.UTF-8");
  EXPECT_EQ(environment["LC_ALL"], "de_DE.UTF-8");  // the person's locale, not one the machine may lack
  EXPECT_EQ(environment["JAVA_HOME"], "/jdk");
  EXPECT_EQ(environment["DISPLAY"], ":0");
  auto expectedTail = ":" + (folder / "sdk" / "bin").string();
  EXPECT_TRUE(environment["PATH"].starts_with("/login/bin:/usr/bin:/bin")) << environment["PATH"];
  EXPECT_TRUE(environment["PATH"].ends_with(expectedTail)) << environment["PATH"];

  EXPECT_EQ(FlutterRunner::cleanLine("\x1B[1;31mError\x1B[0m  \t"), "Error");
  EXPECT_EQ(FlutterRunner::cleanLine("\x1B]0;title\x07\x1B[2K\r"), "");
  EXPECT_EQ(FlutterRunner::cleanLine("  keep leading"), "  keep leading");
  EXPECT_EQ(FlutterRunner::arguments("ios1", RunMode::release),
            (std::vector<std::string>{"run", "-d", "ios1", "--no-version-check", "--release"}));
}

}  // namespace
}  // namespace tw
