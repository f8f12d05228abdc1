// The container's own small pieces: the main queue, store targets, the earlier tool's folders
// and locks, the sweep loop and the pull scratch sweep.
#include <signal.h>
#include <sys/wait.h>
#include <utime.h>

#include <thread>

#include "ContainerFixture.hpp"
#include "Tidewell/Container/CertWatchdogService.hpp"
#include "Tidewell/Container/LegacyTovrik.hpp"
#include "TWDomain/StoreSync/PullTempSweeper.hpp"

namespace tw::testing {
namespace {

TEST(MainQueueTest, RunsWorkOnItsThreadAndReleasesWaitersWhenStopped) {
  MainQueue queue;
  queue.startThread();
  EXPECT_FALSE(queue.isCurrent());
  EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
  EXPECT_EQ(queue.sync([&] { return queue.sync([] { return 7; }); }), 7);  // inline when already there
  EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);

  std::promise<void> entered;
  std::promise<void> release;
  queue.post([&] {
    entered.set_value();
    release.get_future().wait();
  });
  entered.get_future().wait();
  std::thread waiter([&] { EXPECT_THROW(queue.sync([] {}), MainQueue::Stopped); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.stop();
  release.set_value();
  waiter.join();
  EXPECT_THROW(queue.sync([] {}), MainQueue::Stopped);
}

class StoreTargetsTest : public ContainerTest {};

TEST_F(StoreTargetsTest, OneStoreAppsAreStoredSortedAndBothRemovesAnEntry) {
  StoreTargetsStore store = StoreTargetsStore::live(TWPaths(root_));
  EXPECT_TRUE(store.loadAll().empty());
  store.set(StoreTargets::androidOnly, "app_b");
  auto all = store.set(StoreTargets::iosOnly, "app_a");
  EXPECT_EQ(all, (std::map<std::string, StoreTargets>{{"app_a", StoreTargets::iosOnly}, {"app_b", StoreTargets::androidOnly}}));
  const JSONValue file = JSONValue::parse(readFile(root_ / "state" / "store-targets.json"));
  EXPECT_EQ(file, JSONValue::object({{"schema_version", 1},
                                     {"apps", JSONValue::array({JSONValue::object({{"app_id", "app_a"}, {"targets", "ios"}}),
                                                                JSONValue::object({{"app_id", "app_b"}, {"targets", "android"}})})}}));
  EXPECT_EQ(store.set(StoreTargets::both, "app_a"), (std::map<std::string, StoreTargets>{{"app_b", StoreTargets::androidOnly}}));
  EXPECT_EQ(store.set(StoreTargets::both, "app_c").size(), 1u);
}

TEST_F(StoreTargetsTest, AnUnknownTargetsTextSetsTheFileAsideAndRepeatedIdsKeepTheLaterEntry) {
  writeFile(root_ / "state" / "store-targets.json",
            R"({"schema_version": 1, "apps": [{"app_id": "a", "targets": "web"}]})");
  StoreTargetsStore store = StoreTargetsStore::live(TWPaths(root_));
  EXPECT_TRUE(store.loadAll().empty());
  EXPECT_TRUE(fs::exists(root_ / "state" / "store-targets.json.corrupt"));
  EXPECT_EQ(store.set(StoreTargets::iosOnly, "b").size(), 1u);

  writeFile(root_ / "state" / "store-targets.json",
            R"({"schema_version": 1, "apps": [{"app_id": "a", "targets": "ios"}, {"app_id": "a", "targets": "android"}]})");
  EXPECT_EQ(store.loadAll().at("a"), StoreTargets::androidOnly);
  EXPECT_EQ(store.set(StoreTargets::iosOnly, "a").size(), 1u);
  EXPECT_FALSE(storeTargetsFromString("Android"));
  EXPECT_EQ(storeTargetsAllowedPlatforms(StoreTargets::iosOnly, {"android", "ios"}), std::vector<std::string>{"ios"});
  EXPECT_EQ(storeTargetsAllowedPlatforms(StoreTargets::both, {"android", "ios"}).size(), 2u);
}

TEST_F(StoreTargetsTest, TheBootLoadsTheStoredTargets) {
  writePortfolioConfig();
  writeFile(root_ / "state" / "store-targets.json",
            R"({"schema_version": 1, "apps": [{"app_id": "weather_now", "targets": "android"}]})");
  AppServices& services = make();
  services.boot();
  EXPECT_EQ(services.storeTargets().at("weather_now"), StoreTargets::androidOnly);
}

class LegacyTovrikTest : public ContainerTest {
 protected:
  static bool alive(std::int32_t pid) { return LockManager::isProcessAlive(pid); }
};

TEST_F(LegacyTovrikTest, FoldersExistOnceInOrder) {
  EXPECT_TRUE(LegacyTovrik::supportDirectories(std::nullopt, home_).empty());
  fs::create_directories(home_ / "data" / "tovrik");
  fs::create_directories(home_ / "src" / "tovrik" / ".runtime");
  EXPECT_EQ(LegacyTovrik::supportDirectories("   ", home_), std::vector<fs::path>{home_ / "data" / "tovrik"});
  auto both = LegacyTovrik::supportDirectories("~/src/tovrik", home_);
  EXPECT_EQ(both, (std::vector<fs::path>{home_ / "data" / "tovrik", home_ / "src" / "tovrik" / ".runtime"}));
  EXPECT_EQ(LegacyTovrik::supportDirectories("~/src/tovrik/.runtime", home_), both);
  EXPECT_EQ(LegacyTovrik::supportDirectories("~/missing", home_).size(), 1u);
  fs::remove_all(home_ / "data" / "tovrik");
  writeFile(home_ / "data" / "tovrik", "a file");
  EXPECT_EQ(LegacyTovrik::supportDirectories("~/src/tovrik", home_).size(), 1u);
}

TEST_F(LegacyTovrikTest, OnlyALiveLockWithAUsablePidIsHeld) {
  const fs::path folder = home_ / "data" / "tovrik";
  auto lock = [&](const std::string& body) { writeFile(folder / "locks" / "my_app.android.lock", body); };
  lock(R"({"pid": )" + std::to_string(::getpid()) + R"(, "jobId": "j1", "lane": "internal"})");
  auto held = LegacyTovrik::scan(std::nullopt, "my_app", "android", home_, alive);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->jobId, "j1");
  EXPECT_EQ(held->lane, "internal");
  EXPECT_FALSE(held->platform);
  EXPECT_FALSE(LegacyTovrik::scan(std::nullopt, "my_app", "ios", home_, alive));
  // An id that is not one plain name never reaches a path outside the locks folder.
  writeFile(folder / "escaped.android.lock", R"({"pid": )" + std::to_string(::getpid()) + "}");
  for (const std::string id : {"../escaped", "a/b", "..", ""})
    EXPECT_FALSE(LegacyTovrik::scan(std::nullopt, id, "android", home_, alive)) << id;

  for (const std::string pid : {"0", "-5", "\"123\"", "2147483648"}) {
    lock(R"({"pid": )" + pid + "}");
    EXPECT_FALSE(LegacyTovrik::heldLock(folder, "my_app", "android", alive)) << pid;
  }
  bool asked = false;
  lock(R"({"pid": 2147483648})");
  LegacyTovrik::heldLock(folder, "my_app", "android", [&](std::int32_t) { return asked = true; });
  EXPECT_FALSE(asked);

  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  lock(R"({"pid": )" + std::to_string(gone) + "}");
  EXPECT_FALSE(LegacyTovrik::heldLock(folder, "my_app", "android", alive));
  EXPECT_TRUE(fs::exists(folder / "locks" / "my_app.android.lock"));  // never removed
}

TEST(SweepSchedulerTest, DueTestFollowsTheLastSweep) {
  char pattern[] = "/tmp/tw-sweep-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const Instant now = std::chrono::system_clock::now();
  EXPECT_TRUE(SweepScheduler::shouldRunSweep(dir, now, 23.0));
  auto write = [&](Instant at) {
    std::ofstream(dir / "sweep-state.json") << R"({"last_sweep_at_iso": ")" + ISODate::string(at) + "\"}";
  };
  write(now - std::chrono::hours(22));
  EXPECT_FALSE(SweepScheduler::shouldRunSweep(dir, now, 23.0));
  write(now - std::chrono::hours(23));
  EXPECT_TRUE(SweepScheduler::shouldRunSweep(dir, now, 23.0));
  std::ofstream(dir / "sweep-state.json") << "garbage";
  EXPECT_TRUE(SweepScheduler::shouldRunSweep(dir, now, 23.0));
  fs::remove_all(dir);
}

TEST(SweepSchedulerTest, AFailedStoreSweepEndsTheCycleAndLaterFailuresDoNot) {
  SweepCancelEvent cancel;
  std::vector<std::string> steps;
  std::vector<double> sleeps;
  bool storeSweepFails = true;
  SweepScheduler::Deps deps;
  deps.sleepOrCancel = [&](double seconds) {
    sleeps.push_back(seconds);
    if (sleeps.size() == 3) cancel.set();
    return cancel.isSet();
  };
  deps.shouldRunSweep = [](Instant) { return true; };
  deps.portfolioSweep = [&] {
    steps.push_back("portfolio");
    if (storeSweepFails) {
      storeSweepFails = false;
      throw ServiceUnavailable("Store-state sweep");
    }
    cancel.set();  // the later steps of a started cycle still run
  };
  deps.reviewSweep = [&] {
    steps.push_back("reviews");
    throw std::runtime_error("no reviews");
  };
  deps.crashSweep = [&] { steps.push_back("crashes"); };
  deps.runNotifications = [&] { steps.push_back("notifications"); };
  deps.certRefresh = [&]() -> std::int64_t {
    steps.push_back("certificates");
    return 0;
  };
  deps.now = [] { return std::chrono::system_clock::now(); };
  SweepScheduler::run(deps, cancel);
  EXPECT_EQ(sleeps, (std::vector<double>{30, 1800, 1800}));
  EXPECT_EQ(steps, (std::vector<std::string>{"portfolio", "portfolio", "reviews", "crashes", "notifications",
                                             "certificates"}));

  SweepCancelEvent set;
  set.set();
  EXPECT_TRUE(set.sleepOrCancel(3600));  // returns at once
}

TEST(CertWatchdogServiceTest, SweepsTheConfiguredKeysIntoTheDataRoot) {
  char pattern[] = "/tmp/tw-certwatch-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "keys");
  std::ofstream(root / "keys/AuthKey_K1.json") << "{\"key_id\": \"K1\"}";
  const Instant at = Instant(std::chrono::seconds(1'780'000'000));
  const CertWatchdogService service(root / "data", [at] { return at; });

  EXPECT_FALSE(service.lastState());
  EXPECT_EQ(service.scanAndSave((root / "keys/*.json").string()), 1);
  const auto state = service.lastState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->checkedAt, ISODate::string(at));
  ASSERT_EQ(state->items.size(), 1u);
  EXPECT_EQ(state->items[0].label, "K1");
  // No key glob configured: no key items, and the state is still written.
  EXPECT_EQ(service.scanAndSave(""), 0);
  std::filesystem::remove_all(root);
}

TEST_F(ContainerTest, PullScratchEntriesOlderThanTheAgeAreRemoved) {
  const fs::path old = root_ / "play-pull-temp" / "old";
  const fs::path fresh = root_ / "asc-pull-temp" / "fresh.json";
  writeFile(old / "file", "x");
  writeFile(fresh, "y");
  const std::time_t eightDaysAgo = std::time(nullptr) - 8 * 86400;
  utimbuf times{eightDaysAgo, eightDaysAgo};
  ASSERT_EQ(::utime(old.c_str(), &times), 0);
  EXPECT_EQ(PullTempSweeper::sweep(root_, std::chrono::system_clock::now(), 604800), 1);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(PullTempSweeper::sweep(home_ / "missing", std::chrono::system_clock::now(), 604800), 0);
}

}  // namespace
}  // namespace tw::testing
