#include "Tidewell/Container/ServiceWiring.hpp"

#include <sys/stat.h>

#include "ContainerFixture.hpp"
#include "TWCore/TWError.hpp"

namespace tw::testing {
namespace {

class WiringTest : public ContainerTest {
 protected:
  // A locator whose login shell reports the given PATH and variables, without running a shell.
  std::shared_ptr<ToolLocator> locator(std::optional<std::string> path,
                                       std::map<std::string, std::string> variables = {}) {
    ToolLocator::Settings settings;
    settings.captureLoginShell = [path, variables] {
      return std::optional<ToolLocator::LoginShellSnapshot>(ToolLocator::LoginShellSnapshot{path, variables, false});
    };
    settings.homebrewDirs = std::vector<std::string>{};
    return std::make_shared<ToolLocator>(settings);
  }
  fs::path executable(const fs::path& file) {
    writeFile(file, "#!/bin/sh\necho out; echo err >&2; exit 3\n");
    ::chmod(file.c_str(), 0755);
    return file;
  }
  static void fill(ConfigSnapshotBox& box, const std::string& json) { box.set(TWConfig::decode(json)); }
};

TEST_F(WiringTest, StoreReadersFallBackWhenConfigJsonCannotBeRead) {
  writeFile(root_ / "config.json", "{ broken");
  ConfigStore store{TWPaths(root_)};
  EXPECT_EQ(ServiceWiring::notifierGates(store), std::make_pair(true, true));
  EXPECT_TRUE(ServiceWiring::iosAutoUploadDsyms(store));
  EXPECT_FALSE(ServiceWiring::playServiceAccountPath(store));
  EXPECT_FALSE(ServiceWiring::ascKeyPath(store));
  EXPECT_FALSE(ServiceWiring::portfolioRoot(store));
  GoogleCreds credentials(std::make_shared<CurlHTTPTransport>(), {}, home_, ASCClient::systemWall);
  try {
    ServiceWiring::googleAccessToken(store, credentials);
    ADD_FAILURE();
  } catch (const GoogleCredsError& error) {
    EXPECT_EQ(error.kind(), GoogleCredsError::Kind::saConfig);
    EXPECT_STREQ(error.what(), "SA JSON not found: None");
  }

  writeFile(home_ / "keys" / "play-1.json", "{}");
  writeFile(root_ / "config.json",
            "{\"notifications\": {\"enabled\": false, \"deploy\": true}, \"apple\": {\"ascApiKeyJsonGlob\": \"\", "
            "\"autoUploadDsyms\": false}, \"serviceAccountJsonGlob\": \"" + (home_ / "keys" / "play-*.json").string() +
            "\", \"portfolioRoots\": [{\"path\": \"" + home_.string() + "\", \"label\": \"a\"}, {\"path\": \"/tmp\", \"label\": \"b\"}]}");
  EXPECT_EQ(ServiceWiring::notifierGates(store), std::make_pair(false, true));
  EXPECT_FALSE(ServiceWiring::iosAutoUploadDsyms(store));
  EXPECT_EQ(ServiceWiring::playServiceAccountPath(store), (home_ / "keys" / "play-1.json").string());
  EXPECT_EQ(ServiceWiring::portfolioRoot(store), fs::canonical(home_));
  // A key that matches but is no service-account key: the credentials' own error passes on.
  try {
    ServiceWiring::googleAccessToken(store, credentials);
    ADD_FAILURE();
  } catch (const GoogleCredsError& error) {
    EXPECT_NE(std::string(error.what()), "SA JSON not found: None");
  }
  writeFile(home_ / "keys" / "play-2.json", "{}");  // two matches: none
  EXPECT_FALSE(ServiceWiring::playServiceAccountPath(store));
}

TEST_F(WiringTest, SnapshotReadersUseTheirDefaultsWithoutAConfiguration) {
  ConfigSnapshotBox empty;
  EXPECT_EQ(ServiceWiring::competitorDefaults(empty), ServiceWiring::CompetitorDefaults{});
  EXPECT_EQ(ServiceWiring::copyrightHolder(empty), "");
  EXPECT_EQ(ServiceWiring::reviewEmail(empty), "");
  EXPECT_FALSE(ServiceWiring::preferredAccount(empty));
  EXPECT_FALSE(ServiceWiring::oauthClientPath(empty));
  EXPECT_FALSE(ServiceWiring::playConfigured(empty));
  EXPECT_FALSE(ServiceWiring::ascConfigured(empty));
  EXPECT_FALSE(ServiceWiring::googleServiceAccountPath(empty));

  ConfigSnapshotBox box;
  fill(box, R"({"competitors": {"defaultCountry": "", "defaultLang": "de", "playScrapingEnabled": true},
                            "githubPages": {"repo": "/nowhere/site", "baseUrl": "https://x.github.io"},
                            "google": {"serviceAccountJson": "/nowhere/sa.json"}})");
  // The configuration itself turns an empty country into its default.
  EXPECT_EQ(ServiceWiring::competitorDefaults(box).country, "us");
  EXPECT_EQ(ServiceWiring::competitorDefaults(box).language, "de");
  EXPECT_TRUE(ServiceWiring::competitorDefaults(box).playScrapingEnabled);
  EXPECT_FALSE(ServiceWiring::githubPages(box));  // the repository folder does not exist
  EXPECT_FALSE(ServiceWiring::googleServiceAccountPath(box));  // set, but no such file
}

TEST_F(WiringTest, ServiceAccountEmail) {
  writeFile(home_ / "sa.json", R"({"client_email": "bot@project.iam.gserviceaccount.com"})");
  writeFile(home_ / "no-email.json", R"({"type": "service_account"})");
  writeFile(home_ / "array.json", "[1]");
  writeFile(home_ / "broken.json", "{");
  EXPECT_EQ(ServiceWiring::serviceAccountEmail((home_ / "sa.json").string()), "bot@project.iam.gserviceaccount.com");
  EXPECT_EQ(ServiceWiring::serviceAccountEmail((home_ / "no-email.json").string()), "");
  EXPECT_EQ(ServiceWiring::serviceAccountEmail((home_ / "array.json").string()), "");
  EXPECT_ANY_THROW(ServiceWiring::serviceAccountEmail((home_ / "broken.json").string()));
  EXPECT_ANY_THROW(ServiceWiring::serviceAccountEmail((home_ / "missing.json").string()));
}

TEST_F(WiringTest, LoginShellEnvironments) {
  const fs::path login = home_ / "login-bin";
  executable(login / "gh");
  auto withPath = locator(login.string() + ":/usr/local/nothing", {{"ANDROID_HOME", "/sdk"}, {"HOME", "/elsewhere"}});
  EXPECT_EQ(ServiceWiring::childEnvironment(*withPath).at("PATH"), login.string() + ":/usr/local/nothing");
  const std::string processPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  EXPECT_EQ(ServiceWiring::toolProbeEnvironment(*withPath).at("PATH"),
            login.string() + ":/usr/local/nothing" + (processPath.empty() ? "" : ":" + processPath));
  EXPECT_EQ(ServiceWiring::which(*withPath, "gh"), (login / "gh").string());
  EXPECT_FALSE(ServiceWiring::which(*withPath, "sh"));  // not in the login PATH
  auto merged = ServiceWiring::mergedLoginEnvironment(*withPath);
  EXPECT_EQ(merged.at("ANDROID_HOME"), "/sdk");
  EXPECT_EQ(merged.at("HOME"), home_.string());  // this process's value wins

  auto without = locator(std::nullopt);
  EXPECT_FALSE(ServiceWiring::loginShellPATH(*without));
  EXPECT_EQ(ServiceWiring::childEnvironment(*without).count("PATH"), processPath.empty() ? 0u : 1u);
  EXPECT_FALSE(ServiceWiring::which(*without, "gh"));
  // "gh" is not one of the locator's tools: the doctor does not look for it at all.
  EXPECT_FALSE(ServiceWiring::doctorWhich(*withPath, "gh"));
  EXPECT_EQ(ServiceWiring::loginWhich(*withPath, withPath->loginShellPATH(), "gh"), (login / "gh").string());
}

TEST_F(WiringTest, ProbeCommandsGiveBothStreamsOrNothing) {
  const fs::path tool = executable(home_ / "bin" / "probe");
  auto output = ServiceWiring::runProbeCommand({tool.string()}, {{"PATH", "/usr/bin:/bin"}}, {});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->exitCode, 3);
  EXPECT_EQ(output->output, "out\nerr\n");
  // The caller's PATH wins over the prepared one.
  auto found = ServiceWiring::runProbeCommand({"probe"}, {{"PATH", "/usr/bin:/bin"}},
                                              {{"PATH", (home_ / "bin").string() + ":/usr/bin:/bin"}});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->exitCode, 3);
  EXPECT_FALSE(ServiceWiring::runProbeCommand({"no-such-tool"}, {{"PATH", "/usr/bin:/bin"}}, {}));
  EXPECT_FALSE(ServiceWiring::xcodeDeveloperDir());  // no Xcode on this system
}

TEST_F(WiringTest, ProbeOutputIsCappedBetweenWholeCharacters) {
  // 1 MiB less one byte of "a", then a two-byte character across the cap, then more.
  const fs::path tool = home_ / "bin" / "chatty";
  writeFile(tool, "#!/bin/sh\nhead -c 1048575 /dev/zero | tr '\\0' a\nprintf '\\303\\251'\nhead -c 1048576 /dev/zero\n");
  ::chmod(tool.c_str(), 0755);
  auto output = ServiceWiring::runProbeCommand({tool.string()}, {{"PATH", "/usr/bin:/bin"}}, {});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->output.size(), 1048575u);
  EXPECT_EQ(output->output.find_first_not_of('a'), std::string::npos);
}

TEST_F(WiringTest, AppListingsAndResolvingAnApp) {
  writePortfolioConfig();
  AppServices& services = make();
  auto listing = ServiceWiring::appListing(*services.configStore, *services.scanner);
  ASSERT_EQ(listing.apps.size(), 1u);
  auto sweep = ServiceWiring::sweepApps(listing);
  ASSERT_EQ(sweep.size(), 1u);
  EXPECT_EQ(sweep[0].appId, "weather_now");
  EXPECT_EQ(sweep[0].projectRoot, fs::canonical(home_ / "apps" / "weather_now"));
  EXPECT_EQ(ServiceWiring::resolveAppRoot(*services.scanner, "weather_now"), sweep[0].projectRoot);
  try {
    ServiceWiring::resolveAppRoot(*services.scanner, "other_app");
    ADD_FAILURE();
  } catch (const TWError& error) {
    EXPECT_STREQ(error.what(), "unknown app id: other_app");
  }
  EXPECT_THROW(ServiceWiring::resolveAppRoot(*services.scanner, "../etc"), TWError);

  // A deploy's follow-up rescans and announces the apps that carry the identifier.
  auto stream = services.bus->subscribe();
  writeFile(home_ / "apps" / "weather_now" / "android" / "app" / "build.gradle",
            "android {\n  defaultConfig {\n    applicationId \"com.quorlin.weather\"\n  }\n}\n");
  std::atomic<int> rescans{0};
  services.rescanBox->set([&] {
    ++rescans;
    ServiceWiring::appListing(*services.configStore, *services.scanner);
  });
  ServiceWiring::postDeployRescan(*services.scanner, *services.rescanBox, *services.bus, "android", "com.quorlin.weather");
  EXPECT_EQ(rescans, 1);
  auto event = stream.tryReceive();
  ASSERT_TRUE(event);
  ASSERT_TRUE(event->as<TWEvent::StoreStateUpdated>());
  EXPECT_EQ(event->as<TWEvent::StoreStateUpdated>()->appID, "weather_now");
  ServiceWiring::postDeployRescan(*services.scanner, *services.rescanBox, *services.bus, "ios", "com.quorlin.weather");
  EXPECT_FALSE(stream.tryReceive());
}

}  // namespace
}  // namespace tw::testing
