// The logins tile, banner and sheet over a monitor fed stored reports.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "../../ManualScheduler.hpp"
#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginStatusMonitor.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginsModal.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginsTile.hpp"

namespace tw::testing {
namespace {

const Instant now = Instant(std::chrono::seconds(1'800'000'000));

LoginItem login(std::string id, LoginState state, std::vector<LoginAction> actions = {}) {
  LoginItem made;
  made.id = std::move(id);
  made.label = "Label <b>" + made.id + "</b>";
  made.provider = "google";
  made.usedBy = {"deploys", "agents"};
  made.state = state;
  made.summary = "summary of " + made.id;
  made.actions = std::move(actions);
  return made;
}

LoginAction terminal(std::string label, std::string command) {
  return {LoginAction::Kind::terminal, std::move(label), std::move(command)};
}

LoginAction url(std::string label, std::string address) { return {LoginAction::Kind::url, std::move(label), std::move(address)}; }

LoginReport reportOf(std::vector<LoginItem> items) {
  LoginReport report;
  report.checkedAt = now - std::chrono::seconds(240);
  report.items = std::move(items);
  return report;
}

class LoginsViewsTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }

  ManualScheduler clock_;
  std::vector<std::string> scripts_;
  std::vector<std::string> opened_;
  std::vector<std::string> toasts_;
  LoginStatusMonitor monitor_{LoginStatusMonitor::Deps{
      [] { return std::optional<LoginReport>(); },
      [] { return std::optional<LoginReport>(); },
      [] { return true; },
      [] { return true; },
      [] { return now; },
      [this](std::chrono::milliseconds delay, std::function<void()> task) { clock_.scheduler()(delay, std::move(task)); },
      [](const std::string&, std::function<std::function<void()>()> work) { work()(); },
      [this](const std::string& command, const std::string& title, Instant) {
        scripts_.push_back(title + "|" + command);
        return std::filesystem::path("/data/terminal-cmds/abc.command");
      },
      [this](const std::filesystem::path& script) { opened_.push_back(script.string()); },
      [this](const std::string& address) { opened_.push_back(address); },
      [this](ToastTone, const std::string& title, const std::optional<std::string>&) { toasts_.push_back(title); }}};
};

TEST_F(LoginsViewsTest, TileShowsSkeletonUntilAReportThenRowsInAttentionOrder) {
  LoginsTileView tile(monitor_, [] { return now; });
  tile.resize(320, 220);
  auto* skeleton = tile.findChild<QWidget*>("logins-tile-skeleton");
  ASSERT_NE(skeleton, nullptr);
  EXPECT_FALSE(skeleton->isHidden());
  EXPECT_TRUE(tile.findChild<QLabel*>("logins-tile-age")->isHidden());
  EXPECT_TRUE(tile.recheckButton()->isEnabled());
  EXPECT_FALSE(tile.interactive());
  saveScreenshot(&tile, "logins-tile-loading");

  auto soon = login("asc_key", LoginState::expiring);
  soon.expiresAt = now + std::chrono::seconds(2 * 86400 + 3 * 3600);
  soon.expiry = LoginExpiryKind::exact;
  monitor_.setReport(reportOf({login("google_adc", LoginState::ok), soon, login("codex_cli", LoginState::notSetUp),
                               login("play_sa", LoginState::renew), login("future", LoginState::notSetUp)}));
  EXPECT_TRUE(skeleton->isHidden());
  EXPECT_EQ(tile.findChild<QLabel*>("logins-tile-age")->text(), "4m ago");
  std::vector<QString> names;
  for (auto* name : tile.findChildren<QLabel*>("logins-tile-row-name")) names.push_back(name->text());
  EXPECT_EQ(names, (std::vector<QString>{"Play service acct", "ASC API key", "Google ADC"}));
  const auto lefts = tile.findChildren<QLabel*>("logins-tile-row-left");
  ASSERT_EQ(lefts.size(), 3);
  EXPECT_EQ(lefts[0]->text(), "renew");
  EXPECT_EQ(lefts[1]->text(), "2d 3h");
  EXPECT_EQ(lefts[2]->text(), "ok");
  EXPECT_EQ(tile.findChild<QWidget*>("logins-tile-row-google_adc")->toolTip(),
            plainToolTip(std::string("Label <b>google_adc</b>: summary of google_adc")));
  EXPECT_EQ(tile.findChild<QLabel*>("logins-tile-not-set-up")->text(), "+2 not set up");
  saveScreenshot(&tile, "logins-tile-filled");

  EXPECT_FALSE(monitor_.modalOpen());
  QTest::keyClick(&tile, Qt::Key_Return);
  EXPECT_TRUE(monitor_.modalOpen());
}

TEST_F(LoginsViewsTest, BannerNamesTheUrgentLoginsAndRenewsTheFirst) {
  LoginsBannerView banner(monitor_);
  banner.resize(900, 40);
  EXPECT_TRUE(banner.isHidden());
  monitor_.setReport(reportOf({login("google_adc", LoginState::ok), login("github", LoginState::unverified)}));
  EXPECT_TRUE(banner.isHidden());

  monitor_.setReport(reportOf({login("asc_key", LoginState::expiring, {url("Open portal", "https://example.com/keys")})}));
  EXPECT_FALSE(banner.isHidden());
  EXPECT_EQ(banner.titleLabel()->text(), "Login expiring soon — ASC API key: summary of asc_key");
  EXPECT_NE(banner.findChild<QLabel*>("clock.badge.exclamationmark"), nullptr);
  EXPECT_EQ(banner.renewButton()->text(), "Open portal");
  EXPECT_EQ(banner.renewButton()->toolTip(), "https://example.com/keys");

  auto signedOut = login("play_sa", LoginState::renew, {terminal("Sign in", "gcloud auth login")});
  signedOut.signedOut = true;
  monitor_.setReport(reportOf({login("asc_key", LoginState::expiring), signedOut}));
  EXPECT_TRUE(banner.titleLabel()->text().startsWith("Sign-in needed — Play service acct"));
  EXPECT_NE(banner.findChild<QLabel*>("key.fill"), nullptr);
  EXPECT_EQ(banner.renewButton()->text(), "Renew Play service acct");
  EXPECT_EQ(banner.renewButton()->toolTip(), "Opens Terminal with: gcloud auth login");
  saveScreenshot(&banner, "logins-banner-renew");
  banner.renewButton()->click();
  EXPECT_EQ(scripts_, (std::vector<std::string>{"Label <b>play_sa</b> — Sign in|gcloud auth login"}));

  monitor_.setReport(reportOf({signedOut, login("google_sa", LoginState::renew)}));
  EXPECT_TRUE(banner.titleLabel()->text().startsWith("Login renewal needed — "));
  monitor_.setReport(reportOf({login("google_sa", LoginState::renew)}));
  EXPECT_TRUE(banner.renewButton()->isHidden());  // its first item offers nothing
  banner.findChild<QPushButton*>("logins-banner-review")->click();
  EXPECT_TRUE(monitor_.modalOpen());
}

TEST_F(LoginsViewsTest, SheetListsEveryLoginWithItsShortcutsAndCopyFeedback) {
  LoginsModalView sheet(monitor_, {}, [] { return now; }, nullptr, clock_.scheduler());
  sheet.resize(760, 600);
  auto* content = sheet.findChild<QStackedWidget*>();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->currentWidget()->objectName(), "logins-modal-progress");
  EXPECT_TRUE(sheet.findChild<QLabel*>("logins-modal-checked")->isHidden());
  saveScreenshot(&sheet, "logins-modal-loading");

  auto renew = login("play_sa", LoginState::renew, {url("Console", "https://example.com"), terminal("Sign in", "gcloud one")});
  renew.account = "";
  renew.detail = "";
  auto twoCommands = login("github", LoginState::expiring, {terminal("Login", "gh auth login"), terminal("Refresh", "gh auth refresh")});
  twoCommands.usedBy = {};
  monitor_.setReport(reportOf({login("google_adc", LoginState::ok, {url("Docs", "https://example.com/docs")}), renew, twoCommands}));
  EXPECT_EQ(sheet.findChild<QLabel*>("logins-modal-checked")->text(), "checked 4m ago · 1 to renew · 1 expiring");

  auto* renewRow = sheet.findChild<QWidget*>("logins-row-play_sa");
  ASSERT_NE(renewRow, nullptr);
  EXPECT_EQ(renewRow->accessibleName(), "Label <b>play_sa</b>, renew");
  EXPECT_NE(renewRow->findChild<QLabel*>("logins-row-account"), nullptr);  // an empty account keeps its line
  EXPECT_EQ(renewRow->findChild<QLabel*>("logins-row-detail"), nullptr);   // an empty detail does not
  auto* primaryURL = sheet.findChild<QPushButton*>("logins-action-play_sa-0");
  EXPECT_EQ(primaryURL->property("twKind").toString(), "primary");
  EXPECT_EQ(sheet.findChild<QPushButton*>("logins-action-play_sa-1")->property("twKind").toString(), "secondary");
  EXPECT_EQ(sheet.findChild<QPushButton*>("logins-action-play_sa-1")->text(), "Sign in…");
  EXPECT_EQ(sheet.findChild<QPushButton*>("logins-action-google_adc-0")->property("twKind").toString(), "secondary");
  EXPECT_EQ(sheet.findChild<QPushButton*>("logins-action-google_adc-0")->toolTip(), "https://example.com/docs");
  EXPECT_EQ(sheet.findChild<QPushButton*>("logins-copy-google_adc"), nullptr);
  EXPECT_EQ(sheet.findChild<QLabel*>("logins-command-github")->text(), "gh auth login");
  EXPECT_EQ(sheet.findChild<QWidget*>("logins-row-github")->findChild<QLabel*>("logins-row-used-by")->text(), "Used by: ");
  saveScreenshot(&sheet, "logins-modal-filled");

  auto* copyRenew = sheet.findChild<QPushButton*>("logins-copy-play_sa");
  auto* copyGithub = sheet.findChild<QPushButton*>("logins-copy-github");
  copyRenew->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "gcloud one");
  EXPECT_EQ(copyRenew->text(), "Copied");
  clock_.advance(std::chrono::milliseconds(1000));
  copyGithub->click();
  EXPECT_EQ(copyRenew->text(), "Copy command");
  EXPECT_EQ(copyGithub->text(), "Copied");
  clock_.advance(std::chrono::milliseconds(500));  // the first copy's reset leaves the second alone
  EXPECT_EQ(copyGithub->text(), "Copied");
  clock_.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(copyGithub->text(), "Copy command");
  EXPECT_EQ(sheet.copiedID(), std::nullopt);

  auto* recheck = sheet.findChild<QPushButton*>("logins-modal-recheck");
  EXPECT_EQ(recheck->text(), "Re-check");
  primaryURL->click();
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.com"}));
}

TEST_F(LoginsViewsTest, TheSheetOpensWithTheFlagAndClosingClearsIt) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  LoginsModalPresenter presenter(monitor_, [] { return now; }, &window);
  EXPECT_EQ(presenter.dialog(), nullptr);
  monitor_.setModalOpen(true);
  ASSERT_NE(presenter.dialog(), nullptr);
  presenter.dialog()->reject();
  EXPECT_FALSE(monitor_.modalOpen());
}

}  // namespace
}  // namespace tw::testing
