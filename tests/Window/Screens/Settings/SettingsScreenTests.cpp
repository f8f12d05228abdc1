// The settings page over a real container in a temporary home: rows save into config.json, the
// file's changes reach untouched rows, and section requests scroll once their section is drawn.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <fstream>
#include <sstream>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsScreen.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SigningPrefsSection.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/RevealableSecureField.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Settings/PortfolioRootsSection.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Screens/Settings/AppLanguage.hpp"
#include "Tidewell/Window/Screens/Settings/CodingAgentSection.hpp"
#include "Tidewell/Window/Screens/Settings/CredentialsSection.hpp"
#include "Tidewell/Window/Screens/Settings/NotificationsSection.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using Kind = NavigationModel::Route::Kind;

class SettingsScreenTest : public WindowTest {
 protected:
  SettingsScreen* openSettings(const std::string& config) {
    writeFile(root_ / "config.json", config);
    open();
    navigation_->setRoute(NavigationModel::Route::of(Kind::settings));
    SettingsScreen* screen = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (screen = window_->findChild<SettingsScreen*>("settings-screen")) != nullptr; }));
    return screen;
  }
  bool fullyRevealed(SettingsScreen* screen) { return screen->page().stage() == SettingsPageModel::lastStage; }
  std::string configText() {
    std::ifstream in(root_ / "config.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void type(const char* field, const QString& text) {
    auto* edit = find<QLineEdit>(field);
    ASSERT_NE(edit, nullptr) << field;
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  QPushButton* button(const char* name) { return find<QPushButton>(name); }
};

TEST_F(SettingsScreenTest, RowsCheckSaveIntoConfigJsonAndFollowReloads) {
  auto* screen = openSettings(R"({"google": {"preferredAccount": "old@example.com"},
                                  "apple": {"defaultTeamId": "lower12345"}})");
  ASSERT_TRUE(pumpUntil([&] { return fullyRevealed(screen); }));
  EXPECT_EQ(find<QLineEdit>("settings-field-google-preferred-account")->text(), "old@example.com");
  EXPECT_FALSE(find("settings-problem-apple-team-id")->isVisibleTo(screen)) << "a stored value is not judged";

  type("settings-field-google-preferred-account", "nobody");
  EXPECT_EQ(find<QLabel>("settings-problem-google-preferred-account")->text(), "expected an email address");
  EXPECT_FALSE(button("settings-save-google-preferred-account")->isEnabled());
  EXPECT_TRUE(button("settings-revert-google-preferred-account")->isVisibleTo(screen));

  type("settings-field-google-preferred-account", "me@example.com");
  QTest::keyClick(find<QLineEdit>("settings-field-google-preferred-account"), Qt::Key_Return);
  ASSERT_TRUE(pumpUntil([&] { return configText().find("me@example.com") != std::string::npos; }));
  ASSERT_TRUE(pumpUntil([&] { return !button("settings-revert-google-preferred-account")->isVisibleTo(screen); }));
  EXPECT_EQ(button("settings-save-google-preferred-account")->toolTip(), "No changes");
  saveScreenshot(find("settings-section-google"), "settings-google");

  // A hand edit of the file reaches the untouched row and leaves the edited one alone.
  type("settings-field-apple-copyright-holder", "Typing Inc");
  writeFile(root_ / "config.json", R"({"google": {"preferredAccount": "hand@example.com"},
                                       "apple": {"copyrightHolder": "Hand Inc"}})");
  button("settings-reload-config")->click();
  ASSERT_TRUE(pumpUntil(
      [&] { return find<QLineEdit>("settings-field-google-preferred-account")->text() == "hand@example.com"; }));
  EXPECT_EQ(find<QLineEdit>("settings-field-apple-copyright-holder")->text(), "Typing Inc");

  find<QAbstractButton>("settings-review-contact")->click();
  saveScreenshot(find("settings-section-apple"), "settings-apple");
  saveScreenshot(find("settings-section-flutter"), "settings-flutter");
  saveScreenshot(find("settings-section-github-pages"), "settings-github-pages");
}

TEST_F(SettingsScreenTest, ToggleAndPresetSaveAtOnceAndTheCustomRowFollowsThePreset) {
  // The picker offers the editors on PATH: a fake Zed stands first on it.
  const fs::path tools = home_ / "tools";
  writeFile(tools / "zed", "#!/bin/sh\n");
  fs::permissions(tools / "zed", fs::perms::owner_all);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (tools.string() + ":" + savedPath).c_str(), 1);
  struct RestorePath {
    std::string path;
    ~RestorePath() { ::setenv("PATH", path.c_str(), 1); }
  } restore{savedPath};
  auto* screen = openSettings("{}");
  ASSERT_TRUE(pumpUntil([&] { return fullyRevealed(screen); }));
  auto* dsyms = find<QCheckBox>("settings-auto-upload-dsyms");
  EXPECT_TRUE(dsyms->isChecked()) << "absent means on";
  dsyms->click();
  ASSERT_TRUE(pumpUntil([&] { return configText().find("autoUploadDsyms") != std::string::npos; }))
      << configText();
  EXPECT_EQ(services_->config()->apple.autoUploadDsyms, std::optional<bool>(false));

  auto* preset = find<QComboBox>("settings-editor-preset");
  EXPECT_EQ(preset->currentData().toString(), "cursor");
  ASSERT_TRUE(pumpUntil([&] { return preset->findData("iterm") < 0; })) << "no iTerm on this computer";
  EXPECT_GE(preset->findData("zed"), 0);
  EXPECT_GE(preset->findData("cursor"), 0) << "the stored choice stays offered";
  EXPECT_TRUE(find("settings-section-editor")
                  ->findChild<QLabel*>("settings-section-footer")
                  ->text()
                  .endsWith(", the first installed editor."));
  EXPECT_EQ(find("settings-field-editor-custom-app-name"), nullptr);
  preset->setCurrentIndex(preset->findData("custom"));
  Q_EMIT preset->activated(preset->currentIndex());
  ASSERT_TRUE(pumpUntil([&] { return find("settings-field-editor-custom-app-name") != nullptr; }));
  EXPECT_FALSE(button("settings-save-editor-custom-app-name")->isEnabled());
  EXPECT_EQ(button("settings-save-editor-custom-app-name")->toolTip(), "No changes");
  type("settings-field-editor-custom-app-name", "Nova");
  button("settings-save-editor-custom-app-name")->click();
  ASSERT_TRUE(pumpUntil([&] { return configText().find("Nova") != std::string::npos; }));
  saveScreenshot(find("settings-section-editor"), "settings-editor");

  // A country typed in capitals is stored in lower case; the row keeps the capitals until reverted.
  type("settings-field-competitors-default-country", "KR");
  button("settings-save-competitors-default-country")->click();
  ASSERT_TRUE(pumpUntil([&] { return services_->config()->effectiveCompetitors().defaultCountry == "kr"; }));
  EXPECT_TRUE(button("settings-revert-competitors-default-country")->isVisibleTo(screen));

  auto* autoRefresh = find<QCheckBox>("settings-store-state-auto-refresh");
  EXPECT_TRUE(autoRefresh->isChecked());
  EXPECT_EQ(find<QLineEdit>("settings-field-store-state-stale-after")->text(), "60");
  autoRefresh->click();
  ASSERT_TRUE(pumpUntil([&] { return services_->config()->storeState.has_value(); }));
  EXPECT_FALSE(services_->config()->storeState->autoRefresh);
  EXPECT_EQ(services_->config()->storeState->staleAfterMinutes, 60);
  saveScreenshot(find("settings-section-competitors"), "settings-competitors");
  saveScreenshot(find("settings-section-store-state"), "settings-store-state");

  preset->setCurrentIndex(preset->findData("zed"));
  Q_EMIT preset->activated(preset->currentIndex());
  ASSERT_TRUE(pumpUntil([&] { return find("settings-field-editor-custom-app-name") == nullptr; }));
  EXPECT_NE(configText().find("Nova"), std::string::npos) << "the custom name stays for a later switch back";
}

TEST_F(SettingsScreenTest, FailedSaveShowsTheStoredValueAgain) {
  auto* screen = openSettings(R"({"flutter": {"org": "com.stored"}})");
  ASSERT_TRUE(pumpUntil([&] { return fullyRevealed(screen); }));
  // A folder in the file's place makes the write fail.
  fs::remove(root_ / "config.json");
  fs::create_directories(root_ / "config.json" / "blocker");
  type("settings-field-flutter-org", "com.newer");
  button("settings-save-flutter-org")->click();
  const bool settled = pumpUntil([&] { return button("settings-save-flutter-org")->toolTip() == "No changes"; });
  ASSERT_TRUE(settled);
  EXPECT_EQ(find<QLineEdit>("settings-field-flutter-org")->text(), "com.stored");
  EXPECT_FALSE(button("settings-revert-flutter-org")->isVisibleTo(screen));
}

TEST_F(SettingsScreenTest, PendingSectionsScrollOnceTheirSectionIsDrawn) {
  writeFile(root_ / "config.json", "{}");
  open();
  window_->resize(1100, 500);
  navigation_->setPendingSettingsSection("github-pages");
  navigation_->setRoute(NavigationModel::Route::of(Kind::settings));
  SettingsScreen* screen = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (screen = window_->findChild<SettingsScreen*>("settings-screen")) != nullptr; }));
  EXPECT_EQ(navigation_->pendingSettingsSection(), "github-pages") << "held until its stage";
  ASSERT_TRUE(pumpUntil([&] { return !navigation_->pendingSettingsSection(); }));
  EXPECT_GE(screen->page().stage(), 9);
  auto* bar = screen->verticalScrollBar();
  QWidget* pages = screen->sectionSlot("github-pages");
  ASSERT_TRUE(pumpUntil([&] {
    return bar->value() > 0 && bar->value() == std::min(bar->maximum(), pages->mapTo(screen->widget(), QPoint()).y());
  }));

  // Unknown anchors and hidden sections are cleared and scroll nothing.
  ASSERT_TRUE(pumpUntil([&] { return fullyRevealed(screen); }));
  bar->setValue(0);
  for (const char* anchor : {"no-such-section", "legacy"}) {
    navigation_->setPendingSettingsSection(anchor);
    EXPECT_FALSE(navigation_->pendingSettingsSection()) << anchor;
    QTest::qWait(20);
    EXPECT_EQ(bar->value(), 0) << anchor;
  }
  navigation_->setPendingSettingsSection("roots");
  EXPECT_FALSE(navigation_->pendingSettingsSection());
  saveScreenshot(screen, "settings-page");
}

TEST_F(SettingsScreenTest, StandInsKeepTitlesAndDividersFollowVisibleRows) {
  offscreenApplication();
  SettingsSectionCard card(QStringLiteral("Rows"), QStringLiteral("caption"));
  QWidget first, second, third;
  card.addRow(&first);
  card.addRow(&second);
  card.addRow(&third);
  EXPECT_EQ(card.visibleDividerCount(), 2);
  card.setRowVisible(&first, false);
  EXPECT_EQ(card.visibleDividerCount(), 1) << "the next row becomes the first, without a divider";
  card.setRowVisible(&second, false);
  card.setRowVisible(&third, false);
  EXPECT_EQ(card.visibleDividerCount(), 0);
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SettingsScreenTest, KeystoreFolderOutsideTheRootsIsStoredAndInsideIsRefused) {
  const fs::path apps = home_ / "apps";
  fs::create_directories(apps / "weather");
  auto* screen = openSettings(R"({"portfolioRoots": [{"path": ")" + apps.string() + R"(", "label": "Apps"}]})");
  auto* signing = screen->findChild<SigningPrefsSection*>("settings-section-signing");
  ASSERT_TRUE(pumpUntil([&] { return (signing = screen->findChild<SigningPrefsSection*>("settings-section-signing")) &&
                                     signing->loaded(); }));
  EXPECT_EQ(find<QLabel>("settings-keystore-dir")->text(), "Not set");
  EXPECT_FALSE(button("settings-keystore-dir-clear")->isVisibleTo(screen));

  const fs::path prefs = services_->prefsStore->url();
  std::string chosen = (apps / "weather").string();
  signing->setFolderChooser([&] { return std::optional<std::string>(chosen); });
  button("settings-keystore-dir-choose")->click();
  ASSERT_TRUE(pumpUntil([&] { return !toasts_->toasts().empty(); }));
  EXPECT_EQ(toasts_->toasts().back().title, "Could not save the keystore folder");
  ASSERT_TRUE(pumpUntil([&] { return find<QLabel>("settings-keystore-dir")->text() == "Not set"; }));
  EXPECT_FALSE(fs::exists(prefs) && services_->prefsStore->load().defaultKeystoreDir);

  chosen = (home_ / "keys").string();
  button("settings-keystore-dir-choose")->click();
  ASSERT_TRUE(pumpUntil([&] { return services_->prefsStore->load().defaultKeystoreDir == chosen; }));
  ASSERT_TRUE(pumpUntil([&] { return button("settings-keystore-dir-clear")->isVisibleTo(screen); }));
  EXPECT_EQ(find<QLabel>("settings-keystore-dir")->toolTip(), QString::fromStdString(chosen));
  saveScreenshot(signing, "settings-signing");

  button("settings-keystore-dir-clear")->click();
  ASSERT_TRUE(pumpUntil([&] { return !services_->prefsStore->load().defaultKeystoreDir; }));
  EXPECT_EQ(find<QLabel>("settings-keystore-dir")->text(), "Not set");
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SettingsScreenTest, ExcludedFoldersAddAndRemoveSaveAtOnce) {
  auto* screen = openSettings(R"({"excludeDirs": ["build", "build"]})");
  ASSERT_NE(screen, nullptr);
  auto* entry = find<QLineEdit>("settings-exclude-new");
  EXPECT_FALSE(button("settings-exclude-add")->isEnabled());
  EXPECT_EQ(button("settings-exclude-add")->toolTip(), "type a folder name");
  EXPECT_FALSE(find("settings-exclude-problem")->isVisibleTo(screen)) << "an empty field shows no red line";
  QTest::keyClicks(entry, "build/outputs");
  EXPECT_EQ(find<QLabel>("settings-exclude-problem")->text(), "a bare folder name, not a path");
  entry->clear();
  QTest::keyClicks(entry, "  node_modules  ");
  QTest::keyClick(entry, Qt::Key_Return);
  ASSERT_TRUE(pumpUntil([&] {
    return services_->config()->excludeDirs == std::vector<std::string>{"build", "build", "node_modules"};
  }));
  EXPECT_TRUE(entry->text().isEmpty());
  saveScreenshot(find("settings-section-excluded"), "settings-excluded-folders");

  button("settings-exclude-remove-build")->click();
  ASSERT_TRUE(pumpUntil([&] { return services_->config()->excludeDirs == std::vector<std::string>{"node_modules"}; }));
  EXPECT_NE(configText().find("node_modules"), std::string::npos);
  EXPECT_EQ(find("settings-exclude-remove-build"), nullptr);
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SettingsScreenTest, SecureFieldsRevealIndependentlyAndKeepTheirText) {
  offscreenApplication();
  RevealableSecureField first(QStringLiteral("Keystore password"), QStringLiteral("Keystore password"));
  RevealableSecureField second(QStringLiteral("Key password"), QStringLiteral("Key password"));
  EXPECT_EQ(first.field()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(first.eye()->toolTip(), "Show the password");
  QTest::keyClicks(first.field(), "s3cret");
  first.eye()->click();
  EXPECT_EQ(first.field()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(first.eye()->toolTip(), "Hide the password");
  EXPECT_EQ(first.eye()->accessibleName(), "Hide password");
  EXPECT_EQ(second.field()->echoMode(), QLineEdit::Password) << "each field has its own state";
  first.eye()->click();
  EXPECT_EQ(first.field()->text(), "s3cret");
  EXPECT_EQ(first.field()->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SettingsScreenTest, NotificationTogglesSaveAndThePermissionLineFollowsTheService) {
  auto* screen = openSettings("{}");
  ASSERT_NE(screen, nullptr);
  for (const bool available : {false, true}) {
    NotificationsSection section(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), nullptr},
                                 nullptr, [available] { return available; });
    auto* text = section.findChild<QLabel*>("settings-notification-permission-text");
    ASSERT_TRUE(pumpUntil([&] { return section.serviceAvailable().has_value(); }));
    EXPECT_EQ(text->text(), available ? "Allowed: this desktop shows notifications"
                                      : "No notification service on this desktop");
    if (!available) {
      section.resize(700, 160);
      saveScreenshot(&section, "settings-notifications");
    }
  }
  ASSERT_TRUE(pumpUntil([&] { return find("settings-notifications-enabled") != nullptr; }));
  auto* enabled = find<QCheckBox>("settings-notifications-enabled");
  auto* deploy = find<QCheckBox>("settings-notifications-deploy");
  EXPECT_TRUE(enabled->isChecked());
  EXPECT_TRUE(deploy->isEnabled());
  enabled->click();
  ASSERT_TRUE(pumpUntil([&] { return !services_->config()->notifications.enabled; }));
  ASSERT_TRUE(pumpUntil([&] { return !deploy->isEnabled(); }));
  EXPECT_TRUE(deploy->isChecked()) << "the stored deploy choice stays";
  EXPECT_EQ(deploy->toolTip(), "Enable notifications first");
  EXPECT_FALSE(find("settings-notification-permission")->isVisibleTo(screen));
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SettingsScreenTest, PortfolioRootsAddRenameAndCount) {
  const fs::path apps = home_ / "apps";
  writeFile(apps / "weather_now" / "pubspec.yaml", "name: weather_now\nversion: 1.0.0+1\n");
  fs::create_directories(apps / "weather_now" / "android");
  fs::create_directories(home_ / "more");
  auto* screen = openSettings(R"({"portfolioRoots": [{"path": ")" + apps.string() + R"(", "label": "Apps"}]})");
  ASSERT_NE(screen, nullptr);
  const std::string id = AXID::slug(TWConfig::PortfolioRoot(apps.string()).rootId());
  const std::string countName = "settings-root-count-" + id;
  ASSERT_TRUE(pumpUntil([&] {
    auto* count = find<StatusBadge>(countName.c_str());
    return count && count->isVisibleTo(screen) && count->text() == "1 project";
  }));
  const std::string removeName = "settings-root-remove-" + id;
  EXPECT_FALSE(button(removeName.c_str())->isEnabled());
  EXPECT_EQ(button(removeName.c_str())->toolTip(), "Add another folder before removing this one");

  const std::string labelName = "settings-root-label-" + id;
  auto* label = find<QLineEdit>(labelName.c_str());
  EXPECT_EQ(label->text(), "Apps");
  label->setFocus();
  label->selectAll();
  QTest::keyClicks(label, "  Work  ");
  QTest::keyClick(label, Qt::Key_Return);
  ASSERT_TRUE(pumpUntil([&] { return services_->config()->portfolioRoots.front().label == "Work"; }));

  auto* roots = screen->findChild<PortfolioRootsSection*>("settings-section-roots");
  roots->setFolderChooser([&] { return std::optional<std::string>((home_ / "more").string()); });
  button("settings-add-root")->click();
  ASSERT_TRUE(pumpUntil([&] { return services_->config()->portfolioRoots.size() == 2; }));
  ASSERT_TRUE(pumpUntil([&] { return button(removeName.c_str())->isEnabled(); }));
  EXPECT_EQ(find<QLineEdit>(labelName.c_str())->text(), "Work");
  saveScreenshot(roots, "settings-roots");
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SettingsScreenTest, CredentialRowsShowTheirStatusOffTheGuiThread) {
  writeFile(home_ / "keys" / "play.json", "{}");
  auto* screen = openSettings(R"({"serviceAccountJsonGlob": ")" + (home_ / "keys" / "play.json").string() +
                              R"(", "google": {"userOauthClientJson": "~/nowhere.json"}})");
  CredentialsSection* section = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    section = screen->findChild<CredentialsSection*>("settings-section-credentials");
    return section && section->computed();
  }));
  EXPECT_EQ(find<StatusBadge>("credentials-state-play")->text(), "Configured");
  EXPECT_EQ(find<QLabel>("credentials-detail-play")->toolTip(), "~/keys/play.json");
  EXPECT_TRUE(find("credentials-reveal-play")->isVisibleTo(screen));
  EXPECT_EQ(find<QLabel>("credentials-detail-google-sa")->toolTip(), "Using the Play service account");
  EXPECT_EQ(find<StatusBadge>("credentials-state-google-oauth")->text(), "Not found");
  EXPECT_EQ(find<QLabel>("credentials-detail-google-oauth")->toolTip(), "No file at ~/nowhere.json");
  EXPECT_FALSE(find("credentials-detail-asc")->isVisibleTo(screen)) << "nothing set: no detail line";
  EXPECT_TRUE(find("credentials-clear-google-oauth")->isVisibleTo(screen));
  EXPECT_FALSE(find("credentials-reveal-google-oauth")->isVisibleTo(screen));
  EXPECT_EQ(find<StatusBadge>("credentials-state-asc")->text(), "Not set");
  saveScreenshot(section, "settings-credentials");
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SettingsScreenTest, AppearanceWritesTheUserDefaultsAtOnce) {
  auto* screen = openSettings("{}");
  ASSERT_NE(screen, nullptr);
  auto selected = [&](const char* name) { return find(name)->property("selected").toBool(); };
  EXPECT_TRUE(selected("settings-accent-system"));
  EXPECT_FALSE(selected("settings-accent-b8c66a"));
  auto* density = find<SegmentedPicker>("settings-density");
  EXPECT_EQ(density->track()->selectedIndex(), std::optional<std::size_t>(1));
  EXPECT_TRUE(find<QCheckBox>("settings-show-sidebar")->isChecked());

  button("settings-accent-b8c66a")->click();
  EXPECT_EQ(defaults_->string("appearance.accent"), "#b8c66a");
  EXPECT_TRUE(selected("settings-accent-b8c66a"));
  EXPECT_FALSE(selected("settings-accent-system"));

  // The classic olive in capitals still tints, but no swatch claims it.
  defaults_->set("appearance.accent", JSONValue(std::string("#B8C66A")));
  ASSERT_TRUE(pumpUntil([&] { return !selected("settings-accent-b8c66a"); }));
  EXPECT_FALSE(selected("settings-accent-system"));

  QTest::mouseClick(density->track()->segments()[2], Qt::LeftButton);
  EXPECT_EQ(defaults_->string("appearance.density"), "comfy");
  find<QCheckBox>("settings-show-sidebar")->click();
  EXPECT_EQ(defaults_->boolean("appearance.sidebar"), false);
  std::ifstream file(defaults_->file());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("comfy"), std::string::npos) << "written to defaults.json";
  saveScreenshot(find("settings-section-appearance"), "settings-appearance");
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SettingsScreenTest, CodingAgentChoiceSavesAndTheInstallLineFollowsIt) {
  auto* screen = openSettings("{}");
  ASSERT_NE(screen, nullptr);
  CodingAgentSection section(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), nullptr},
                             nullptr, [] { return CodingAgentSection::Installs{{AgentKind::claude, "~/bin/claude"}}; });
  ASSERT_TRUE(pumpUntil([&] { return section.installs().has_value(); }));
  auto* line = section.findChild<QLabel*>("settings-coding-agent-install");
  EXPECT_EQ(line->text(), "~/bin/claude");
  auto* getCodex = section.findChild<QPushButton*>("coding-agent-install-settings-codex-images");
  EXPECT_FALSE(getCodex->isHidden()) << "images need Codex, which is missing";

  auto* picker = section.findChild<SegmentedPicker*>("settings-coding-agent");
  QTest::mouseClick(picker->track()->segments()[1], Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return services_->config()->effectiveCodingAgent() == "codex"; }));
  ASSERT_TRUE(pumpUntil([&] { return line->text().startsWith("Codex isn't installed yet"); }));
  EXPECT_FALSE(section.findChild<QPushButton*>("coding-agent-install-settings-codex")->isHidden());
  EXPECT_EQ(section.findChild<QLabel*>("settings-coding-agent-images")->text(),
            "Codex also runs image generation (GPT Image 2).");
  EXPECT_NE(configText().find("\"codingAgent\""), std::string::npos);
  section.resize(760, 200);
  saveScreenshot(&section, "settings-coding-agent");
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SettingsScreenTest, LanguagePickIsWrittenAndOffersARestartWhenItChangesTheWindow) {
  auto* screen = openSettings("{}");
  ASSERT_NE(screen, nullptr);
  auto* picker = find<QComboBox>("settings-language");
  const bool runsKorean = AppLanguages::running() == AppLanguage::korean;
  picker->setCurrentIndex(runsKorean ? 1 : 2);
  Q_EMIT picker->activated(picker->currentIndex());
  EXPECT_EQ(AppLanguages::stored(*defaults_), runsKorean ? AppLanguage::english : AppLanguage::korean);
  EXPECT_TRUE(find("settings-language-restart")->isVisibleTo(screen));
  picker->setCurrentIndex(runsKorean ? 2 : 1);
  Q_EMIT picker->activated(picker->currentIndex());
  EXPECT_FALSE(find("settings-language-restart")->isVisibleTo(screen));
  saveScreenshot(find("settings-section-language"), "settings-language");
}

}  // namespace
}  // namespace tw::testing
