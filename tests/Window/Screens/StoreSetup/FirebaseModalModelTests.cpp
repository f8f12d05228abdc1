#include <gtest/gtest.h>

#include "tests/Window/Screens/StoreSetup/FirebaseFakes.hpp"

namespace tw::testing {
namespace {

using Mode = FirebaseModalModel::Mode;
using Toast = FirebaseToast;

struct FirebaseModalFixture : ::testing::Test, FirebaseFakes {
  std::shared_ptr<FirebaseModalModel> model = FirebaseModalModel::make(backend(), app());

  void loaded() {
    model->load();
    settle();
  }
};

TEST_F(FirebaseModalFixture, LoadPresetsChoicesFromTheWiringAndKeepsToolStatusBeforeProjects) {
  appState.platforms = {"android"};
  appState.firebaseProjectId = "weather-prod";
  std::vector<FirebaseModalModel::Field> order;
  model->addObserver([&](FirebaseModalModel::Field field) { order.push_back(field); });
  // The project list arrives while the tools are still being checked, yet lands after them.
  whileToolsAreChecked = [&] {
    settle();
    EXPECT_FALSE(model->projects());
  };
  loaded();
  EXPECT_EQ(model->selectedProjectID(), "weather-prod");
  EXPECT_TRUE(model->platformAndroid());
  EXPECT_FALSE(model->platformIos());
  ASSERT_TRUE(model->cliStatus() && model->projects());
  const auto cli = std::find(order.begin(), order.end(), FirebaseModalModel::Field::cliStatus);
  const auto projects = std::find(order.begin(), order.end(), FirebaseModalModel::Field::projects);
  EXPECT_LT(cli - order.begin(), projects - order.begin());
  EXPECT_FALSE(model->accounts());
}

TEST_F(FirebaseModalFixture, ProvisionRefusalsSwitchToTheRunPageWithoutRunning) {
  struct Case {
    const char* name;
    bool android, ios;
    std::set<std::string> locks;
    std::string error;
    std::vector<std::string> lookups;
  };
  const std::string tail = " deploy is running — provisioning would rewrite pubspec.yaml / main.dart mid-build. Try again "
                           "when it finishes.";
  const std::vector<Case> cases{
      {"no platform", false, false, {"android"}, "no platforms selected", {}},
      {"ios lock, android chosen", true, false, {"ios"}, "A ios" + tail, {"android", "ios"}},
      {"both locked", true, true, {"android", "ios"}, "A android" + tail, {"android"}},
  };
  for (const auto& c : cases) {
    model = FirebaseModalModel::make(backend(), app());
    loaded();
    lockedPlatforms = c.locks;
    lockLookups.clear();
    model->setPlatformAndroid(c.android);
    model->setPlatformIos(c.ios);
    model->provision("weather-prod", false);
    settle();
    EXPECT_EQ(model->terminalError(), c.error) << c.name;
    EXPECT_EQ(model->mode(), Mode::run) << c.name;
    EXPECT_FALSE(model->running()) << c.name;
    EXPECT_EQ(lockLookups, c.lookups) << c.name;
    EXPECT_TRUE(provisionRequests.empty()) << c.name;
  }
}

TEST_F(FirebaseModalFixture, ProvisionFollowsTheRunInsideTheTreeLane) {
  loaded();
  model->setPlatformIos(false);
  model->setWireMainDart(false);
  model->provision("weather-prod", false);
  EXPECT_TRUE(model->running());
  // A second start while watched changes nothing.
  model->reactivateFlutterfire();
  model->provision("other", false);
  settle();
  ASSERT_EQ(provisionRequests.size(), 1u);
  EXPECT_EQ(provisionRequests[0].projectId, "weather-prod");
  EXPECT_EQ(provisionRequests[0].platforms, std::vector<std::string>{"android"});
  EXPECT_TRUE(provisionRequests[0].wirePubspec);
  EXPECT_FALSE(provisionRequests[0].wireMainDart);
  EXPECT_EQ(model->runLog(), (std::vector<std::string>{"▸ configure", "ok"}));
  EXPECT_EQ(model->currentPhase(), "configure");
  EXPECT_TRUE(model->finished());
  EXPECT_FALSE(model->running());
  EXPECT_TRUE(toasts.empty());  // the open sheet shows the end itself
}

TEST_F(FirebaseModalFixture, ABusyTreeLaneEndsTheRunWithTheLanesError) {
  loaded();
  laneWait = std::chrono::milliseconds(0);
  const auto held = lanes.acquire({"weather", ProjectLanes::Lane::tree()}, laneWait);
  model->provision("weather-prod", false);
  settle();
  ASSERT_TRUE(model->terminalError());
  EXPECT_NE(model->terminalError()->find("tree"), std::string::npos);
  EXPECT_FALSE(model->running());
  EXPECT_TRUE(provisionRequests.empty());
  lanes.release({"weather", ProjectLanes::Lane::tree()}, held);
}

TEST_F(FirebaseModalFixture, AClosedSheetHearsTheProvisioningOutcomeByToast) {
  struct Case {
    std::vector<JobEvent> events;
    Toast toast;
  };
  const std::vector<Case> cases{
      {{JobEvent::error("pod install failed"), JobEvent::done(0)},
       {ToastTone::err, "Firebase provisioning failed — Weather Now", "pod install failed"}},
      {{JobEvent::done(0)}, {ToastTone::ok, "Firebase provisioned — Weather Now", std::nullopt}},
  };
  for (const auto& c : cases) {
    toasts.clear();
    provisionEvents = c.events;
    model = FirebaseModalModel::make(backend(), app());
    loaded();
    model->provision("weather-prod", false);
    model.reset();  // the sheet closes; the run goes on
    settle();
    EXPECT_EQ(toasts, std::vector<Toast>{c.toast});
  }
}

TEST_F(FirebaseModalFixture, CreationHandsTheNewProjectOverToProvisioningInOneLog) {
  loaded();
  model->setMode(Mode::create);
  model->setNewProjectID("weather-prod");
  model->setNewDisplayName("Weather Prod");
  model->setAnalyticsAccountID("acc-1");
  model->createProject();
  EXPECT_TRUE(model->creatingProject());
  settle();
  ASSERT_EQ(createRequests.size(), 1u);
  EXPECT_EQ(createRequests[0].locationId, "us-central");
  EXPECT_EQ(createRequests[0].analyticsAccountId, "acc-1");
  EXPECT_FALSE(model->creatingProject());
  EXPECT_EQ(model->runLog(), (std::vector<std::string>{"creating", "— provisioning weather-prod into the app —",
                                                        "▸ configure", "ok"}));
  ASSERT_EQ(provisionRequests.size(), 1u);
  EXPECT_EQ(provisionRequests[0].projectId, "weather-prod");
  EXPECT_TRUE(model->finished());
}

TEST_F(FirebaseModalFixture, InvalidCreationInputStaysOnTheCreatePage) {
  struct Case {
    const char* id;
    const char* name;
    bool analytics;
    const char* error;
  };
  const std::vector<Case> cases{
      {"ab", "Weather Prod", false,
       "project id must be 6-30 chars, lowercase letters / digits / hyphens, start with a letter, and not end with a "
       "hyphen"},
      {"weather-prod", "Weather_Prod", false,
       "display name must be 4-30 chars; only letters, digits, spaces, and hyphens (no underscores)"},
      {"weather-prod", "Weather Prod", true,
       "addAnalytics=true requires analyticsAccountId. Either set it or pass addAnalytics=false."},
  };
  for (const auto& c : cases) {
    model->setMode(Mode::create);
    model->setNewProjectID(c.id);
    model->setNewDisplayName(c.name);
    model->setAddAnalytics(c.analytics);
    model->createProject();
    EXPECT_EQ(model->terminalError(), std::string(c.error)) << c.id << " " << c.name;
    EXPECT_EQ(model->mode(), Mode::create);
    EXPECT_TRUE(background.empty());
  }
}

TEST_F(FirebaseModalFixture, StoppingWatchingACreationDetachesAndProvisionsNothing) {
  loaded();
  model->setNewProjectID("weather-prod");
  model->setNewDisplayName("Weather Prod");
  model->setAddAnalytics(false);
  model->createProject();
  model->stopWatching();
  EXPECT_EQ(model->runLog().back(), "— stopped watching; the CLI keeps running to completion in the background —");
  EXPECT_FALSE(model->running());
  EXPECT_FALSE(model->creatingProject());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(std::get<0>(toasts[0]), ToastTone::warn);
  EXPECT_EQ(std::get<1>(toasts[0]), "Firebase project creation continues — provisioning skipped");
  // The creation still runs to its end, which is announced; nothing is provisioned and the
  // detached run no longer writes into the sheet.
  settle();
  ASSERT_EQ(createRequests.size(), 1u);
  EXPECT_TRUE(provisionRequests.empty());
  EXPECT_EQ(model->runLog().size(), 1u);
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[1], (Toast{ToastTone::ok, "Firebase project created — weather-prod",
                              "Reopen Firebase and run Provision once the project exists."}));
}

TEST_F(FirebaseModalFixture, StoppingWatchingAProvisioningAnnouncesItsRealEnd) {
  loaded();
  provisionEvents = {JobEvent::log(JobEvent::Stream::stdOut, "late"), JobEvent::error("flutterfire exited 1")};
  model->provision("weather-prod", false);
  model->stopWatching();
  settle();
  EXPECT_EQ(model->runLog().size(), 1u);
  EXPECT_FALSE(model->terminalError());
  EXPECT_EQ(toasts, (std::vector<Toast>{{ToastTone::err, "Firebase provisioning failed — Weather Now",
                                         "flutterfire exited 1"}}));
}

TEST_F(FirebaseModalFixture, EventsMapOntoTheRunFields) {
  model->apply(JobEvent::status("pub get"));
  model->apply(JobEvent::progress(50, "half"));
  model->apply(JobEvent::token("t"));
  EXPECT_EQ(model->currentPhase(), "pub get");
  EXPECT_EQ(model->runLog(), std::vector<std::string>{"▸ pub get"});
  model->apply(JobEvent::error("boom"));
  EXPECT_EQ(model->terminalError(), "boom");
  EXPECT_FALSE(model->finished());
}

TEST_F(FirebaseModalFixture, AccountsLoadOnceUnlessForced) {
  model->loadAccounts(false);
  model->loadAccounts(false);
  settle();
  EXPECT_EQ(accountListCalls, 1);
  ASSERT_TRUE(model->accounts());
  model->loadAccounts(true);
  EXPECT_FALSE(model->accounts());  // the placeholder shows again until the new list lands
  settle();
  EXPECT_EQ(accountListCalls, 2);
  EXPECT_TRUE(model->accounts());
}

TEST_F(FirebaseModalFixture, ReactivationRunsAndEndsWithoutALane) {
  model->reactivateFlutterfire();
  settle();
  EXPECT_EQ(model->runLog(), std::vector<std::string>{"activated"});
  EXPECT_TRUE(model->finished());
  EXPECT_TRUE(lockLookups.empty());
}

TEST_F(FirebaseModalFixture, AFloodOfOutputReachesTheSheetInOneHop) {
  loaded();
  provisionEvents.clear();
  for (int line = 0; line < 1000; ++line)
    provisionEvents.push_back(JobEvent::log(JobEvent::Stream::stdOut, "line " + std::to_string(line)));
  provisionEvents.push_back(JobEvent::done(0));
  int logChanges = 0;
  model->addObserver([&](FirebaseModalModel::Field field) { logChanges += field == FirebaseModalModel::Field::runLog; });
  model->provision("weather-prod", false);
  logChanges = 0;
  ASSERT_EQ(background.size(), 1u);
  background.front()({});
  background.pop_front();
  EXPECT_EQ(main.size(), 2u);  // the batch of events, then the run's completion
  settle();
  EXPECT_EQ(model->runLog().size(), 1000u);
  EXPECT_EQ(model->runLog().back(), "line 999");
  EXPECT_EQ(logChanges, 1);
  EXPECT_TRUE(model->finished());
}

}  // namespace
}  // namespace tw::testing
