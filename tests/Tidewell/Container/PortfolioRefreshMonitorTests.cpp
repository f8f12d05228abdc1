#include "Tidewell/Container/PortfolioRefreshMonitor.hpp"

#include <gtest/gtest.h>

#include <condition_variable>

#include "TWCore/TWError.hpp"
#include "tests/support/ChildProcess.hpp"

namespace tw {
namespace {

// A store whose Play sync of "pkg.hold" waits until the test opens the gate.
struct HeldStore {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool open = false;
  std::vector<bool> forces;

  void sync(const std::string& pkg, bool force) {
    std::unique_lock lock(mutex);
    forces.push_back(force);
    if (pkg == "pkg.fail") throw TWError::ioFailed("quota exceeded");
    if (pkg != "pkg.hold") return;
    holding = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  void waitHolding() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return holding; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

struct Toast {
  ToastTone tone;
  std::string title;
  std::optional<std::string> detail;
};

class PortfolioRefreshMonitorTest : public ::testing::Test {
 protected:
  std::shared_ptr<PortfolioSync> makeSync(std::vector<std::string> packages) {
    PortfolioSync::Deps deps;
    deps.runtimeDir = "/nonexistent-tw-runtime";
    deps.scanApps = [packages] {
      std::vector<PortfolioSync::SweepApp> apps;
      for (const auto& pkg : packages) apps.push_back({"app-" + pkg, pkg, "/nonexistent"});
      return apps;
    };
    deps.playSync = [this](const std::string& pkg, bool force) { store_.sync(pkg, force); };
    deps.ascSync = [](const std::string&, bool) {};
    deps.readIosBundleId = [](const std::filesystem::path&) { return std::nullopt; };
    deps.invalidateScanner = [] {};
    deps.sleep = [](double) {};
    deps.now = [] { return std::chrono::system_clock::now(); };
    deps.playConfigured = [] { return true; };
    deps.ascConfigured = [] { return false; };
    return std::make_shared<PortfolioSync>(deps);
  }

  std::unique_ptr<PortfolioRefreshMonitor> makeMonitor(std::shared_ptr<PortfolioSync> sync) {
    return std::make_unique<PortfolioRefreshMonitor>(PortfolioRefreshMonitor::Deps{
        std::move(sync),
        [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
          std::lock_guard lock(mutex_);
          toasts_.push_back({tone, title, detail});
        },
        [this] { ++rescans_; },
        0.01});
  }

  std::vector<Toast> toasts() {
    std::lock_guard lock(mutex_);
    return toasts_;
  }

  HeldStore store_;
  std::mutex mutex_;
  std::vector<Toast> toasts_;
  std::atomic<int> rescans_{0};
};

TEST_F(PortfolioRefreshMonitorTest, StartedSweepIsForcedStoppableAndEndsWithTheStoppedToast) {
  auto sync = makeSync({"pkg.a", "pkg.hold", "pkg.c"});
  auto monitor = makeMonitor(sync);
  // Observers hear every change, the stop and the end included, and never under the lock.
  std::atomic<int> changes{0};
  std::atomic<bool> sawStopping{false};
  std::atomic<bool> sawEnd{false};
  monitor->addObserver([&] {
    ++changes;
    if (monitor->stopping()) sawStopping = true;
    if (changes > 1 && !monitor->isActive()) sawEnd = true;
  });

  monitor->start();
  monitor->start();  // a followed sweep is not started twice
  store_.waitHolding();
  EXPECT_TRUE(monitor->isActive());
  EXPECT_TRUE(monitor->holdsCancelHook());
  monitor->stop();
  EXPECT_TRUE(monitor->stopping());
  store_.release();

  ASSERT_TRUE(testsupport::eventually([&] { return !monitor->isActive() && !toasts().empty(); }));
  EXPECT_EQ(store_.forces, (std::vector<bool>{true, true}));
  EXPECT_EQ(sync->progressSnapshot().completed, 2);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].tone, ToastTone::info);
  EXPECT_EQ(toasts()[0].title, "Refresh stopped after 2 of 3 apps");
  EXPECT_FALSE(toasts()[0].detail);
  EXPECT_TRUE(testsupport::eventually([&] { return rescans_ == 1; }));
  EXPECT_FALSE(monitor->stopping());
  EXPECT_FALSE(monitor->holdsCancelHook());
  EXPECT_TRUE(sawStopping);
  EXPECT_TRUE(sawEnd);
}

TEST_F(PortfolioRefreshMonitorTest, ASweepItDidNotStartIsFollowedButCannotBeStopped) {
  auto sync = makeSync({"pkg.hold"});
  std::jthread daemon([&] { sync->sweep(false, [] { return false; }, 0); });
  store_.waitHolding();
  auto monitor = makeMonitor(sync);

  monitor->start();
  EXPECT_TRUE(monitor->isActive());
  EXPECT_FALSE(monitor->holdsCancelHook());
  monitor->stop();
  EXPECT_FALSE(monitor->stopping());
  ASSERT_FALSE(toasts().empty());
  EXPECT_EQ(toasts()[0].title, "Refresh already running");
  EXPECT_EQ(toasts()[0].detail, "Re-attached to its progress.");
  store_.release();
  daemon.join();

  ASSERT_TRUE(testsupport::eventually([&] { return !monitor->isActive(); }));
  EXPECT_EQ(store_.forces, std::vector<bool>{false});  // no second sweep
  // The end is announced just after the monitor goes idle, from the following thread.
  ASSERT_TRUE(testsupport::eventually([&] { return toasts().size() >= 2; }));
  EXPECT_EQ(toasts().back().title, "Refresh done");
}

TEST_F(PortfolioRefreshMonitorTest, ErrorsEndWithTheWarningToastNamingTheFirstError) {
  auto monitor = makeMonitor(makeSync({"pkg.fail", "pkg.fail", "pkg.fail"}));
  monitor->start();
  ASSERT_TRUE(testsupport::eventually([&] { return !monitor->isActive() && !toasts().empty(); }));
  const Toast last = toasts().back();
  EXPECT_EQ(last.tone, ToastTone::warn);
  EXPECT_EQ(last.title, "Refresh done with 3 error(s)");
  EXPECT_EQ(last.detail, "app-pkg.fail (android): TWError: quota exceeded — and 2 more");

  SweepProgress one;
  one.errors = {{"a", "ios", "m"}};
  EXPECT_EQ(PortfolioRefreshMonitor::errorDetail(one), "a (ios): m");
}

}  // namespace
}  // namespace tw
