#include <gtest/gtest.h>

#include <thread>

#include "TWExecution/RunStateStore.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

TEST(RunStateStoreTest, LastRunsPersistSortedAndNewerActiveRunsSurviveOldCleanUps) {
  TempFolder folder;
  const TWPaths paths(folder / "data");
  {
    RunStateStore store(paths);
    EXPECT_FALSE(store.lastRun("notes"));
    EXPECT_FALSE(std::filesystem::exists(paths.stateFile("run-state.json")));
    std::thread other([&] { store.recordStart("weather", "j0", "emulator-5554", RunMode::profile); });
    store.recordStart("notes", "j1", "linux", RunMode::debug);
    other.join();
    store.recordStart("notes", "j2", "ios1", RunMode::release);
    store.clearActive("notes", "j1");
    EXPECT_EQ(store.activeRun("notes"), (ActiveRun{"j2", "ios1", RunMode::release}));
    store.clearActive("notes", std::nullopt);
    EXPECT_FALSE(store.activeRun("notes"));

    store.recordError("notes", "j1", 1, std::nullopt, {"a"});
    store.recordError("notes", "j2", 3, "ios1", {"b", "c"});
    EXPECT_EQ(store.lastError("notes")->tail, (std::vector<std::string>{"b", "c"}));
    store.clearLastError("weather");
    store.clearLastError("notes");
    EXPECT_FALSE(store.lastError("notes"));
  }
  const auto file = readText(paths.stateFile("run-state.json"));
  EXPECT_LT(file.find("\"notes\""), file.find("\"weather\"")) << file;
  EXPECT_NE(file.find("\"schema_version\""), std::string::npos) << file;

  RunStateStore reread(paths);
  auto notes = reread.lastRun("notes");
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->deviceId, "ios1");
  EXPECT_EQ(notes->mode, RunMode::release);
  EXPECT_EQ(std::chrono::time_point_cast<std::chrono::seconds>(notes->startedAt), notes->startedAt);
  EXPECT_EQ(reread.lastRun("weather")->mode, RunMode::profile);
}

TEST(RunStateStoreTest, UnreadableFilesStartEmpty) {
  TempFolder folder;
  const TWPaths paths(folder / "data");
  const auto file = paths.stateFile("run-state.json");
  const std::string record = R"({"app_id":"a","device_id":"d1","mode":"debug","started_at":"2024-05-01T10:00:00Z"})";
  const std::string later = R"({"app_id":"a","device_id":"d2","mode":"debug","started_at":"2024-05-01T11:00:00Z"})";
  writeText(file, R"({"schema_version":1,"last_runs":[)" + record + "," + later + "]}");
  EXPECT_EQ(RunStateStore(paths).lastRun("a")->deviceId, "d2");

  writeText(file, R"({"schema_version":2,"last_runs":[]})");
  EXPECT_FALSE(RunStateStore(paths).lastRun("a"));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt"));

  writeText(file, R"({"schema_version":1,"last_runs":[{"app_id":"a","device_id":"d","mode":"turbo","started_at":"2024-05-01T10:00:00Z"}]})");
  EXPECT_FALSE(RunStateStore(paths).lastRun("a"));
  EXPECT_TRUE(std::filesystem::exists(file.string() + ".corrupt"));
}

}  // namespace
}  // namespace tw
