#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <deque>

#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/StoreSetup/ManualStepSheet.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testing {
namespace {

using Kind = ManualStep::Kind;
using CheckKind = ManualStepCheck::Kind;

AppSummary weather(bool withBundle = true) {
  AppSummary app;
  app.id = "weather";
  app.path = "/projects/weather";
  app.name = "Weather Now";
  app.androidApplicationId = "com.example.weather";
  if (withBundle) app.iosBundleId = "com.example.weather";
  return app;
}

// The checks over fake configuration, Play keys folder and store answers.
struct ManualStepChecksTest : ::testing::Test {
  std::optional<TWConfig> config;
  std::optional<std::string> playKey;
  std::optional<std::string> ascKey;
  std::optional<PlayKeyInbox::Waiting> inbox;
  std::vector<std::optional<std::string>> inboxExclusions;
  std::optional<std::string> refreshFailure;
  StoreStateRefreshFlow::Outcome outcome;
  std::optional<IosStoreState> ascState;
  std::vector<Platform> refreshes;

  ManualStepChecks::Deps deps() {
    ManualStepChecks::Deps fake;
    fake.config = [this] { return config; };
    fake.scanInbox = [this](const std::optional<std::string>& excluding) {
      inboxExclusions.push_back(excluding);
      return inbox;
    };
    fake.refresh = [this](const AppSummary&, Platform platform) {
      refreshes.push_back(platform);
      if (refreshFailure) throw std::runtime_error(*refreshFailure);
      return outcome;
    };
    fake.ascCachedState = [this](const std::string&) { return ascState; };
    fake.ascKeyPath = [this](const TWConfig&) { return ascKey; };
    return fake;
  }
  // A configuration whose Play key glob names exactly one file.
  void configure(const std::filesystem::path& key) {
    TWConfig made;
    made.serviceAccountJsonGlob = key.string();
    config = made;
  }
  ManualStepCheck check(Kind kind, std::optional<AppSummary> app = weather()) {
    return ManualStepChecks::check(kind, app, deps());
  }
};

TEST_F(ManualStepChecksTest, AccountStepsAreNeverDoneAndStepsWithoutAnAppSayNothing) {
  for (Kind kind : {Kind::playDeveloperAccount, Kind::appleDeveloperAccount})
    EXPECT_EQ(check(kind).kind, CheckKind::notYet);
  for (Kind kind : {Kind::playCreateApp, Kind::playRelease, Kind::ascCreateApp})
    EXPECT_EQ(check(kind, std::nullopt), ManualStepCheck::notYet(""));
  ascKey = "/keys/AuthKey.p8";
  config = TWConfig{};
  EXPECT_EQ(check(Kind::ascCreateApp, weather(false)), ManualStepCheck::notYet(""));
  EXPECT_TRUE(refreshes.empty());
}

TEST_F(ManualStepChecksTest, APlayKeyWaitingInTheFolderIsOffered) {
  EXPECT_EQ(check(Kind::playApiAccess).kind, CheckKind::notYet);
  inbox = PlayKeyInbox::Waiting{"/home/me/keys/new.json", "bot@proj.iam.gserviceaccount.com"};
  EXPECT_EQ(check(Kind::playApiAccess),
            ManualStepCheck::keyWaiting("/home/me/keys/new.json", "bot@proj.iam.gserviceaccount.com"));
}

TEST_F(ManualStepChecksTest, PlayChecksFollowTheRefreshedState) {
  testsupport::TempFolder keys("tw-manual-step");
  const auto key = keys.root() / "play.json";
  testsupport::writeText(key, "{}");
  EXPECT_NE(check(Kind::playCreateApp).message.find("Connect Google Play first"), std::string::npos);
  configure(key);
  EXPECT_EQ(check(Kind::playApiAccess).kind, CheckKind::done);
  EXPECT_EQ(inboxExclusions.back(), key.string());  // the configured key is not offered again
  outcome.rateLimited = true;
  EXPECT_EQ(check(Kind::playCreateApp).message, "Google Play was checked less than a minute ago — try again shortly.");
  outcome.rateLimited = false;
  outcome.error = "HTTP 404";
  EXPECT_EQ(check(Kind::playCreateApp).message, "Google Play: HTTP 404");
  refreshFailure = "no package";
  EXPECT_EQ(check(Kind::playRelease), ManualStepCheck::notYet("no package"));
}

TEST_F(ManualStepChecksTest, TheAppStoreRecordIsReadFromTheCacheEvenWhenTheRefreshFails) {
  config = TWConfig{};
  EXPECT_NE(check(Kind::ascCreateApp).message.find("Connect App Store Connect first"), std::string::npos);
  ascKey = "/keys/AuthKey.p8";
  refreshFailure = "offline";
  EXPECT_EQ(check(Kind::ascCreateApp).message,
            "App Store Connect has no app with the bundle ID com.example.weather yet.");
  ascState = IosStoreState{};
  ascState->appId = "6450000000";
  EXPECT_EQ(check(Kind::ascCreateApp), ManualStepCheck::done("App Store Connect has the app (id 6450000000)."));
  EXPECT_EQ(check(Kind::ascApiKey).kind, CheckKind::done);
}

TEST(ManualStepPresentationTest, IdentityAndHomeAbbreviation) {
  EXPECT_EQ(ManualStepPresentation::make(Kind::ascApiKey, std::nullopt).id(), "ascApiKey|");
  EXPECT_EQ(ManualStepPresentation::make(Kind::ascCreateApp, weather()).id(), "ascCreateApp|weather");
  EXPECT_EQ(ManualStepChecks::abbreviatedHome("/home/me/keys/a.json", "/home/me"), "~/keys/a.json");
  EXPECT_EQ(ManualStepChecks::abbreviatedHome("/home/meow/a.json", "/home/me"), "/home/meow/a.json");
  EXPECT_EQ(ManualStepChecks::abbreviatedHome("/srv/keys/a.json", "/home/me"), "/srv/keys/a.json");
}

// ---- The sheet ----

struct ManualStepSheetTest : ::testing::Test {
  std::deque<std::function<void(std::stop_token)>> background;
  std::deque<std::function<void()>> main;
  std::vector<std::string> events;
  ManualStepCheck answer = ManualStepCheck::notYet("");
  bool installed = true;
  bool keySaved = true;
  std::optional<std::string> startFailure;

  void SetUp() override { offscreenApplication(); }

  ManualStepSheet::Deps deps(std::string agent = "claude") {
    ManualStepSheet::Deps fake;
    fake.check = [this](Kind, const std::optional<AppSummary>&) {
      events.emplace_back("check");
      return answer;
    };
    fake.startBrowserTask = [this](BrowserTask, const std::optional<AppSummary>&,
                                   const std::map<std::string, std::string>&) {
      events.emplace_back("chrome");
      if (startFailure) throw std::runtime_error(*startFailure);
    };
    fake.usePlayKey = [this](const std::string& path) {
      events.push_back("use " + path);
      return keySaved;
    };
    fake.agentInstalled = [this] { return installed; };
    fake.rescan = [this] { events.emplace_back("rescan"); };
    fake.agent = std::move(agent);
    fake.home = "/home/me";
    fake.toast = [this](ToastTone, const std::string& title, const std::optional<std::string>&) {
      events.push_back("toast " + title);
    };
    fake.background = [this](std::function<void(std::stop_token)> work) { background.push_back(std::move(work)); };
    fake.toMain = [this](std::function<void()> task) { main.push_back(std::move(task)); };
    return fake;
  }
  void settle() {
    while (!background.empty() || !main.empty()) {
      while (!background.empty()) {
        auto work = std::move(background.front());
        background.pop_front();
        work({});
      }
      while (!main.empty()) {
        auto task = std::move(main.front());
        main.pop_front();
        task();
      }
    }
  }
  std::unique_ptr<ManualStepSheet> open(Kind kind, ManualStepSheet::Deps fakes, std::optional<AppSummary> app = weather()) {
    auto sheet = std::make_unique<ManualStepSheet>(ManualStepPresentation::make(kind, app), std::move(fakes),
                                                   [this] { events.emplace_back("done"); },
                                                   [this] { events.emplace_back("closed"); });
    sheet->show();
    return sheet;
  }
  template <class W = QWidget>
  static W* find(QWidget* sheet, const char* name) {
    return sheet->findChild<W*>(QString::fromLatin1(name));
  }
};

TEST_F(ManualStepSheetTest, AStepOnlyThePersonCanDoOpensItsInstructions) {
  auto sheet = open(Kind::appleDeveloperAccount, deps(), std::nullopt);
  settle();
  EXPECT_EQ(find<StatusBadge>(sheet.get(), "manual-step-badge")->text(), QStringLiteral("Needs you"));
  EXPECT_FALSE(find(sheet.get(), "manual-step-do-in-chrome"));
  EXPECT_TRUE(find(sheet.get(), "manual-step-steps")->isVisibleTo(sheet.get()));
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "manual-step-account");
  auto* done = find<QPushButton>(sheet.get(), "manual-step-check");
  EXPECT_EQ(done->text(), QStringLiteral("I've Done This"));
  done->click();
  EXPECT_EQ(events, std::vector<std::string>{"closed"});  // no check, no onDone
}

TEST_F(ManualStepSheetTest, AWaitingPlayKeyIsOfferedAtOnceAndCanBeAdopted) {
  answer = ManualStepCheck::keyWaiting("/home/me/keys/new.json", "bot@example.iam.gserviceaccount.com");
  auto sheet = open(Kind::playApiAccess, deps(), std::nullopt);
  EXPECT_EQ(find<StatusBadge>(sheet.get(), "manual-step-badge")->text(), QStringLiteral("Your agent can do it"));
  EXPECT_FALSE(find(sheet.get(), "manual-step-steps")->isVisibleTo(sheet.get()));
  settle();
  auto* notice = find<InlineNotice>(sheet.get(), "manual-step-result");
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->titleLabel()->text().startsWith(
      QStringLiteral("A new Google Play service-account key is ready: bot@example.iam.gserviceaccount.com")));
  EXPECT_EQ(notice->detailLabel()->text(), QStringLiteral("~/keys/new.json"));
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "manual-step-key-waiting");
  find<QPushButton>(sheet.get(), "manual-step-use-key")->click();
  settle();
  EXPECT_EQ(events.back(), "done");
  EXPECT_EQ(sheet->result(), ManualStepCheck::done("Tidewell now uses this key for Google Play."));
}

TEST_F(ManualStepSheetTest, ADoneCheckRescansThenTellsTheOpener) {
  auto sheet = open(Kind::ascCreateApp, deps(), weather());
  settle();
  events.clear();
  answer = ManualStepCheck::notYet("");
  find<QPushButton>(sheet.get(), "manual-step-check")->click();
  EXPECT_EQ(find<QPushButton>(sheet.get(), "manual-step-check")->text(), QStringLiteral("Checking…"));
  settle();
  EXPECT_FALSE(find(sheet.get(), "manual-step-result"));  // an empty message shows nothing
  answer = ManualStepCheck::done("App Store Connect has the app (id 1).");
  find<QPushButton>(sheet.get(), "manual-step-check")->click();
  settle();
  EXPECT_EQ(events, (std::vector<std::string>{"check", "check", "rescan", "done"}));
  EXPECT_TRUE(find(sheet.get(), "manual-step-result"));
}

TEST_F(ManualStepSheetTest, TheChromeHandOffNeedsTheAgentAndReportsFailures) {
  installed = false;
  auto sheet = open(Kind::ascCreateApp, deps("codex"), weather());
  settle();
  EXPECT_EQ(find<QLabel>(sheet.get(), "manual-step-chrome-text")->text(),
            QStringLiteral("Codex isn't installed — see Settings → Coding agent."));
  EXPECT_FALSE(find<QPushButton>(sheet.get(), "manual-step-do-in-chrome")->isEnabled());

  installed = true;
  startFailure = "agent session busy";
  auto second = open(Kind::ascCreateApp, deps(), weather());
  settle();
  auto* chrome = find<QPushButton>(second.get(), "manual-step-do-in-chrome");
  EXPECT_EQ(chrome->text(), QStringLiteral("Use Tidewell's Built-in Claude Code"));
  chrome->click();
  EXPECT_EQ(chrome->text(), QStringLiteral("Starting…"));
  settle();
  auto* error = find<InlineNotice>(second.get(), "manual-step-start-error");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->titleLabel()->text(), QStringLiteral("agent session busy"));
  EXPECT_TRUE(chrome->isEnabled());
  QApplication::processEvents();
  saveScreenshot(second.get(), "manual-step-chrome-failed");

  startFailure.reset();
  chrome->click();
  settle();
  EXPECT_EQ(events.back(), "closed");
  EXPECT_NE(std::find(events.begin(), events.end(), "toast Claude Code is working in Chrome"), events.end());
}

}  // namespace
}  // namespace tw::testing
