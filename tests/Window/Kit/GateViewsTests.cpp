// The credential gates: the sign-in panel's texts, command, copy and Terminal road (script
// written and opened off the GUI thread, failures shown under the buttons); the API panel's
// address and button; the credentials button's road to Settings.
#include <QClipboard>
#include <QPushButton>

#include "../ManualScheduler.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"
#include "Tidewell/Window/Kit/NeedsApiEnabledView.hpp"
#include "Tidewell/Window/Kit/NeedsReauthView.hpp"
#include "Tidewell/Window/Kit/OpenCredentialsButton.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw::testing {
namespace {

const std::string plainCommand = "gcloud auth application-default login --scopes=https://www.googleapis.com/auth/"
                                 "cloud-platform,https://www.googleapis.com/auth/analytics.manage.users";

struct Recorded {
  std::vector<std::string> scripts;
  std::vector<std::string> opened;
  std::vector<std::string> toasts;
  bool failWrite = false;
  bool failOpen = false;
};

NeedsReauthView::Deps fakeDeps(const std::shared_ptr<Recorded>& recorded, std::string command = plainCommand) {
  NeedsReauthView::Deps deps;
  deps.gcloudCommand = [command] { return command; };
  deps.writeScript = [recorded](const std::string& text, const std::string& title) {
    if (recorded->failWrite) throw std::runtime_error("Permission denied");
    recorded->scripts.push_back(title + ": " + text);
    return std::filesystem::path("/data/terminal-cmds/0123abcd.command");
  };
  deps.openScript = [recorded](const std::filesystem::path& script) {
    if (recorded->failOpen) throw std::runtime_error("no terminal emulator");
    recorded->opened.push_back(script.string());
  };
  deps.toastOk = [recorded](const std::string& title, const std::string& detail) {
    recorded->toasts.push_back(title + " / " + detail);
  };
  return deps;
}

TEST(GateViewsTest, TheSignInHelpFollowsTheDetail) {
  EXPECT_EQ(NeedsReauthView::defaultHeadline(), "ADC token expired — re-run the gcloud command");
  const std::string testMode =
      "While the OAuth consent screen sits in test mode, refresh tokens expire after 7 days. Run this in a terminal to "
      "refresh, then click refresh in this panel.";
  EXPECT_EQ(NeedsReauthView::helpText(std::nullopt), testMode);
  EXPECT_EQ(NeedsReauthView::helpText(std::string("invalid_grant")), testMode + " Detail: invalid_grant");
  const std::string firstSignIn = NeedsReauthView::helpText(
      std::string("application_default_credentials.json not found at /home/dev/.config/gcloud"));
  EXPECT_EQ(firstSignIn.rfind("Tidewell reads this with your Google login.", 0), 0u);
  EXPECT_EQ(firstSignIn.find("/home/dev"), std::string::npos) << "the detail is not shown";
}

TEST(GateViewsTest, WithoutAContainerTheLiveRoadStillShowsThePlainSignInCommand) {
  const NeedsReauthView::Deps live = NeedsReauthView::Deps::live(nullptr);
  EXPECT_EQ(live.gcloudCommand(), GoogleCreds::plainLoginCommand());
  EXPECT_THROW(live.writeScript("gcloud auth application-default login", "Re-authenticate user ADC"),
               std::runtime_error);
  live.toastOk("Opened Terminal", "nowhere to show it");
}

TEST(GateViewsTest, TheSignInPanelShowsTheCommandCopiesItAndOpensItsScript) {
  offscreenApplication();
  auto recorded = std::make_shared<Recorded>();
  NeedsReauthView view(fakeDeps(recorded), std::string("invalid_grant"),
                       std::string("Google sign-in needed for AdMob"));
  view.resize(520, view.sizeHint().height());
  view.show();
  ASSERT_TRUE(pumpUntil([&] { return !view.commandLabel()->text().isEmpty(); }));
  EXPECT_EQ(view.commandLabel()->text().toStdString(), plainCommand);
  EXPECT_EQ(view.headlineLabel()->text(), QStringLiteral("Google sign-in needed for AdMob"));
  EXPECT_TRUE(view.openErrorLabel()->parentWidget()->isHidden());
  EXPECT_EQ(view.openButton()->objectName(), QStringLiteral("gate-reauth-open-terminal"));
  EXPECT_EQ(view.openButton()->property("twKind").toString(), QStringLiteral("primary"));

  ManualScheduler clock;
  auto* copy = dynamic_cast<CopyButton*>(view.findChild<QPushButton*>(QStringLiteral("gate-reauth-copy")));
  ASSERT_NE(copy, nullptr);
  copy->setScheduler(clock.scheduler());
  copy->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), plainCommand);
  EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
  clock.advance(std::chrono::milliseconds(1000));
  copy->click();
  clock.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(copy->text(), QStringLiteral("Copy")) << "back at 1.5 s after the first press";
  // The layout follows the command that arrived: the long command wraps onto more lines.
  EXPECT_TRUE(pumpUntil(
      [&] { return view.commandLabel()->height() > view.commandLabel()->fontMetrics().lineSpacing() * 2; }));
  saveScreenshot(&view, "kit-needs-reauth");

  view.openButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return !recorded->toasts.empty(); }));
  EXPECT_EQ(recorded->scripts, std::vector<std::string>{"Re-authenticate user ADC: " + plainCommand});
  EXPECT_EQ(recorded->opened, std::vector<std::string>{"/data/terminal-cmds/0123abcd.command"});
  EXPECT_EQ(recorded->toasts.front(),
            "Opened Terminal / Press Enter in the new window to run, then click refresh in this panel.");
}

TEST(GateViewsTest, AFailedOpenShowsWhyAndTheNextPressClearsIt) {
  offscreenApplication();
  auto recorded = std::make_shared<Recorded>();
  recorded->failWrite = true;
  NeedsReauthView view(fakeDeps(recorded), std::nullopt);
  view.resize(520, 400);
  view.show();
  EXPECT_EQ(view.headlineLabel()->text().toStdString(), NeedsReauthView::defaultHeadline());
  view.openButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return !view.openErrorLabel()->text().isEmpty(); }));
  EXPECT_EQ(view.openErrorLabel()->text(), QStringLiteral("Could not prepare the reauth script: Permission denied"));
  EXPECT_TRUE(recorded->opened.empty()) << "no terminal without a script";
  saveScreenshot(&view, "kit-needs-reauth-open-failed");

  recorded->failWrite = false;
  recorded->failOpen = true;
  view.openButton()->click();
  EXPECT_TRUE(view.openErrorLabel()->text().isEmpty()) << "cleared at the press";
  ASSERT_TRUE(pumpUntil([&] { return !view.openErrorLabel()->text().isEmpty(); }));
  EXPECT_EQ(view.openErrorLabel()->text(), QStringLiteral("Could not open Terminal for 0123abcd.command."));
  EXPECT_TRUE(recorded->toasts.empty());
}

TEST(GateViewsTest, TheApiPanelOffersTheEnablePageOnlyForAnHttpsAddress) {
  offscreenApplication();
  std::vector<std::string> opened;
  const std::string url = "https://console.developers.google.com/apis/api/admob.googleapis.com/overview?project=42";
  NeedsApiEnabledView good(url, std::string("API has not been used"), nullptr,
                           [&](const std::string& page) { opened.push_back(page); });
  ASSERT_NE(good.enableButton(), nullptr);
  EXPECT_EQ(good.enableButton()->objectName(), QStringLiteral("gate-open-enable-page"));
  EXPECT_EQ(good.addressLabel()->text().toStdString(), url);
  EXPECT_EQ(good.detailLabel(), nullptr) << "no detail beside a working button";
  good.enableButton()->click();
  EXPECT_EQ(opened, std::vector<std::string>{url});
  good.resize(520, good.sizeHint().height());
  good.show();
  saveScreenshot(&good, "kit-needs-api-enabled");

  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> detail;
    bool address;
    bool detailShown;
  };
  const Case cases[] = {{std::nullopt, std::string("403"), false, true},
                        {std::string("not a url"), std::string("403"), true, true},
                        {std::string("file:///etc/passwd"), std::nullopt, true, false},
                        {std::nullopt, std::nullopt, false, false}};
  for (const Case& c : cases) {
    NeedsApiEnabledView view(c.url, c.detail);
    EXPECT_EQ(view.enableButton(), nullptr) << c.url.value_or("none");
    EXPECT_EQ(view.addressLabel() != nullptr, c.address) << c.url.value_or("none");
    EXPECT_EQ(view.detailLabel() != nullptr, c.detailShown) << c.url.value_or("none");
  }
}

TEST(GateViewsTest, TheCredentialsButtonAsksForTheSectionBeforeTheRoute) {
  offscreenApplication();
  ManualScheduler clock;
  auto navigation = std::make_shared<NavigationModel>(clock.scheduler());
  std::vector<NavigationModel::Field> changes;
  navigation->addObserver([&](NavigationModel::Field field) { changes.push_back(field); });
  OpenCredentialsButton button("Store State Play", "Open Keys & credentials", navigation);
  EXPECT_EQ(button.objectName(), QStringLiteral("credentials-open-from-store-state-play"));
  EXPECT_EQ(OpenCredentialsButton::identifier("analytics-dau"), QStringLiteral("credentials-open-from-analytics-dau"));
  button.click();
  clock.advance(NavigationModel::commitDelay);
  EXPECT_EQ(navigation->pendingSettingsSection(), std::optional<std::string>("credentials"));
  EXPECT_EQ(navigation->route(), NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front(), NavigationModel::Field::pendingSettingsSection);
}

}  // namespace
}  // namespace tw::testing
