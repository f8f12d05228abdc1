#include "ContainerFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testing {
namespace {

class SettingsTest : public ContainerTest {
 protected:
  // Loaded and with a gateway, but without the background tasks: no watcher reacts to the
  // changes these tests make to config.json.
  AppServices& bootReady(const std::string& extra = "") {
    writePortfolioConfig(extra);
    fs::create_directories(root_ / "state");
    AppServices& services = make();
    services.setConfig(services.configStore->ensureLoaded());
    services.startAgentGateway();
    return services;
  }
  // config.json cannot be replaced while a folder stands in its place.
  void blockConfigFile() {
    fs::remove(root_ / "config.json");
    fs::create_directories(root_ / "config.json" / "inside");
  }
};

TEST_F(SettingsTest, SaveGeneralStoresTheSavedConfiguration) {
  AppServices& services = bootReady();
  GeneralPatch patch;
  patch.flutter = GeneralPatch::Flutter{"  com.example  "};
  EXPECT_TRUE(services.saveGeneral(patch));
  EXPECT_EQ(services.config()->flutter.org, "com.example");
  EXPECT_EQ(services.configSnapshot->get()->flutter.org, "com.example");
  EXPECT_NE(readFile(root_ / "config.json").find("com.example"), std::string::npos);
}

TEST_F(SettingsTest, AFailedSaveShowsTheErrorAndGoesBackToTheLastGoodConfiguration) {
  AppServices& services = bootReady();
  const TWConfig before = *services.config();
  std::vector<std::string> orgs;
  services.addObserver([&](AppServices::Property property) {
    if (property == AppServices::Property::config) orgs.push_back(services.config()->flutter.org);
  });
  blockConfigFile();
  GeneralPatch patch;
  patch.flutter = GeneralPatch::Flutter{"com.changed"};
  EXPECT_FALSE(services.saveGeneral(patch));
  // Shown at once, then taken back.
  EXPECT_EQ(orgs, (std::vector<std::string>{"com.changed", ""}));
  EXPECT_EQ(*services.config(), before);
  ASSERT_FALSE(toasts_->all().empty());
  EXPECT_EQ(std::get<0>(toasts_->all().back()), ToastTone::err);
  EXPECT_EQ(std::get<1>(toasts_->all().back()), "Save failed");
}

TEST_F(SettingsTest, SavingAgentAccessTellsConnectedAgentsToListToolsAgain) {
  AppServices& services = bootReady();
  TWConfig::Agent agent(true, "core", true, false, {"app_delete"}, std::nullopt);
  EXPECT_TRUE(services.saveAgentAccess(agent));
  EXPECT_EQ(host_->gateway->listChanged, 1);
  EXPECT_EQ(services.config()->effectiveAgent(), agent);
  EXPECT_EQ(services.currentGuardrails(), agent);
  EXPECT_EQ(host_->deps.guardrails(), agent);

  blockConfigFile();
  EXPECT_FALSE(services.saveAgentAccess(TWConfig::Agent()));
  EXPECT_EQ(host_->gateway->listChanged, 1);
  EXPECT_EQ(services.config()->effectiveAgent(), agent);
}

TEST_F(SettingsTest, AnUnreadableConfigNeverOpensAgentAccess) {
  // Nothing was ever read: access is off.
  writeFile(root_ / "config.json", "{ broken");
  AppServices& services = make();
  EXPECT_FALSE(services.currentGuardrails().enabled);
  EXPECT_FALSE(services.currentGuardrails().allowDestructive);
  services_.reset();

  // Read once with access off, then broken on disk: the last good setting holds.
  AppServices& ready = bootReady(", \"agent\": {\"enabled\": false}");
  writeFile(root_ / "config.json", "{ broken again");
  EXPECT_FALSE(ready.currentGuardrails().enabled);
  // A loaded configuration without an agent section uses the section's defaults.
  writePortfolioConfig();
  EXPECT_TRUE(ready.currentGuardrails().enabled);
  EXPECT_TRUE(ready.currentGuardrails().allowDestructive);
}

TEST_F(SettingsTest, ReloadFailuresAreToldOncePerFileVersionWhenQuiet) {
  AppServices& services = bootReady();
  writeFile(root_ / "config.json", "{ broken");
  services.reloadConfig(true);
  services.reloadConfig(true);
  auto errors = [&] {
    int count = 0;
    for (const auto& toast : toasts_->all())
      if (std::get<1>(toast) == "config.json could not be reloaded") ++count;
    return count;
  };
  EXPECT_EQ(errors(), 1);
  services.reloadConfig(false);
  EXPECT_EQ(errors(), 2);
  const std::string detail = std::get<2>(toasts_->all().back());
  EXPECT_TRUE(detail.starts_with("config.json failed to load: "));

  writePortfolioConfig();
  services.reloadConfig(false);
  EXPECT_EQ(std::get<1>(toasts_->all().back()), "Reloaded config.json");
  EXPECT_EQ(std::get<2>(toasts_->all().back()), (root_ / "config.json").string());
}

TEST_F(SettingsTest, SavePrefsKeepsTheTextAsGivenAndAnEmptyOneRemovesIt) {
  AppServices& services = bootReady();
  services.savePrefs("  ~/src/tovrik ");
  EXPECT_EQ(services.prefsStore->load().tovrikRepoPath, "  ~/src/tovrik ");
  services.savePrefs("");
  EXPECT_FALSE(services.prefsStore->load().tovrikRepoPath);
}

// Aborts now and then when the machine is loaded; kept off until the race behind it is found.
TEST_F(SettingsTest, WritingAnEqualConfigurationNotifiesNobodyButRefreshesTheSnapshot) {
  AppServices& services = bootReady();
  int configChanges = 0;
  services.addObserver([&](AppServices::Property property) {
    if (property == AppServices::Property::config) ++configChanges;
  });
  services.configSnapshot->set(std::nullopt);
  services.setConfig(services.config());
  EXPECT_EQ(configChanges, 0);
  EXPECT_TRUE(services.configSnapshot->get());
  services.setConfig(std::nullopt);
  EXPECT_EQ(configChanges, 1);
  EXPECT_FALSE(services.configSnapshot->get());
}

TEST_F(SettingsTest, SessionEnvironmentCarriesTheSocketAndTheKeyInbox) {
  // An installed helper beside the executable (a build tree's lies elsewhere).
  testsupport::writeScript(home_ / "bin" / "tw", "exit 0\n");
  AppServices& services = bootReady(", \"apple\": {\"ascApiKeyJsonGlob\": \"\", \"defaultTeamId\": \"ABCDE12345\"}");
  services.prefsStore->update([](TWPrefs& prefs) {
    prefs.appleTeamId = "ZZZZZ99999";
    prefs.appleIdEmail = "   ";
  });
  services.refreshSessionEnvironment();
  auto extras = services.claudeRegistry->childEnvironmentExtras();
  EXPECT_EQ(extras["TW_SOCKET"], (root_ / "run" / "agent.sock").string());
  EXPECT_EQ(extras["TW_PLAY_KEY_INBOX"], (root_ / "keys" / "GooglePlay").string());
  EXPECT_EQ(extras["TW_APPLE_TEAM_ID"], "ABCDE12345");
  EXPECT_FALSE(extras.contains("TW_APPLE_ID"));
  EXPECT_EQ(extras["TW_CLI"], (home_ / "bin" / "tw").string());
  EXPECT_EQ(services.codexRegistry->childEnvironmentExtras(), extras);
}

TEST_F(SettingsTest, KeysFolderDefaultsToAPrivateFolderAndRecordsItOnce) {
  AppServices& services = bootReady();
  auto folder = services.ascKeysFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, root_ / "keys" / "AppStoreConnect");
  EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string recorded = services.config()->apple.ascApiKeyJsonGlob;
  EXPECT_EQ(recorded, (root_ / "keys" / "AppStoreConnect" / "*.json").string());
  EXPECT_NE(readFile(root_ / "config.json").find("~/data/Tidewell/keys/AppStoreConnect/*.json"), std::string::npos);
  EXPECT_EQ(services.ascKeysFolder(), folder);
  EXPECT_EQ(services.config()->apple.ascApiKeyJsonGlob, recorded);
}

TEST_F(SettingsTest, KeysFolderInsideAPortfolioRootIsRefused) {
  const fs::path portfolio = home_ / "apps";
  fs::create_directories(portfolio);
  fs::create_directory_symlink(portfolio, home_ / "linked");
  AppServices& services = bootReady(", \"apple\": {\"ascApiKeyJsonGlob\": \"  " + (home_ / "linked" / "keys").string() +
                                    "/*.json\"}");
  EXPECT_FALSE(services.ascKeysFolder());
  EXPECT_EQ(std::get<1>(toasts_->all().back()), "Your App Store Connect keys folder is inside your apps folder");

  services.saveCredentials(CredentialsPatch{std::nullopt, (home_ / "keys" / "one.json").string(), std::nullopt, std::nullopt});
  EXPECT_EQ(services.ascKeysFolder(), root_ / "keys" / "AppStoreConnect");
  EXPECT_EQ(services.config()->apple.ascApiKeyJsonGlob, (home_ / "keys" / "one.json").string());

  services.saveCredentials(CredentialsPatch{std::nullopt, (home_ / "elsewhere").string() + "/*.json", std::nullopt, std::nullopt});
  EXPECT_EQ(services.ascKeysFolder(), home_ / "elsewhere");
  EXPECT_FALSE(fs::exists(home_ / "elsewhere"));
}

}  // namespace
}  // namespace tw::testing
