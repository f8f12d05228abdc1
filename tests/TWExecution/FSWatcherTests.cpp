#include "TWExecution/FSWatcher.hpp"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <sstream>
#include <thread>

#include "TWCore/EventBus.hpp"
#include "TWCore/TWLog.hpp"
#include "TestSupport.hpp"
#include "tests/support/LogCapture.hpp"

namespace tw {
namespace {

using File = TWEvent::File;

class FSWatcherTests : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string root = std::filesystem::canonical(dir.path()).string() + "/p";
  EventBus bus;
  EventBus::Stream events = bus.subscribe();
  FSWatcher watcher{bus};

  void SetUp() override { std::filesystem::create_directories(root + "/app/fastlane/metadata/android/en-US"); }

  // The next file event, waiting at most a few seconds.
  std::optional<File> next(std::chrono::milliseconds within = std::chrono::seconds(5)) {
    auto event = events.receiveFor(within);
    if (!event) return std::nullopt;
    auto file = event->as<File>();
    return file ? std::optional<File>(*file) : std::nullopt;
  }
  std::vector<File> collect(std::size_t count) {
    std::vector<File> out;
    while (out.size() < count)
      if (auto event = next()) out.push_back(*event);
      else break;
    return out;
  }
  // Nothing more arrives for a while (the debounce is 0.2 s).
  bool quiet() { return !next(std::chrono::milliseconds(600)); }
};

TEST_F(FSWatcherTests, IdlesWithoutRoots) {
  std::ostringstream captured;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
  TWLog::sinks()->add_sink(sink);
  watcher.start({}, {});
  TWLog::sinks()->remove_sink(sink);
  EXPECT_NE(captured.str().find("fs-watcher: no portfolio roots configured; idling"), std::string::npos);
  EXPECT_FALSE(watcher.isRunning());

  watcher.start({root}, {});
  EXPECT_TRUE(watcher.isRunning());
  watcher.start({dir.str() + "/other"}, {});  // no effect while running
  test::writeFile(root + "/app/pubspec.yaml", "name: app\n");
  auto event = next();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->path, root + "/app/pubspec.yaml");
  watcher.stop();
  EXPECT_FALSE(watcher.isRunning());
}

TEST_F(FSWatcherTests, BurstOfNoticesBecomesOneEvent) {
  std::string meta = root + "/app/fastlane/metadata/android/en-US/";
  test::writeFile(meta + "line9.txt", "x");
  watcher.start({root}, {});
  std::vector<FSWatcher::RawFSEvent> batch;
  for (int i = 0; i < 10; ++i) batch.push_back({meta + "line" + std::to_string(i) + ".txt", 0});
  batch.back().flags = FSWatcher::flagItemCreated;
  watcher.handle(batch);
  auto event = next();
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, (File{FileEventKind::metadata, "app", meta + "line9.txt", FileChange::added}));
  EXPECT_TRUE(quiet());

  // After the flush a new notice starts a new event.
  watcher.handle({{meta + "title.txt", 0}});
  EXPECT_EQ(next()->change, FileChange::modified);
}

TEST_F(FSWatcherTests, DifferentKeysGiveSeparateEvents) {
  watcher.start({root}, {"archive"});
  watcher.handle({{root + "/app/fastlane/metadata/android/en-US/title.txt", 0},
                  {root + "/app/pubspec.yaml", 0},
                  {root + "/other/pubspec.yaml", 0},
                  {root + "/app/node_modules/x/pubspec.yaml", 0},
                  {root + "/archive/old/pubspec.yaml", 0},
                  {root + "/app/lib/main.dart", 0}});
  auto events = collect(3);
  ASSERT_EQ(events.size(), 3u);
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& e : events) seen.insert({std::string(toString(e.kind)), e.appID.value_or("-")});
  EXPECT_EQ(seen, (std::set<std::pair<std::string, std::string>>{
                      {"metadata", "app"}, {"pubspec", "app"}, {"pubspec", "other"}}));
  EXPECT_TRUE(quiet());
}

TEST_F(FSWatcherTests, CoarseNotices) {
  watcher.start({root}, {"archive"});
  auto expectSix = [&](const std::optional<std::string>& app, const std::string& path) {
    auto events = collect(6);
    ASSERT_EQ(events.size(), 6u);
    std::set<FileEventKind> kinds;
    for (const auto& e : events) {
      EXPECT_EQ(e.appID, app);
      EXPECT_EQ(e.path, path);
      EXPECT_EQ(e.change, FileChange::modified);
      kinds.insert(e.kind);
    }
    EXPECT_EQ(kinds.size(), 6u);
  };
  watcher.handle({{"/anywhere/at/all", FSWatcher::flagKernelDropped}});
  expectSix(std::nullopt, "/anywhere/at/all");

  watcher.handle({{root + "/app/ios", FSWatcher::flagMustScanSubDirs}});
  expectSix("app", root + "/app/ios/");

  watcher.handle({{root, FSWatcher::flagMustScanSubDirs}});
  expectSix(std::nullopt, root);

  watcher.handle({{root + "/archive/x", FSWatcher::flagMustScanSubDirs},
                  {"/outside", FSWatcher::flagMustScanSubDirs},
                  {root + "/app/build", FSWatcher::flagMustScanSubDirs}});
  EXPECT_TRUE(quiet());
}

TEST_F(FSWatcherTests, StopDropsPendingChanges) {
  watcher.start({root}, {});
  watcher.handle({{root + "/app/pubspec.yaml", 0}});
  watcher.stop();
  EXPECT_TRUE(quiet());
  watcher.handle({{root + "/app/pubspec.yaml", 0}});  // ignored while stopped
  EXPECT_TRUE(quiet());
}

TEST_F(FSWatcherTests, RestartWatchesOnlyTheNewRoots) {
  std::string second = dir.str() + "/q";
  std::filesystem::create_directories(second + "/beta");
  watcher.start({root}, {});
  watcher.restart({second}, {"beta"});
  test::writeFile(root + "/app/pubspec.yaml", "old root\n");
  test::writeFile(second + "/beta/pubspec.yaml", "excluded now\n");
  test::writeFile(second + "/gamma/pubspec.yaml", "new root\n");
  auto event = next();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->appID, "gamma");
  // A real write may arrive as more than one burst; every event is gamma's.
  while (auto more = next(std::chrono::milliseconds(600))) EXPECT_EQ(more->appID, "gamma");
}

TEST_F(FSWatcherTests, RealChangesReachTheBus) {
  watcher.start({root}, {});
  // A folder tree made in one go: the new folders get watches and their files are reported.
  std::filesystem::create_directories(root + "/fresh/ios/fastlane/metadata/en-US");
  test::writeFile(root + "/fresh/ios/fastlane/metadata/en-US/name.txt", "Fresh");
  std::optional<File> metadata;
  for (int i = 0; i < 5 && !metadata; ++i)
    if (auto e = next(); e && e->kind == FileEventKind::metadata) metadata = e;
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->appID, "fresh");
  EXPECT_EQ(metadata->path, root + "/fresh/ios/fastlane/metadata/en-US/name.txt");

  // Excluded changes come to nothing; the change after them does.
  test::writeFile(root + "/app/build/pubspec.yaml", "ignored\n");
  test::writeFile(root + "/app/.dart_tool/pubspec.yaml", "ignored\n");
  test::writeFile(root + "/app/answers.json", "{}");
  std::optional<File> answers;
  for (int i = 0; i < 10 && !(answers && answers->kind == FileEventKind::answers); ++i) {
    answers = next();
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->path.find("/build/"), std::string::npos);
    EXPECT_EQ(answers->path.find("/.dart_tool/"), std::string::npos);
  }
  EXPECT_EQ(answers->kind, FileEventKind::answers);

  std::filesystem::remove(root + "/app/answers.json");
  std::optional<File> removed;
  for (int i = 0; i < 5 && !(removed && removed->change == FileChange::deleted); ++i) removed = next();
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->change, FileChange::deleted);
}

TEST(FSWatcherChangeKindTests, DecidedByFlagsAndExistence) {
  test::TempDir dir;
  std::string there = (dir / "there").string();
  test::writeFile(there, "x");
  std::string gone = (dir / "gone").string();
  EXPECT_EQ(FSWatcher::changeKind(0, gone), FileChange::modified);
  EXPECT_EQ(FSWatcher::changeKind(FSWatcher::flagItemCreated, there), FileChange::added);
  EXPECT_EQ(FSWatcher::changeKind(FSWatcher::flagItemCreated, gone), FileChange::deleted);
  EXPECT_EQ(FSWatcher::changeKind(FSWatcher::flagItemRemoved, gone), FileChange::deleted);
  EXPECT_EQ(FSWatcher::changeKind(FSWatcher::flagItemRenamed, there), FileChange::modified);
  EXPECT_EQ(FSWatcher::changeKind(FSWatcher::flagItemRenamed, gone), FileChange::deleted);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Records the folders the watcher asks to watch; fails with ENOSPC after `limit` of them.
struct WatchRecorder {
  std::shared_ptr<std::vector<std::string>> watched = std::make_shared<std::vector<std::string>>();
  FolderChangeMonitor::AddWatch addWatch(std::size_t limit = SIZE_MAX) const {
    return [watched = watched, limit](int fd, const std::string& path, std::uint32_t mask) {
      if (watched->size() >= limit) {
        errno = ENOSPC;
        return -1;
      }
      watched->push_back(path);
      return FolderChangeMonitor::systemAddWatch()(fd, path, mask);
    };
  }
};

class FSWatcherBudgetTests : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string root = std::filesystem::canonical(dir.path()).string() + "/apps";
  EventBus bus;
  EventBus::Stream events = bus.subscribe();
  WatchRecorder recorder;

  void SetUp() override {
    // A realistic project: what inotify needs beside what a build, CocoaPods and Gradle leave.
    for (const char* folder :
         {"shop/lib/src/widgets", "shop/test", "shop/build/app/intermediates", "shop/.dart_tool/package_config",
          "shop/.git/objects/ab", "shop/android/app/src/main/kotlin", "shop/android/.gradle/8.0",
          "shop/android/fastlane/metadata/android/en-US/images/phoneScreenshots",
          "shop/android/fastlane/metadata/android/en-US/changelogs", "shop/ios/Pods/Firebase/Core",
          "shop/ios/Runner/Assets.xcassets/AppIcon.appiconset", "shop/ios/fastlane/metadata/en-US",
          "shop/ios/fastlane/screenshots/en-US", "shop/store-assets/icons", "shop/node_modules/left-pad",
          "shop/fastlane/metadata", "archive/old_app/android"})
      std::filesystem::create_directories(root + "/" + folder);
  }
  std::set<std::string> watchedBelowRoot() const {
    std::set<std::string> out;
    for (const auto& path : *recorder.watched) out.insert(path == root ? "." : path.substr(root.size() + 1));
    return out;
  }
};

TEST_F(FSWatcherBudgetTests, WatchesOnlyTheFoldersChangesAreClassifiedIn) {
  FSWatcher watcher(bus, {recorder.addWatch(), std::chrono::seconds(30)});
  watcher.start({root}, {"archive"});
  EXPECT_EQ(watchedBelowRoot(),
            (std::set<std::string>{".",
                                   "shop",
                                   "shop/android",
                                   "shop/android/fastlane",
                                   "shop/android/fastlane/metadata",
                                   "shop/android/fastlane/metadata/android",
                                   "shop/android/fastlane/metadata/android/en-US",
                                   "shop/android/fastlane/metadata/android/en-US/changelogs",
                                   "shop/android/fastlane/metadata/android/en-US/images",
                                   "shop/android/fastlane/metadata/android/en-US/images/phoneScreenshots",
                                   "shop/fastlane",
                                   "shop/fastlane/metadata",
                                   "shop/ios",
                                   "shop/ios/fastlane",
                                   "shop/ios/fastlane/metadata",
                                   "shop/ios/fastlane/metadata/en-US",
                                   "shop/ios/fastlane/screenshots",
                                   "shop/ios/fastlane/screenshots/en-US",
                                   "shop/store-assets",
                                   "shop/store-assets/icons"}));

  // A folder made later under the budget's trees gets its watch; one outside them does not.
  std::filesystem::create_directories(root + "/shop/lib/src/models");
  std::filesystem::create_directories(root + "/shop/ios/fastlane/metadata/de-DE");
  test::writeFile(root + "/shop/ios/fastlane/metadata/de-DE/name.txt", "Laden");
  std::optional<TWEvent> event;
  while ((event = events.receiveFor(std::chrono::seconds(5))))
    if (auto file = event->as<TWEvent::File>(); file && file->path.find("/de-DE/") != std::string::npos) break;
  ASSERT_TRUE(event);
  EXPECT_TRUE(watchedBelowRoot().count("shop/ios/fastlane/metadata/de-DE"));
  EXPECT_FALSE(watchedBelowRoot().count("shop/lib/src/models"));
  watcher.stop();
}

TEST_F(FSWatcherBudgetTests, WatchLimitFallsBackToPeriodicRefreshesOfEveryApp) {
  testsupport::LogCapture logs;
  FSWatcher watcher(bus, {recorder.addWatch(3), std::chrono::milliseconds(50)});
  watcher.start({root}, {});
  EXPECT_TRUE(watcher.isRunning());  // start-up goes on without the missing watches

  // Every refresh is the coarse "every app" notice: six events without an app id.
  std::vector<TWEvent::File> refreshes;
  while (refreshes.size() < 12) {
    auto event = events.receiveFor(std::chrono::seconds(5));
    ASSERT_TRUE(event);
    if (auto file = event->as<TWEvent::File>()) refreshes.push_back(*file);
  }
  for (const auto& file : refreshes) {
    EXPECT_EQ(file.appID, std::nullopt);
    EXPECT_EQ(file.change, FileChange::modified);
  }
  watcher.stop();

  const std::string text = logs.text();
  const std::string line = "fs-watcher: inotify watch limit reached";
  ASSERT_NE(text.find(line), std::string::npos);
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
  EXPECT_EQ(text.find("cannot watch"), std::string::npos);
}

}  // namespace
}  // namespace tw
