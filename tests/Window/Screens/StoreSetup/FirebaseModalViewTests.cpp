#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "tests/Window/Screens/StoreSetup/FirebaseFakes.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Controls/MenuPicker.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/StoreSetup/FirebaseModalView.hpp"
#include "Tidewell/Window/Screens/StoreSetup/FirebaseRunPane.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using Mode = FirebaseModalModel::Mode;

struct FirebaseViewFixture : ::testing::Test, FirebaseFakes {
  int closes = 0;
  std::vector<std::optional<std::string>> reauthMessages;
  std::unique_ptr<FirebaseModalView> sheet;

  void SetUp() override { offscreenApplication(); }

  FirebaseModalView& open() {
    auto reauth = [this](const std::optional<std::string>& detail, const std::optional<std::string>& message) {
      reauthMessages.push_back(message);
      return new QLabel(QString::fromStdString("sign in: " + detail.value_or("")));
    };
    sheet = std::make_unique<FirebaseModalView>(FirebaseModalModel::make(backend(), app()), reauth,
                                                [this] { ++closes; });
    sheet->show();
    return *sheet;
  }
  template <class W = QWidget>
  W* find(const char* name) {
    return sheet->findChild<W*>(QString::fromLatin1(name));
  }
  // The shown placeholders whose accessibility label starts with the text.
  int placeholders(const QString& label) {
    QApplication::processEvents();  // a widget added to a shown layout shows on the next turn
    int count = 0;
    for (auto* widget : sheet->findChildren<QWidget*>())
      if (widget->property("twSkeleton").toBool() && widget->accessibleName().startsWith(label) &&
          widget->isVisibleTo(sheet.get()))
        ++count;
    return count;
  }
  // The kit's widgets carry no meta-object of their own: look them up by their C++ type.
  StatusBadge* badgeIn(const char* row) {
    for (auto* child : find<QWidget>(row)->findChildren<QWidget*>())
      if (auto* badge = dynamic_cast<StatusBadge*>(child)) return badge;
    return nullptr;
  }
  void choose(MenuPicker* picker, int index) { picker->menu()->actions().at(index)->trigger(); }
  FirebaseModalModel& model() { return *sheet->model(); }
};

TEST_F(FirebaseViewFixture, PlaceholdersGiveWayToTheWiringToolsAndProjectsAsTheyArrive) {
  open();
  EXPECT_EQ(placeholders("Checking "), 10);  // five wired rows, five prerequisites with iOS on
  EXPECT_EQ(placeholders("Checking firebase CLI"), 1);
  EXPECT_EQ(placeholders("Loading options"), 1);
  EXPECT_EQ(find<QPushButton>("firebase-provision")->isEnabled(), false);
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "firebase-loading");

  settle();
  EXPECT_EQ(placeholders("Checking "), 0);
  EXPECT_EQ(placeholders("Loading options"), 0);
  EXPECT_EQ(find<QLabel>("firebase-wired-project")->text(), QStringLiteral("—"));
  auto* android = find<StatusBadge>("firebase-wired-android");
  EXPECT_EQ(android->text(), QStringLiteral("Missing"));
  EXPECT_EQ(android->tone(), Theme::Tone::neutral);
  EXPECT_EQ(badgeIn("firebase-prereq-firebase")->text(), QStringLiteral("Ok"));
  EXPECT_EQ(badgeIn("firebase-prereq-firebase")->tone(), Theme::Tone::positive);
  EXPECT_FALSE(find("firebase-reactivate"));
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "firebase-select");
}

TEST_F(FirebaseViewFixture, PrerequisitesShowWhatIsMissingAndHowToFixIt) {
  appState.hasAndroidConfig = true;
  cli.firebase.reset();
  cli.flutterfire = {"stale", std::nullopt, std::nullopt, std::nullopt, std::string("dart pub global activate flutterfire_cli")};
  cli.pod = {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  open();
  settle();
  EXPECT_EQ(find<StatusBadge>("firebase-wired-android")->text(), QStringLiteral("Present"));
  EXPECT_EQ(find<StatusBadge>("firebase-wired-android")->tone(), Theme::Tone::positive);
  const auto hint = [this](const char* row) {
    auto* label = find<QWidget>(row)->findChild<QLabel*>(QStringLiteral("firebase-prereq-hint"));
    return label ? label->text() : QString();
  };
  EXPECT_EQ(badgeIn("firebase-prereq-firebase")->tone(), Theme::Tone::critical);
  EXPECT_EQ(hint("firebase-prereq-firebase"), QStringLiteral("npm install -g firebase-tools"));
  EXPECT_EQ(hint("firebase-prereq-flutterfire"), QStringLiteral("dart pub global activate flutterfire_cli"));
  EXPECT_EQ(hint("firebase-prereq-pod"), QString());  // no fix command: the badge alone
  EXPECT_EQ(badgeIn("firebase-prereq-pod")->text(), QStringLiteral("Missing"));
  ASSERT_TRUE(find("firebase-reactivate"));
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "firebase-prereqs-missing");

  find<QCheckBox>("firebase-platform-ios")->click();
  EXPECT_FALSE(model().platformIos());
  EXPECT_FALSE(find("firebase-prereq-pod"));
  EXPECT_FALSE(find("firebase-prereq-xcodeproj"));

  find<QPushButton>("firebase-reactivate")->click();
  EXPECT_EQ(model().mode(), Mode::run);
  EXPECT_TRUE(model().running());
}

TEST_F(FirebaseViewFixture, ThePlatformTogglesFollowWhatTheProjectHas) {
  appState.platforms = {"android"};
  open();
  EXPECT_FALSE(find<QCheckBox>("firebase-platform-android")->isEnabled());  // nothing known yet
  settle();
  auto* ios = find<QCheckBox>("firebase-platform-ios");
  EXPECT_FALSE(ios->isEnabled());
  EXPECT_FALSE(ios->isChecked());
  EXPECT_TRUE(find<QCheckBox>("firebase-platform-android")->isEnabled());
}

TEST_F(FirebaseViewFixture, TheProjectChoiceGatesProvision) {
  appState.firebaseProjectId = "weather-prod";
  open();
  settle();
  auto* provision = find<QPushButton>("firebase-provision");
  auto* picker = find<MenuPicker>("firebase-project");
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->button()->shownText(), QStringLiteral("Weather (weather-prod)"));
  EXPECT_TRUE(provision->isEnabled());
  choose(picker, 0);
  EXPECT_EQ(model().selectedProjectID(), "");
  EXPECT_FALSE(provision->isEnabled());
  choose(picker, 1);
  provision->click();
  settle();
  ASSERT_EQ(provisionRequests.size(), 1u);
  EXPECT_EQ(provisionRequests[0].projectId, "weather-prod");
}

TEST_F(FirebaseViewFixture, AProjectListThatFailedShowsItsReason) {
  struct Case {
    FirebaseProjectsResponse response;
    const char* shown;
  };
  const std::vector<Case> cases{
      {{FirebaseListStatus::error, {}, std::string("Firebase Mgmt API 403: <b>denied</b>")},
       "Firebase Mgmt API 403: <b>denied</b>"},
      {{FirebaseListStatus::error, {}, std::nullopt}, "Unknown error"},
  };
  for (const auto& c : cases) {
    projects = c.response;
    open();
    settle();
    auto* error = find<QLabel>("firebase-projects-error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_TRUE(find("firebase-new-project"));
  }
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "firebase-projects-error");
  projects = {FirebaseListStatus::needsReauth, {}, std::string("token expired")};
  open();
  settle();
  EXPECT_TRUE(find("firebase-projects-reauth"));
  EXPECT_EQ(reauthMessages, std::vector<std::optional<std::string>>{std::nullopt});
}

TEST_F(FirebaseViewFixture, TheCreatePageGatesCreationOnItsFieldsAndTheAnalyticsAccount) {
  open();
  settle();
  find<QPushButton>("firebase-new-project")->click();
  EXPECT_EQ(model().mode(), Mode::create);
  EXPECT_EQ(placeholders("Loading options"), 1);  // the accounts are on their way
  settle();
  EXPECT_EQ(accountListCalls, 1);
  auto* create = find<QPushButton>("firebase-create-project");
  QTest::keyClicks(find<QLineEdit>("firebase-new-project-id"), "weather-prod");
  QTest::keyClicks(find<QLineEdit>("firebase-new-display-name"), "  ");  // spaces count as filled
  EXPECT_EQ(model().newProjectID(), "weather-prod");
  EXPECT_FALSE(create->isEnabled());
  EXPECT_EQ(create->toolTip(), QStringLiteral("Pick a Google Analytics account, or untick “Link Google Analytics”"));
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "firebase-create");
  find<QCheckBox>("firebase-add-analytics")->click();
  EXPECT_TRUE(create->isEnabled());
  EXPECT_FALSE(find("firebase-analytics-account")->isVisibleTo(sheet.get()));

  // The display name is refused; Back takes the error away.
  create->click();
  EXPECT_TRUE(find<QLabel>("firebase-create-error")->isVisibleTo(sheet.get()));
  EXPECT_EQ(model().mode(), Mode::create);
  find<QPushButton>("firebase-back")->click();
  EXPECT_EQ(model().mode(), Mode::select);
  EXPECT_FALSE(find<QLabel>("firebase-error")->isVisibleTo(sheet.get()));
}

TEST_F(FirebaseViewFixture, ReloadingAccountsShowsThePlaceholderUntilTheNewListLands) {
  accounts = {FirebaseListStatus::needsReauth, {}, std::string("scope missing")};
  open();
  settle();
  find<QPushButton>("firebase-new-project")->click();
  settle();
  EXPECT_TRUE(find("firebase-accounts-reauth"));
  EXPECT_EQ(reauthMessages.back(), "Google sign-in needed to list Analytics accounts");
  accounts = {FirebaseListStatus::ok, {{"acc-1", "Main", std::nullopt}}, std::nullopt};
  find<QPushButton>("firebase-reload-accounts")->click();
  EXPECT_EQ(placeholders("Loading options"), 1);
  EXPECT_FALSE(find("firebase-accounts-reauth"));
  settle();
  auto* picker = find<MenuPicker>("firebase-analytics-account");
  ASSERT_TRUE(picker);
  choose(picker, 1);
  EXPECT_EQ(model().analyticsAccountID(), "acc-1");
}

TEST_F(FirebaseViewFixture, TheRunPaneFollowsARunToItsEnd) {
  open();
  settle();
  model().setSelectedProjectID("weather-prod");
  find<QPushButton>("firebase-provision")->click();
  auto* pane = sheet->runPane();
  ASSERT_TRUE(pane);
  auto* close = find<QPushButton>("sheet-done");
  EXPECT_EQ(close->text(), QStringLiteral("Running…"));
  EXPECT_FALSE(close->isEnabled());
  EXPECT_TRUE(find("firebase-stop-watching")->isVisibleTo(sheet.get()));
  EXPECT_TRUE(find("firebase-run-warning")->isVisibleTo(sheet.get()));
  sheet->reject();  // Escape does nothing while the run is followed
  EXPECT_TRUE(sheet->isVisible());
  for (int line = 1; line <= 501; ++line) model().apply(JobEvent::log(JobEvent::Stream::stdOut, "line " + std::to_string(line)));
  pane->flushLog();
  const QString shown = pane->logView()->toPlainText();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("line 2\n")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("line 501")));
  EXPECT_EQ(pane->scrollsToEnd(), 1);
  pane->flushLog();  // the same count: no scroll
  EXPECT_EQ(pane->scrollsToEnd(), 1);
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "firebase-running");

  settle();
  EXPECT_TRUE(find("firebase-run-done")->isVisibleTo(sheet.get()));
  EXPECT_EQ(close->text(), QStringLiteral("Close"));
  EXPECT_TRUE(close->isEnabled());
  EXPECT_FALSE(find("firebase-stop-watching")->isVisibleTo(sheet.get()));
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "firebase-done");
  close->click();
  EXPECT_EQ(closes, 1);
}

TEST_F(FirebaseViewFixture, AFailedRunShowsTheNoticeAndNoDone) {
  provisionEvents = {JobEvent::status("pod install"), JobEvent::error("pod install failed (exit 1)")};
  open();
  settle();
  model().setSelectedProjectID("weather-prod");
  find<QPushButton>("firebase-provision")->click();
  settle();
  auto* notice = find<InlineNotice>("firebase-run-error");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("pod install failed (exit 1)"));
  EXPECT_FALSE(find("firebase-run-done")->isVisibleTo(sheet.get()));
  EXPECT_TRUE(find<QPushButton>("sheet-done")->isEnabled());
  sheet->runPane()->flushLog();
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "firebase-failed");
}

TEST_F(FirebaseViewFixture, StopWatchingAsksFirstAndSaysWhatHappensToTheRun) {
  open();
  settle();
  model().setNewProjectID("weather-prod");
  model().setNewDisplayName("Weather Prod");
  model().setAddAnalytics(false);
  model().createProject();
  find<QPushButton>("firebase-stop-watching")->click();
  auto* confirmation = sheet->runPane()->confirmation();
  ASSERT_TRUE(confirmation);
  const auto texts = [&] {
    QStringList all;
    for (auto* label : confirmation->findChildren<QLabel*>()) all << label->text();
    return all.join('\n');
  };
  EXPECT_TRUE(texts().contains(QStringLiteral("will NOT be provisioned automatically")));
  QApplication::processEvents();
  saveScreenshot(confirmation, "firebase-stop-watching");
  confirmation->cancelButton()->click();
  EXPECT_TRUE(model().running());
  EXPECT_EQ(closes, 0);

  find<QPushButton>("firebase-stop-watching")->click();
  sheet->runPane()->confirmation()->confirmButton()->click();
  EXPECT_FALSE(model().running());
  EXPECT_EQ(closes, 1);
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(std::get<0>(toasts[0]), ToastTone::warn);
}

TEST_F(FirebaseViewFixture, TheStopWatchingMessageOfAProvisioningSpeaksOfProjectFiles) {
  open();
  settle();
  model().provision("weather-prod", false);
  find<QPushButton>("firebase-stop-watching")->click();
  auto* confirmation = sheet->runPane()->confirmation();
  ASSERT_TRUE(confirmation);
  bool found = false;
  for (auto* label : confirmation->findChildren<QLabel*>())
    found = found || label->text().contains(QStringLiteral("flutterfire is still rewriting project files"));
  EXPECT_TRUE(found);
  confirmation->cancelButton()->click();
}

}  // namespace
}  // namespace tw::testing
