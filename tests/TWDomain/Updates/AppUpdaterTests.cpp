#include <gtest/gtest.h>

#include <condition_variable>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Updates/AppUpdater.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestCrypto.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/UpdateArchives.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::TempFolder;
using testsupport::writeText;
using Kind = AppUpdater::Phase::Kind;

// A feed on a loopback server: the release record and the archive it serves are the test's.
struct FeedServer {
  std::mutex mutex;
  std::string record;  // empty: nothing published
  std::string archive;
  std::string signature;
  std::string servedBuild = "42";
  int archiveStatus = 200;
  bool holdArchive = false;
  std::condition_variable released;
  LoopbackServer server{[this](const LoopbackServer::Seen& seen) -> LoopbackServer::Reply {
    std::unique_lock guard(mutex);
    if (seen.path == "/feed/latest.zip") released.wait(guard, [this] { return !holdArchive; });
    if (seen.path == "/feed/latest.json") return record.empty() ? LoopbackServer::Reply{204} : LoopbackServer::Reply{200, record};
    if (seen.path == "/feed/latest.zip.sig") return {200, signature, "application/octet-stream"};
    if (seen.path == "/feed/latest.zip") {
      if (archiveStatus == 429) return {429, "{}", "application/json", {{"Retry-After", "61"}}};
      return {archiveStatus, archive, "application/zip", {{"X-Release-Build", servedBuild}}};
    }
    return {404, "{}"};
  }};
};

std::string releaseJSON(std::int64_t build, const std::string& sha256, std::int64_t size, bool critical = false,
                        const std::string& minimumOS = "") {
  JSONValue json = JSONValue::object({{"version", "2.1"},
                                      {"build", build},
                                      {"size", size},
                                      {"sha256", sha256},
                                      {"publishedAt", "2026-01-02T03:04:05Z"},
                                      {"critical", critical},
                                      {"notes", JSONValue::object({{"en", "Faster"}})}});
  if (!minimumOS.empty()) json.set("minimumOS", minimumOS);
  return json.encoded();
}

class AppUpdaterTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  FeedServer feedServer_;
  testsupport::KeyPair key_ = testsupport::generateP256();
  AppUpdater::Time now_ = *ISODate::parse("2026-02-01T00:00:00Z");
  std::vector<std::pair<std::string, std::string>> notices_;
  std::atomic<int> relaunches_ = 0;
  std::shared_ptr<UpdateFeed> feed_ =
      std::make_shared<UpdateFeed>(UpdateFeed::Options{feedServer_.server.root() + "/feed", feedServer_.server.certificatePEM(),
                                                       std::chrono::minutes(30), folder_ / "updates"});
  std::shared_ptr<AppUpdateStore> store_ = std::make_shared<AppUpdateStore>(folder_ / "state/app-update.json");

  std::unique_ptr<AppUpdater> makeUpdater(InstalledVersion installed = {"2.0", 41}) {
    writeText(folder_ / "opt/tidewell/bin/tidewell", "old");
    AppUpdater::Deps deps;
    deps.installed = std::move(installed);
    deps.feed = feed_;
    deps.store = store_;
    deps.installer = std::make_shared<AppUpdateInstaller>(folder_ / "updates");
    deps.installRoot = folder_ / "opt/tidewell";
    deps.now = [this] { return now_; };
    deps.notify = [this](const std::string& title, const std::string& body) { notices_.emplace_back(title, body); };
    deps.requestRelaunch = [this] { ++relaunches_; };
    deps.identity = [this] { return AppUpdateInstaller::Identity{"dev.tidewell", key_.publicPEM}; };
    deps.systemVersion = {6, 1, 0};
    auto updater = std::make_unique<AppUpdater>(std::move(deps));
    feed_->setOnRelease([model = updater.get()](const std::optional<UpdateRelease>& release) { model->postUpdateNotice(release); });
    return updater;
  }

  // Publishes a signed archive of build 42 and announces it.
  void publish(const std::string& signingKey = "") {
    const fs::path file = folder_ / "published.tar";
    testsupport::writeArchive(file, {{"Tidewell.app/Info.json", testsupport::bundleInfoJSON("dev.tidewell", "42"), ""},
                                     {"Tidewell.app/bin/tidewell", "new", ""}});
    std::lock_guard guard(feedServer_.mutex);
    feedServer_.archive = testsupport::readText(file);
    feedServer_.signature = testsupport::signedBy(signingKey.empty() ? key_.privatePEM : signingKey, file);
    feedServer_.record = releaseJSON(42, AppUpdateInstaller::sha256(file), static_cast<std::int64_t>(fs::file_size(file)));
  }
};

TEST_F(AppUpdaterTest, FirstStartAfterAnUpdateSaysSoOnce) {
  AppUpdateRecord earlier;
  earlier.lastRunBuild = 40;
  store_->save(earlier);
  std::vector<std::string> toasts;
  const auto collect = [&](const std::string& title) { toasts.push_back(title); };
  makeUpdater()->start(collect);
  EXPECT_EQ(toasts, std::vector<std::string>{"Updated to Tidewell 2.0."});
  EXPECT_EQ(store_->load().lastRunBuild, 41);
  makeUpdater()->start(collect);
  EXPECT_EQ(toasts.size(), 1u);

  makeUpdater({"2.0", std::nullopt})->start(collect);
  EXPECT_EQ(toasts.size(), 1u);
  EXPECT_EQ(store_->load().lastRunBuild, std::nullopt);
}

TEST_F(AppUpdaterTest, NoticesRepeatOnlyAfterTheirInterval) {
  auto updater = makeUpdater();
  UpdateRelease release = *UpdateRelease::fromFeedJSON(JSONValue::parse(releaseJSON(42, std::string(64, 'a'), 10)));
  updater->postUpdateNotice(release);
  updater->postUpdateNotice(release);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].first, "Tidewell 2.1 is available");
  EXPECT_EQ(notices_[0].second, "You have 2.0. Open Tidewell and click Update \u2014 it takes about a minute.");
  now_ += 259200s;
  updater->postUpdateNotice(release);
  EXPECT_EQ(notices_.size(), 2u);
  release.build = 43;
  updater->postUpdateNotice(release);
  EXPECT_EQ(notices_.size(), 3u);
  EXPECT_EQ(store_->load().lastKnownRelease->build, 43);

  updater->postUpdateNotice(std::nullopt);
  EXPECT_FALSE(updater->release());
  EXPECT_FALSE(store_->load().lastKnownRelease);
}

TEST_F(AppUpdaterTest, PendingBlockedAndSnoozedOffers) {
  auto updater = makeUpdater();
  updater->postUpdateNotice(UpdateRelease::fromFeedJSON(JSONValue::parse(releaseJSON(41, std::string(64, 'a'), 10))));
  EXPECT_FALSE(updater->pendingRelease());
  EXPECT_FALSE(updater->blockedRelease());

  updater->postUpdateNotice(UpdateRelease::fromFeedJSON(JSONValue::parse(releaseJSON(42, std::string(64, 'a'), 10, false, "7.0"))));
  EXPECT_FALSE(updater->pendingRelease());
  EXPECT_TRUE(updater->blockedRelease());
  EXPECT_TRUE(notices_.empty());

  updater->postUpdateNotice(UpdateRelease::fromFeedJSON(JSONValue::parse(releaseJSON(42, std::string(64, 'a'), 10))));
  EXPECT_TRUE(updater->shouldOffer());
  updater->snooze();
  EXPECT_FALSE(updater->shouldOffer());
  now_ += 86400s;
  EXPECT_TRUE(updater->shouldOffer());
  EXPECT_EQ(updater->releaseNotes(), "Faster");

  updater->postUpdateNotice(UpdateRelease::fromFeedJSON(JSONValue::parse(releaseJSON(44, std::string(64, 'a'), 10, true))));
  updater->snooze();
  EXPECT_TRUE(updater->shouldOffer());
  EXPECT_EQ(notices_.back().first, "Important update: Tidewell 2.1");
}

TEST_F(AppUpdaterTest, UpdateDownloadsVerifiesStagesAndAsksForARelaunch) {
  publish();
  auto updater = makeUpdater();
  updater->start({});
  ASSERT_TRUE(feed_->checkNow());
  ASSERT_TRUE(updater->pendingRelease());
  updater->downloadAndStage();
  updater->downloadAndStage();  // one action at a time
  updater->waitForInstall();
  EXPECT_EQ(updater->phase(), (AppUpdater::Phase{Kind::ready, 0, 0, "2.1"}));
  EXPECT_EQ(relaunches_, 1);

  updater->installStagedUpdate();
  EXPECT_EQ(testsupport::readText(folder_ / "opt/tidewell/bin/tidewell"), "new");
  EXPECT_EQ(feedServer_.server.seen().size(), 3u);
}

TEST_F(AppUpdaterTest, FailedUpdatesSayWhy) {
  publish(testsupport::generateP256().privatePEM);
  auto updater = makeUpdater();
  feed_->checkNow();
  updater->downloadAndStage();
  updater->waitForInstall();
  EXPECT_EQ(updater->phase().kind, Kind::failed);
  EXPECT_TRUE(updater->phase().text.starts_with("The update isn't signed by the same developer")) << updater->phase().text;
  EXPECT_FALSE(fs::exists(folder_ / "updates/staged"));

  {
    std::lock_guard guard(feedServer_.mutex);
    feedServer_.archiveStatus = 429;
  }
  updater->downloadAndStage();
  updater->waitForInstall();
  EXPECT_EQ(updater->phase().text, "Too many downloads. Try again in 2 min.");

  {
    std::lock_guard guard(feedServer_.mutex);
    feedServer_.archiveStatus = 200;
    feedServer_.servedBuild = "43";
  }
  updater->downloadAndStage();
  updater->waitForInstall();
  EXPECT_EQ(updater->phase().text, "A newer version was just published. Click Update again.");
  EXPECT_EQ(relaunches_, 0);
}

TEST_F(AppUpdaterTest, CopiesThatCannotUpdateThemselvesRefuseBeforeDownloading) {
  publish();
  auto unsignedCopy = makeUpdater();
  feed_->checkNow();
  fs::remove(folder_ / "opt/tidewell/bin/tidewell");
  unsignedCopy->downloadAndStage();
  EXPECT_EQ(unsignedCopy->phase().text, "Tidewell isn't running from an installation folder, so it can't update itself.");
  EXPECT_EQ(feedServer_.server.seen().size(), 1u);
}

TEST_F(AppUpdaterTest, CancellingTheDownloadGoesBackToIdle) {
  publish();
  auto updater = makeUpdater();
  feed_->checkNow();
  {
    std::lock_guard guard(feedServer_.mutex);
    feedServer_.holdArchive = true;
  }
  updater->downloadAndStage();
  EXPECT_EQ(updater->phase().kind, Kind::downloading);
  updater->cancel();
  updater->waitForInstall();
  {
    std::lock_guard guard(feedServer_.mutex);
    feedServer_.holdArchive = false;
  }
  feedServer_.released.notify_all();
  EXPECT_EQ(updater->phase(), (AppUpdater::Phase{Kind::idle, 0, 0, ""}));
  EXPECT_FALSE(updater->isInstalling());
  EXPECT_FALSE(fs::exists(folder_ / "updates/Tidewell-2.1.zip"));
}

TEST(UpdateProgressThrottleTest, ForwardsOneStepPerTenPerMilleAndTheEnd) {
  UpdateProgressThrottle throttle;
  std::vector<std::int64_t> passed;
  for (std::int64_t permille : {0, 5, 9, 15, 19, 20, 1000})
    if (throttle.passes(permille, 1000)) passed.push_back(permille);
  EXPECT_EQ(passed, (std::vector<std::int64_t>{9, 19, 1000}));
  EXPECT_TRUE(throttle.passes(1, 0));  // no total: nothing to throttle against
}

TEST(AppUpdaterFailureTextTest, FeedFailuresReadForPeople) {
  using FeedKind = UpdateFeedFailure::Kind;
  EXPECT_EQ(AppUpdater::failureText(UpdateFeedFailure(FeedKind::rateLimited, "", 61)), "Too many downloads. Try again in 2 min.");
  for (std::optional<std::int64_t> after : {std::optional<std::int64_t>(), std::optional<std::int64_t>(0), std::optional<std::int64_t>(30)})
    EXPECT_EQ(AppUpdater::failureText(UpdateFeedFailure(FeedKind::rateLimited, "", after)), "Too many downloads. Try again in 1 min.");
  EXPECT_EQ(AppUpdater::failureText(UpdateFeedFailure(FeedKind::rejected, "not for you")), "not for you");
  EXPECT_EQ(AppUpdater::failureText(UpdateFeedFailure(FeedKind::unreachable, "x")),
            "Can't reach the update server. Check your internet connection and try again.");
}

}  // namespace
}  // namespace tw
