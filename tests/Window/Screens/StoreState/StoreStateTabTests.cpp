// The Store tab over a model with faked store clients: the panels' states (loading, no store id,
// not connected, filled, errors, rate limit), the buttons' states and actions, the reply sheet,
// the platform switch and the age label. Screenshots for review.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewReplySheet.hpp"
#include "Tidewell/Window/Screens/StoreState/StorePanelChrome.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreReviewsSection.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateTab.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreTables.hpp"
#include "tests/Window/Screens/StoreState/StoreStateFixture.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;
using testing::StoreStateFixture;

class StoreStateTabTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
  }
  void TearDown() override {
    tab_.reset();
    WindowTest::TearDown();
  }

  StoreStateTab& show(Platform platform = Platform::android) {
    tab_ = std::make_unique<StoreStateTab>(context(), fx_.app_, platform, fx_.make(platform));
    StorePanelHooks hooks;
    hooks.openManualStep = [this](const std::string& kind, bool forApp) { manualSteps_.push_back({kind, forApp}); };
    hooks.openRegisterBundle = [this] { ++registers_; };
    hooks.openWebPage = [this](const std::string& url) { pages_.push_back(url); };
    hooks.clock = [this] { return fx_.now_; };
    tab_->setHooks(hooks);
    tab_->resize(1100, 900);
    tab_->show();
    settle();
    return *tab_;
  }

  WindowContext context() const {
    return WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), notices_.get()};
  }

  // The panel rebuilds on the next turn after a change.
  void settle() {
    QApplication::processEvents();
    QApplication::processEvents();
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    return tab_->findChild<T*>(QString::fromLatin1(name));
  }

  QString noticeTitle(const char* name) const {
    auto* notice = child<InlineNotice>(name);
    return notice ? notice->titleLabel()->text() : QString();
  }

  // Found by type: the badge has no meta-object of its own to look it up by.
  static StatusBadge* badgeIn(QWidget* row) {
    for (auto* widget : row->findChildren<QWidget*>())
      if (auto* badge = dynamic_cast<StatusBadge*>(widget)) return badge;
    return nullptr;
  }

  StoreStateFixture fx_;
  std::unique_ptr<StoreStateTab> tab_;
  std::vector<std::pair<std::string, bool>> manualSteps_;
  int registers_ = 0;
  std::vector<std::string> pages_;
};

TEST_F(StoreStateTabTest, BeforeTheFirstLoadBothPanelsShowTheirPlaceholders) {
  fx_.hold_ = true;
  show();
  auto* loading = child("store-state-age-loading");
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(loading->size(), QSize(92, 9));
  EXPECT_EQ(loading->accessibleName(), "Reading cached Play state");
  EXPECT_EQ(tab_->findChildren<QWidget*>("store-state-table-skeleton").size(), 1);
  EXPECT_NE(child("store-state-reviews-skeleton"), nullptr);
  saveScreenshot(tab_.get(), "store-state-loading");
  tab_->setPlatform(Platform::ios);
  settle();
  const auto skeletons = tab_->findChildren<QWidget*>("store-state-table-skeleton");
  ASSERT_EQ(skeletons.size(), 2);
  // The TestFlight placeholder has 3 rows of shapes over 4 columns, the versions one 2.
  EXPECT_EQ(skeletons[0]->findChildren<QWidget*>("store-state-skeleton-shape").size(), 12);
  EXPECT_EQ(skeletons[1]->findChildren<QWidget*>("store-state-skeleton-shape").size(), 8);
  EXPECT_EQ(child("store-state-reviews-skeleton"), nullptr);
}

TEST_F(StoreStateTabTest, TheFirstShowingLoadsBothStoresThenChecksBothWhateverThePlatform) {
  show(Platform::ios);
  EXPECT_EQ(fx_.playReads_.size(), 1u);
  EXPECT_EQ(fx_.ascReads_.size(), 1u);
  ASSERT_EQ(fx_.refreshes_.size(), 2u);  // neither store was ever synced
  EXPECT_EQ(fx_.refreshes_[0].platform, Platform::android);
  EXPECT_EQ(fx_.refreshes_[1].platform, Platform::ios);
  // Switching shows the Play panel with what is loaded; no load of its own.
  tab_->setPlatform(Platform::android);
  settle();
  EXPECT_NE(child("store-state-play-panel"), nullptr);
  EXPECT_EQ(child("store-state-asc-panel"), nullptr);
  EXPECT_EQ(fx_.playReads_.size(), 1u);
  // Becoming active checks only the selected store (now past the 30 s gap).
  fx_.now_ += std::chrono::minutes(1);
  tab_->applicationActivated();
  ASSERT_EQ(fx_.refreshes_.size(), 3u);
  EXPECT_EQ(fx_.refreshes_[2].platform, Platform::android);
}

TEST_F(StoreStateTabTest, AnApplicationIdTurningUpLoadsPlayOnceAndLosingItDoesNothing) {
  fx_.app_.androidApplicationId.reset();
  show();
  EXPECT_TRUE(fx_.playReads_.empty());
  const auto rescanned = [&](std::optional<std::string> applicationId) {
    fx_.scanned_ = fx_.app_;
    fx_.scanned_->androidApplicationId = std::move(applicationId);
    Q_EMIT bridge_->servicesChanged(static_cast<int>(AppServices::Property::scan));
    settle();
  };
  rescanned("com.example.found");
  EXPECT_EQ(fx_.playReads_, std::vector<std::string>{"com.example.found"});
  ASSERT_TRUE(tab_->model().state());
  EXPECT_EQ(fx_.refreshes_.back().platform, Platform::android);  // loaded with the automatic check
  EXPECT_NE(child("store-state-not-synced"), nullptr);
  rescanned("com.example.other");  // a Play state is loaded already
  rescanned(std::nullopt);
  EXPECT_EQ(fx_.playReads_.size(), 1u);
}

TEST_F(StoreStateTabTest, AProjectWithoutApplicationIdSaysWhereItLooked) {
  fx_.app_.androidApplicationId.reset();
  show();
  EXPECT_EQ(noticeTitle("store-state-no-identifier"), "applicationId not found in build.gradle");
  auto* refresh = child<QPushButton>("store-state-refresh-play");
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_EQ(refresh->toolTip().toStdString().find("No Android applicationId found in android/app/build.gradle") !=
                std::string::npos,
            true);
  auto* age = child<FetchedAgeLabel>("store-state-age");
  ASSERT_NE(age, nullptr);
  EXPECT_EQ(age->text(), "never synced");
  EXPECT_EQ(age->level(), FetchedAgeLabel::Level::critical);
  EXPECT_EQ(child("store-state-store-id"), nullptr);
  EXPECT_EQ(child("store-state-table-skeleton"), nullptr);
  saveScreenshot(tab_.get(), "store-state-no-identifier");
}

TEST_F(StoreStateTabTest, NoServiceAccountShowsOnlyTheConnectNoticeWithItsThreeWays) {
  fx_.serviceAccount_ = false;
  show();
  EXPECT_EQ(noticeTitle("store-state-not-connected"), "Google Play isn't connected");
  EXPECT_EQ(child("store-state-sync-error"), nullptr);
  EXPECT_EQ(child("store-state-not-synced"), nullptr);
  EXPECT_NE(tab_->findChild<QWidget*>(AskAgentButton::identifier("store-state-play", SetupTask::playKey)), nullptr);
  EXPECT_NE(child("credentials-open-from-store-state-play"), nullptr);
  auto* refresh = child<QPushButton>("store-state-refresh-play");
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_TRUE(refresh->toolTip().contains("Add a Google Play service account"));
  child<QPushButton>("store-state-connect-play")->click();
  EXPECT_EQ(manualSteps_, (std::vector<std::pair<std::string, bool>>{{"playApiAccess", false}}));
  saveScreenshot(tab_.get(), "store-state-play-not-connected");
}

TEST_F(StoreStateTabTest, AFilledPlayStateShowsTracksReviewsAndTheCountdown) {
  PlayState state = StoreStateFixture::playState(fx_.now_ - std::chrono::minutes(5));
  state.tracks = {{"production", {{{41, 42}, std::string("inProgress"), 0.25, {{std::string("en-US"), std::string("Tide tables\nmore")}}}}},
                  {"internal", {{{43}, std::string("completed"), std::nullopt, {}}}},
                  {"qa", {}}};
  state.reviews = {{"r1", std::string("<b>x</b><img src=file:///etc/hostname>"), 7, std::string("Love it"),
                    fx_.now_ - std::chrono::hours(2), std::nullopt},
                   {"r2", std::nullopt, std::nullopt, std::string("Crashes"), std::nullopt, std::nullopt},
                   {"r3", std::string("Ana"), 3, std::string("Ok"), std::nullopt, std::string("Thanks, fixed in 1.2")}};
  state.rateLimited = true;
  state.nextSyncAt = fx_.now_ + std::chrono::milliseconds(42'200);
  fx_.playCache_ = state;
  show();

  EXPECT_EQ(child<QLabel>("store-state-store-id")->text(), "com.example.tide");
  EXPECT_EQ(child<StatusBadge>("store-state-cached-badge")->text(), "Cached on disk");
  EXPECT_EQ(child<FetchedAgeLabel>("store-state-age")->text(), "fetched 5m ago");
  auto* limit = child<RateLimitBanner>("store-state-rate-limit");
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->remaining(), 43);
  EXPECT_TRUE(limit->titleText().startsWith("Play allows one live sync per minute — next sync in <b>43s</b> ("));

  auto* tracks = child<StoreTableView>("store-state-tracks-table");
  ASSERT_NE(tracks, nullptr);
  const auto* model = tracks->tableModel();
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->cell(0, 0).text, "Internal");
  EXPECT_EQ(model->cell(0, 3).text, "100%");
  EXPECT_EQ(model->cell(1, 0).text, "Production");
  EXPECT_EQ(model->cell(1, 2).text, "41, 42");
  EXPECT_EQ(model->cell(1, 3).text, "25%");
  EXPECT_EQ(model->cell(1, 4).text, "en-US: Tide tables");
  EXPECT_EQ(model->cell(2, 1).text, "no release");
  EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Version codes");

  auto* reviews = child<StoreReviewsList>("store-state-reviews-list");
  ASSERT_NE(reviews, nullptr);
  EXPECT_EQ(reviews->listModel()->rowCount(), 3);
  EXPECT_EQ(filledStars(reviews->listModel()->review(0).starRating), 5);
  EXPECT_EQ(filledStars(-2), 0);
  // Unanswered reviews offer Reply…; the answered one does not.
  auto* replyAnon = child<QPushButton>("store-state-reply-r2");
  ASSERT_NE(replyAnon, nullptr);
  EXPECT_EQ(replyAnon->accessibleName(), "Reply to this review");
  EXPECT_EQ(child<QPushButton>("store-state-reply-r1")->accessibleName(),
            "Reply to <b>x</b><img src=file:///etc/hostname>’s review");
  EXPECT_EQ(child("store-state-reply-r3"), nullptr);
  saveScreenshot(tab_.get(), "store-state-play-filled");

  child<QPushButton>("store-state-reply-r1")->click();
  settle();
  auto* sheet = dynamic_cast<ReviewReplySheet*>(tab_->replySheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->model().reviewText(), "Love it");
  EXPECT_EQ(sheet->model().rating(), 7);
  EXPECT_EQ(sheet->model().reviewerName(), "<b>x</b><img src=file:///etc/hostname>");
  EXPECT_EQ(sheet->model().reviewId(), "r1");
  static_cast<QDialog*>(sheet)->reject();
  EXPECT_TRUE(pumpUntil([&] { return !tab_->model().replyRequest(); }));

  // Once the next sync is allowed the banner goes by itself.
  fx_.now_ += std::chrono::seconds(43);
  limit->tick();
  EXPECT_FALSE(limit->isVisibleTo(tab_.get()));
}

TEST_F(StoreStateTabTest, APlaySyncErrorShowsItsHintTheFixRowAndCopiesTheWholeError) {
  const std::string error = "HTTP 404: Package not found: com.example.tide " + std::string(400, '.');
  PlayState state = StoreStateFixture::playState(fx_.now_ - std::chrono::hours(30));
  state.error = error;
  fx_.playCache_ = state;
  show();
  auto* banner = child<SyncErrorBanner>("store-state-sync-error");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->notice()->detailLabel()->text().endsWith("…"));
  EXPECT_NE(child("store-state-create-on-play-row"), nullptr);
  EXPECT_EQ(child<FetchedAgeLabel>("store-state-age")->level(), FetchedAgeLabel::Level::critical);
  auto* copy = child<QPushButton>("store-state-copy-error");
  EXPECT_EQ(copy->text(), "Copy error");
  copy->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), error);
  EXPECT_EQ(copy->text(), "Copied");
  EXPECT_TRUE(pumpUntil([&] { return copy->text() == "Copy error"; }));
  child<QPushButton>("store-state-create-on-play")->click();
  EXPECT_EQ(manualSteps_, (std::vector<std::pair<std::string, bool>>{{"playCreateApp", true}}));
  saveScreenshot(tab_.get(), "store-state-play-error");

  // A permission error: the banner without the fix row; reviews failing alone get their notice.
  state.error = "The caller does not have permission";
  fx_.playCache_ = state;
  tab_->model().reloadFromCache("android");
  settle();
  EXPECT_NE(child("store-state-sync-error"), nullptr);
  EXPECT_EQ(child("store-state-create-on-play-row"), nullptr);
  state.error.reset();
  state.reviewsError = "HTTP 403 reviews";
  state.tracks = {{"beta", {}}};
  fx_.playCache_ = state;
  tab_->model().reloadFromCache("android");
  settle();
  EXPECT_EQ(child("store-state-sync-error"), nullptr);
  auto* reviewsNotice = child<InlineNotice>("store-state-reviews-error");
  ASSERT_NE(reviewsNotice, nullptr);
  EXPECT_EQ(reviewsNotice->detailLabel()->text(), "HTTP 403 reviews");
  EXPECT_NE(child("store-state-tracks"), nullptr);
}

TEST_F(StoreStateTabTest, EmptyStatesTellNotSyncedFromNothingOnTheStore) {
  show();  // never synced: the automatic refresh runs, and finds nothing
  EXPECT_EQ(noticeTitle("store-state-not-synced"), "Not synced yet");
  fx_.refreshedPlay_ = StoreStateFixture::playState(fx_.now_);
  fx_.now_ += std::chrono::minutes(1);
  tab_->model().refreshPlay(false);
  settle();
  EXPECT_EQ(noticeTitle("store-state-nothing-yet"), "Nothing on Google Play yet");
  EXPECT_NE(child("store-state-create-on-play"), nullptr);
  EXPECT_NE(tab_->findChild<QWidget*>(AskAgentButton::identifier("store-state-play", SetupTask::playAppRecord)), nullptr);
  saveScreenshot(tab_.get(), "store-state-play-empty");
}

TEST_F(StoreStateTabTest, RefreshShowsTheSyncingLineAndDisablesItsButton) {
  fx_.playCache_ = StoreStateFixture::playState(fx_.now_);
  show();
  fx_.hold_ = true;
  child<QPushButton>("store-state-refresh-play")->click();
  settle();
  EXPECT_TRUE(tab_->model().syncing());
  auto* refresh = child<QPushButton>("store-state-refresh-play");
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_EQ(refresh->toolTip(), "Syncing…");
  EXPECT_EQ(child<QLabel>("store-state-syncing-text")->text(), "Fetching tracks & reviews from the Play Console…");
  saveScreenshot(tab_.get(), "store-state-syncing");
  fx_.drain();
  settle();
  EXPECT_EQ(child("store-state-syncing"), nullptr);
  ASSERT_FALSE(fx_.refreshes_.empty());
  EXPECT_EQ(fx_.refreshes_.back().platform, Platform::android);
  EXPECT_FALSE(fx_.refreshes_.back().debounce);
}

TEST_F(StoreStateTabTest, AFilledAppStoreStateShowsBuildsVersionsAndTheOrderCheck) {
  IosStoreState state = StoreStateFixture::iosState(fx_.now_ - std::chrono::minutes(90));
  state.testflightBuilds = {{std::nullopt, "b1", std::nullopt, std::string("17"), std::string("PROCESSING"),
                             fx_.now_ - std::chrono::hours(1), std::nullopt, std::nullopt},
                            {std::nullopt, "b2", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt}};
  state.appStoreVersions = {{"v1", std::string("1.2"), std::string("READY_FOR_SALE"), std::string("AFTER_APPROVAL"),
                             fx_.now_ - std::chrono::hours(48), std::nullopt}};
  state.screenshotOrder = std::map<std::string, bool>{{"b_display", true}, {"a_display", false}};
  fx_.ascCache_ = state;
  fx_.settings_.staleAfterMinutes = 60;
  show(Platform::ios);
  EXPECT_EQ(child<FetchedAgeLabel>("store-state-age")->level(), FetchedAgeLabel::Level::stale);
  auto* builds = child<StoreTableView>("store-state-testflight-table")->tableModel();
  EXPECT_EQ(builds->cell(0, 1).text, "Processing");
  EXPECT_EQ(builds->cell(0, 1).badge, Theme::Tone::info);
  EXPECT_EQ(builds->cell(1, 0).text, "—");
  EXPECT_EQ(builds->cell(1, 1).text, "?");
  EXPECT_EQ(builds->cell(1, 2).text, "—");
  auto* versions = child<StoreTableView>("store-state-versions-table")->tableModel();
  EXPECT_EQ(versions->cell(0, 1).text, "Ready for sale");
  EXPECT_EQ(versions->cell(0, 2).text, "AFTER_APPROVAL");
  const auto rows = child("store-state-screenshot-order")->findChildren<QWidget*>("store-state-order-row");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0]->accessibleName().startsWith("a_display"));
  EXPECT_EQ(badgeIn(rows[0])->tone(), Theme::Tone::caution);
  EXPECT_EQ(badgeIn(rows[1])->text(), "Order ✓");
  EXPECT_EQ(child<QLabel>("store-state-order-footer")->text(), "not verified yet — Assets → Verify order in ASC");
  saveScreenshot(tab_.get(), "store-state-ios-filled");

  child<QPushButton>("store-state-sync-asc")->click();
  ASSERT_TRUE(navigation_->pendingSyncAsc());
  EXPECT_EQ(navigation_->pendingSyncAsc()->appId, "tide");
}

TEST_F(StoreStateTabTest, NoAppStoreConnectAppOffersRegistrationAndTheConsole) {
  IosStoreState state = StoreStateFixture::iosState(fx_.now_);
  state.appId.reset();
  fx_.ascCache_ = state;
  show(Platform::ios);
  auto* notice = child<InlineNotice>("store-state-no-asc-app");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->detailLabel()->text().contains("has no app for com.example.tide.ios yet."));
  EXPECT_EQ(child("store-state-not-synced"), nullptr);
  child<QPushButton>("store-state-register-bundle")->click();
  child<QPushButton>("store-state-open-asc")->click();
  EXPECT_EQ(registers_, 1);
  EXPECT_EQ(pages_, std::vector<std::string>{"https://appstoreconnect.apple.com/apps"});
  saveScreenshot(tab_.get(), "store-state-ios-no-app");
}

TEST_F(StoreStateTabTest, TheLoadedStatesKeyFlagWinsOverTheModels) {
  IosStoreState state = StoreStateFixture::iosState(fx_.now_);
  state.ascApiKeyAvailable = false;
  state.error = "no ASC API key configured";
  fx_.ascCache_ = state;
  fx_.ascKey_ = false;
  show(Platform::ios);
  EXPECT_EQ(noticeTitle("store-state-not-connected"), "App Store Connect isn't connected");
  EXPECT_EQ(child("store-state-sync-error"), nullptr);
  EXPECT_FALSE(child<QPushButton>("store-state-sync-asc")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("store-state-refresh-asc")->isEnabled());
  saveScreenshot(tab_.get(), "store-state-ios-not-connected");
}

TEST_F(StoreStateTabTest, WhileTheAppStoreRefreshRunsSyncFromAscStaysEnabled) {
  fx_.ascCache_ = StoreStateFixture::iosState(fx_.now_);
  show(Platform::ios);
  fx_.hold_ = true;
  tab_->model().refreshIos(false);
  settle();
  ASSERT_TRUE(tab_->model().iosSyncing());
  EXPECT_TRUE(child<QPushButton>("store-state-sync-asc")->isEnabled());
  auto* refresh = child<QPushButton>("store-state-refresh-asc");
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_EQ(refresh->toolTip(), "Syncing…");
  fx_.drain();
}

TEST(StoreFetchedAgeLabel, LevelsFollowTheThresholdAndTheDay) {
  const Instant now = StoreStateFixture::at(0);
  using Level = FetchedAgeLabel::Level;
  struct Case {
    double staleAfter;
    long long age;
    Level level;
  };
  for (const Case& c : {Case{3600, 3600, Level::fresh}, Case{3600, 3601, Level::stale}, Case{3600, 86401, Level::critical},
                        Case{86400, 86400, Level::fresh}, Case{86400, 86401, Level::critical},
                        Case{60, -30, Level::fresh}}) {
    EXPECT_EQ(FetchedAgeLabel::level(now - std::chrono::seconds(c.age), c.staleAfter, now), c.level) << c.age;
  }
  EXPECT_EQ(FetchedAgeLabel::level(std::nullopt, 60, now), Level::critical);
  EXPECT_EQ(StoreStatePanel::staleAfterSeconds(0), 60);
  EXPECT_EQ(StoreStatePanel::staleAfterSeconds(-3), 60);
  EXPECT_EQ(StoreStatePanel::staleAfterSeconds(5000), 86400);
}

TEST(StoreFetchedAgeLabel, AgesOnItsOwnWithoutAnyOtherUpdate) {
  testing::offscreenApplication();
  Instant now = StoreStateFixture::at(0);
  FetchedAgeLabel label(now, 3600, [&] { return now; });
  EXPECT_EQ(label.text(), "fetched just now");
  EXPECT_EQ(label.toolTip().left(8), "fetched ");
  now += std::chrono::seconds(61);
  label.redraw();  // what its minute timer does
  EXPECT_EQ(label.text(), "fetched 1m ago");
  FetchedAgeLabel never(std::nullopt, 3600, [&] { return now; });
  EXPECT_EQ(never.toolTip(), "never synced");
}

}  // namespace
}  // namespace tw
