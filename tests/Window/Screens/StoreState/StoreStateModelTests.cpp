// The Store tab model over faked caches and refresh flow: loads and placeholders, staleness and
// the automatic refresh's guards, manual refreshes, event reloads, the reply hand-over, age texts.
#include <gtest/gtest.h>

#include "tests/Window/Screens/StoreState/StoreStateFixture.hpp"

namespace tw {
namespace {

using testing::StoreStateFixture;
using Model = StoreStateModel;

TEST(StoreStateAgeTexts, TruncateToTheLargestWholeUnit) {
  const Instant now = StoreStateFixture::at(0);
  struct Case {
    long long age;
    const char* compact;
    const char* fetched;
  };
  for (const Case& c : {Case{0, "just now", "fetched just now"}, Case{59, "just now", "fetched just now"},
                        Case{-500, "just now", "fetched just now"}, Case{60, "1m", "fetched 1m ago"},
                        Case{3599, "59m", "fetched 59m ago"}, Case{3600, "1h", "fetched 1h ago"},
                        Case{86399, "23h", "fetched 23h ago"}, Case{86400, "1d", "fetched 1d ago"},
                        Case{10 * 86400 + 5, "10d", "fetched 10d ago"}}) {
    const Instant fetched = now - std::chrono::seconds(c.age);
    EXPECT_EQ(Model::compactAge(fetched, now), c.compact) << c.age;
    EXPECT_EQ(Model::fetchedAgeText(fetched, now), c.fetched) << c.age;
  }
  EXPECT_EQ(Model::compactAge(std::nullopt, now), "never");
  EXPECT_EQ(Model::fetchedAgeText(std::nullopt, now), "never synced");
  EXPECT_EQ(Model::autoRefreshNote(std::nullopt, now), "refreshing (no cache yet)…");
  EXPECT_EQ(Model::autoRefreshNote(now - std::chrono::hours(20), now), "refreshing (cache 20h old)…");
}

class StoreStateModelTest : public ::testing::Test {
 protected:
  StoreStateFixture fx_;
};

TEST_F(StoreStateModelTest, LoadsCachedStatesWithTheKeyFlagsOfNow) {
  fx_.playCache_ = StoreStateFixture::playState(StoreStateFixture::at(-10));
  fx_.playCache_->serviceAccountAvailable = false;  // recorded with the cache; the key is there now
  fx_.ascCache_ = StoreStateFixture::iosState(StoreStateFixture::at(-10));
  fx_.ascKey_ = false;
  auto model = fx_.make();
  model->loadPlay(false);
  model->loadIos(false);
  ASSERT_TRUE(model->state());
  EXPECT_TRUE(model->state()->serviceAccountAvailable);
  EXPECT_TRUE(model->serviceAccountPresent());
  EXPECT_EQ(model->state()->fetchedAt, StoreStateFixture::at(-10));
  ASSERT_TRUE(model->iosState());
  EXPECT_FALSE(model->iosState()->ascApiKeyAvailable);
  EXPECT_FALSE(model->ascKeyPresent());
  EXPECT_EQ(fx_.playReads_, std::vector<std::string>{"com.example.tide"});
  EXPECT_EQ(fx_.ascReads_, std::vector<std::string>{"com.example.tide.ios"});
}

TEST_F(StoreStateModelTest, NothingCachedGivesPlaceholdersThatNameAMissingKey) {
  for (const bool keys : {true, false}) {
    fx_.serviceAccount_ = keys;
    fx_.ascKey_ = keys;
    auto model = fx_.make();
    model->loadPlay(false);
    model->loadIos(false);
    ASSERT_TRUE(model->state());
    EXPECT_EQ(model->state()->pkg, "com.example.tide");
    EXPECT_FALSE(model->state()->fetchedAt);
    EXPECT_FALSE(model->state()->cachedFromDisk);
    EXPECT_EQ(model->state()->serviceAccountAvailable, keys);
    EXPECT_EQ(model->state()->error, keys ? std::nullopt : std::optional<std::string>("no service account configured"));
    ASSERT_TRUE(model->iosState());
    EXPECT_EQ(model->iosState()->bundleId, "com.example.tide.ios");
    EXPECT_EQ(model->iosState()->error, keys ? std::nullopt : std::optional<std::string>("no ASC API key configured"));
    EXPECT_FALSE(model->iosState()->appId);
  }
}

TEST_F(StoreStateModelTest, AnAppWithoutIdentifiersKeepsWhatIsShownAndNeverRefreshes) {
  fx_.playCache_ = StoreStateFixture::playState(StoreStateFixture::at(-10));
  auto model = fx_.make();
  model->loadPlay(false);
  ASSERT_TRUE(model->state());
  // A rescan loses the package name (and the bundle id).
  fx_.scanned_ = fx_.app_;
  fx_.scanned_->androidApplicationId.reset();
  fx_.scanned_->iosBundleId.reset();
  fx_.playCache_.reset();
  model->loadPlay(true);
  model->loadIos(true);
  EXPECT_EQ(model->state()->fetchedAt, StoreStateFixture::at(-10));
  EXPECT_FALSE(model->iosState());
  model->refreshPlay(false);
  model->refreshIos(false);
  model->reloadFromCache("android");
  EXPECT_TRUE(fx_.refreshes_.empty());
  EXPECT_EQ(fx_.playReads_.size(), 1u);
}

TEST_F(StoreStateModelTest, AStoreIdentifierFromTheScanTakesEffectAtTheNextOperation) {
  fx_.app_.androidApplicationId.reset();
  auto model = fx_.make();
  model->loadPlay(false);
  EXPECT_FALSE(model->state());
  fx_.scanned_ = fx_.app_;
  fx_.scanned_->androidApplicationId = "com.example.found";
  model->loadPlay(false);
  ASSERT_TRUE(model->state());
  EXPECT_EQ(model->state()->pkg, "com.example.found");
}

TEST_F(StoreStateModelTest, StaleThresholdIsClampedAndStrictlyExceeded) {
  struct Case {
    long long minutes;
    long long age;
    bool refreshes;
  };
  for (const Case& c : {Case{60, 3600, false}, Case{60, 3601, true}, Case{0, 60, false}, Case{0, 61, true},
                        Case{-5, 61, true}, Case{5000, 86400, false}, Case{5000, 86401, true}}) {
    fx_.refreshes_.clear();
    fx_.settings_.staleAfterMinutes = c.minutes;
    fx_.playCache_ = StoreStateFixture::playState(fx_.now_ - std::chrono::seconds(c.age));
    auto model = fx_.make();
    model->loadPlay(true);
    EXPECT_EQ(fx_.refreshes_.size(), c.refreshes ? 1u : 0u) << c.minutes << " min, " << c.age << " s";
  }
}

TEST_F(StoreStateModelTest, AutomaticRefreshIsGuardedByTheSettingKeyErrorAndGap) {
  // Never synced counts as stale.
  auto model = fx_.make();
  model->loadPlay(true);
  ASSERT_EQ(fx_.refreshes_.size(), 1u);
  EXPECT_TRUE(fx_.refreshes_[0].debounce);
  EXPECT_FALSE(fx_.refreshes_[0].force);
  // Within 30 s of the last automatic attempt nothing starts; after it, one does.
  fx_.now_ += std::chrono::seconds(29);
  model->autoRefreshPlayIfStale();
  EXPECT_EQ(fx_.refreshes_.size(), 1u);
  fx_.now_ += std::chrono::seconds(1);
  model->autoRefreshPlayIfStale();
  EXPECT_EQ(fx_.refreshes_.size(), 2u);

  // A cache with an error is never refreshed automatically, however old.
  fx_.refreshes_.clear();
  fx_.playCache_ = StoreStateFixture::playState(fx_.now_ - std::chrono::hours(400));
  fx_.playCache_->error = "HTTP 403";
  auto withError = fx_.make();
  withError->loadPlay(true);
  EXPECT_TRUE(fx_.refreshes_.empty());

  // No key, or automatic refresh switched off: nothing either.
  fx_.playCache_->error.reset();
  fx_.serviceAccount_ = false;
  fx_.make()->loadPlay(true);
  fx_.serviceAccount_ = true;
  fx_.settings_.autoRefresh = false;
  fx_.make()->loadPlay(true);
  EXPECT_TRUE(fx_.refreshes_.empty());
}

TEST_F(StoreStateModelTest, FullReloadLoadsBothThenChecksBothInOrder) {
  std::vector<std::string> order;
  fx_.hold_ = true;
  auto model = fx_.make(Platform::ios);
  model->addObserver([&](Model::Field field) {
    if (field == Model::Field::state) order.push_back("play loaded");
    if (field == Model::Field::iosState) order.push_back("ios loaded");
    if (field == Model::Field::syncing && model->syncing()) order.push_back("play refresh");
    if (field == Model::Field::iosSyncing && model->iosSyncing()) order.push_back("ios refresh");
  });
  bool done = false;
  model->fullReload([&] { done = true; });
  fx_.drain();
  EXPECT_TRUE(done);
  EXPECT_EQ(order, (std::vector<std::string>{"play loaded", "ios loaded", "play refresh", "ios refresh"}));
  ASSERT_EQ(fx_.refreshes_.size(), 2u);
  EXPECT_EQ(fx_.refreshes_[0].platform, Platform::android);
  EXPECT_EQ(fx_.refreshes_[1].platform, Platform::ios);

  // Shown again within 30 s: no second automatic refresh of either store.
  model->fullReload();
  fx_.drain();
  EXPECT_EQ(fx_.refreshes_.size(), 2u);
}

TEST_F(StoreStateModelTest, SelectedPlatformDecidesWhichStoreIsChecked) {
  auto model = fx_.make(Platform::ios);
  model->loadPlay(false);
  model->loadIos(false);
  model->autoRefreshSelectedPlatform();
  ASSERT_EQ(fx_.refreshes_.size(), 1u);
  EXPECT_EQ(fx_.refreshes_[0].platform, Platform::ios);
  model->setPlatform(Platform::android);
  model->autoRefreshSelectedPlatform();
  ASSERT_EQ(fx_.refreshes_.size(), 2u);
  EXPECT_EQ(fx_.refreshes_[1].platform, Platform::android);
}

TEST_F(StoreStateModelTest, ManualRefreshBypassesTheDebounceAndIgnoresASecondRequest) {
  fx_.refreshedPlay_ = StoreStateFixture::playState(fx_.now_);
  fx_.refreshedPlay_->cachedFromDisk = false;
  fx_.hold_ = true;
  auto model = fx_.make();
  model->refreshPlay(false);
  EXPECT_TRUE(model->syncing());
  EXPECT_FALSE(model->playAutoRefreshNote());  // manual: no note
  model->refreshPlay(false);
  fx_.drain();
  ASSERT_EQ(fx_.refreshes_.size(), 1u);
  EXPECT_FALSE(fx_.refreshes_[0].debounce);
  EXPECT_FALSE(model->syncing());
  EXPECT_EQ(model->state(), fx_.refreshedPlay_);
  EXPECT_TRUE(fx_.toasts_.empty());
}

TEST_F(StoreStateModelTest, DebouncedAutomaticRefreshClearsTheNoteAndKeepsTheState) {
  fx_.playCache_ = StoreStateFixture::playState(fx_.now_ - std::chrono::hours(3));
  fx_.debounced_ = true;
  fx_.hold_ = true;
  auto model = fx_.make();
  model->loadPlay(true);
  fx_.held_.front()();  // the cache read only
  fx_.held_.pop_front();
  EXPECT_TRUE(model->syncing());
  EXPECT_EQ(model->playAutoRefreshNote(), "refreshing (cache 3h old)…");
  fx_.drain();
  EXPECT_FALSE(model->syncing());
  EXPECT_FALSE(model->playAutoRefreshNote());
  EXPECT_EQ(model->state()->fetchedAt, fx_.now_ - std::chrono::hours(3));
}

TEST_F(StoreStateModelTest, FailedRefreshToastsAndRereadsTheKey) {
  fx_.ascCache_ = StoreStateFixture::iosState(fx_.now_ - std::chrono::minutes(5));
  auto model = fx_.make();
  model->loadIos(false);
  fx_.failure_ = "token rejected";
  fx_.ascKey_ = false;
  model->refreshIos(false);
  ASSERT_EQ(fx_.toasts_.size(), 1u);
  EXPECT_EQ(fx_.toasts_[0].tone, ToastTone::err);
  EXPECT_EQ(fx_.toasts_[0].title, "App Store Connect sync failed");
  EXPECT_EQ(fx_.toasts_[0].detail, "token rejected");
  EXPECT_EQ(model->iosState(), fx_.ascCache_);
  EXPECT_FALSE(model->ascKeyPresent());
  EXPECT_FALSE(model->iosSyncing());
  model->refreshPlay(false);
  ASSERT_EQ(fx_.toasts_.size(), 2u);
  EXPECT_EQ(fx_.toasts_[1].title, "Play sync failed");
}

TEST_F(StoreStateModelTest, ReloadFromCacheReplacesOnlyWhatIsCached) {
  auto model = fx_.make();
  model->reloadFromCache("android");
  model->reloadFromCache("ios");
  EXPECT_FALSE(model->state());  // nothing cached: no placeholder
  EXPECT_FALSE(model->iosState());
  fx_.playCache_ = StoreStateFixture::playState(fx_.now_);
  fx_.ascCache_ = StoreStateFixture::iosState(fx_.now_);
  model->reloadFromCache("web");
  EXPECT_TRUE(fx_.playReads_.size() == 1 && fx_.ascReads_.size() == 1);
  model->reloadFromCache("ios");
  EXPECT_FALSE(model->state());
  ASSERT_TRUE(model->iosState());
  EXPECT_FALSE(model->iosState()->ascApiKeyAvailable);  // the model has not read the key yet
  model->reloadFromCache("android");
  ASSERT_TRUE(model->state());
}

TEST_F(StoreStateModelTest, AReplyRequestCarriesTheReviewAndIsNewEachTime) {
  auto model = fx_.make();
  int heard = 0;
  model->addObserver([&](Model::Field field) { heard += field == Model::Field::replyRequest; });
  ReviewInfo bare;
  bare.reviewId = "r1";
  model->openReply(bare);
  ASSERT_TRUE(model->replyRequest());
  EXPECT_EQ(model->replyRequest()->reviewText, "");
  EXPECT_EQ(model->replyRequest()->reviewerName, "");
  EXPECT_FALSE(model->replyRequest()->rating);
  EXPECT_EQ(model->replyRequest()->reviewId, "r1");
  const auto first = model->replyRequest()->id;
  ReviewInfo full{"r2", "Ana", 4, "Great tides", std::nullopt, std::nullopt};
  model->openReply(full);
  EXPECT_NE(model->replyRequest()->id, first);
  EXPECT_EQ(model->replyRequest()->reviewText, "Great tides");
  EXPECT_EQ(model->replyRequest()->reviewerName, "Ana");
  EXPECT_EQ(model->replyRequest()->rating, 4);
  model->clearReply();
  EXPECT_FALSE(model->replyRequest());
  EXPECT_EQ(heard, 3);
}

TEST_F(StoreStateModelTest, ResultsArrivingAfterTheModelIsGoneAreDropped) {
  fx_.hold_ = true;
  auto model = fx_.make();
  model->loadPlay(false);
  model->refreshIos(false);
  model.reset();
  fx_.drain();  // must not touch the destroyed model
  EXPECT_EQ(fx_.refreshes_.size(), 1u);
}

}  // namespace
}  // namespace tw
