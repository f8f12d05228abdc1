#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DomainTestSupport.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/TWPrefsStore.hpp"

using namespace tw;
using tw::test::readFile;
using tw::test::TempDir;
using tw::test::writeFile;

TEST(TWPrefsStore, LoadUpdateAndHook) {
  TempDir dir;
  TWPrefsStore store{TWPaths(dir.path())};
  EXPECT_EQ(store.load(), TWPrefs{});
  EXPECT_FALSE(std::filesystem::exists(dir / "state/prefs.json"));

  int fired = 0;
  store.changeHook().setHandler([&] { ++fired; });
  TWPrefs written = store.update([](TWPrefs& p) { p.appleTeamId = "ABCDE12345"; });
  EXPECT_EQ(written.appleTeamId, "ABCDE12345");
  EXPECT_EQ(fired, 1);
  std::string text = readFile(dir / "state/prefs.json");
  EXPECT_EQ(JSONValue::parse(text), JSONValue::object({{"apple_team_id", "ABCDE12345"}, {"schema_version", 1}}));
  EXPECT_LT(text.find("apple_team_id"), text.find("schema_version"));

  TWPrefsStore copy = store;  // shares the hook
  copy.update([](TWPrefs&) {});
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(copy.load().appleTeamId, "ABCDE12345");

  TWPrefs::Dname dname;
  dname.cn = "Jo";
  dname.c = "DE";
  store.update([&](TWPrefs& p) { p.defaultDname = dname; });
  EXPECT_EQ(*JSONValue::parse(readFile(dir / "state/prefs.json"))["default_dname"],
            JSONValue::object({{"c", "DE"}, {"cn", "Jo"}}));
  store.update([](TWPrefs& p) { p.defaultDname = TWPrefs::Dname{}; });
  EXPECT_EQ(*JSONValue::parse(readFile(dir / "state/prefs.json"))["default_dname"], JSONValue::object());
  EXPECT_EQ(store.load().defaultDname, TWPrefs::Dname{});

  // A handler may replace itself while it runs.
  store.changeHook().setHandler([&] {
    ++fired;
    store.changeHook().setHandler(nullptr);
  });
  store.save(store.load());
  store.save(store.load());
  EXPECT_EQ(fired, 5);  // four updates, then one save before the handler removed itself
}

TEST(TWPrefsStore, OtherVersionsAndDamagedFiles) {
  TempDir dir;
  TWPrefsStore store(dir / "state/prefs.json");
  writeFile(dir / "state/prefs.json", R"({"schema_version": 2, "apple_team_id": "X"})");
  EXPECT_EQ(store.load(), TWPrefs{});
  EXPECT_FALSE(std::filesystem::exists(dir / "state/prefs.json.corrupt"));
  store.update([](TWPrefs& p) { p.appleIdEmail = "me@x.test"; });
  EXPECT_EQ(JSONValue::parse(readFile(dir / "state/prefs.json")),
            JSONValue::object({{"apple_id_email", "me@x.test"}, {"schema_version", 1}}));

  for (std::string damaged : {std::string("{\"schema_version\": 1"), std::string(R"({"apple_team_id": "X"})"),
                              std::string(R"({"schema_version": 1, "apple_team_id": 5})")}) {
    writeFile(dir / "state/prefs.json", damaged);
    EXPECT_EQ(store.load(), TWPrefs{}) << damaged;
    EXPECT_EQ(readFile(dir / "state/prefs.json.corrupt"), damaged);
  }
  writeFile(dir / "state/prefs.json", R"({"schema_version": 1, "tovrik_repo_path": null, "other": 1})");
  EXPECT_EQ(store.load(), TWPrefs{});
}

TEST(TWPrefsStore, FailedWriteKeepsTheFileAndTheHookQuiet) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  TWPrefsStore store(dir / "state/prefs.json");
  store.update([](TWPrefs& p) { p.appleTeamId = "OLD"; });
  ::chmod((dir / "state").c_str(), 0555);
  int status = tw::test::runUnprivileged([&] {
    int fired = 0;
    store.changeHook().setHandler([&] { ++fired; });
    try {
      store.update([](TWPrefs& p) { p.appleTeamId = "NEW"; });
      return 1;
    } catch (const std::exception&) {
    }
    return fired == 0 && store.load().appleTeamId == "OLD" ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

TEST(TWPrefsStore, ImportsTheEarlierToolsPrefs) {
  TempDir dir;
  TWPrefsStore store(dir / "state/prefs.json");
  EXPECT_FALSE(store.importTovrikPrefs(dir / "repo"));
  writeFile(dir / "repo/.tovrik/prefs.json",
            R"({"appleTeamId": "T1", "appleIdEmail": 3, "defaultDname": "x", "analyticsAccountId": 1234,)"
            R"( "schemaVersion": 9, "tovrikRepoPath": "/r"})");
  EXPECT_TRUE(store.importTovrikPrefs(dir / "repo"));
  TWPrefs imported = store.load();
  EXPECT_EQ(imported.appleTeamId, "T1");
  EXPECT_EQ(imported.appleIdEmail, std::nullopt);
  EXPECT_EQ(imported.defaultDname, std::nullopt);
  EXPECT_EQ(imported.analyticsAccountId, "1234");
  EXPECT_EQ(imported.tovrikRepoPath, std::nullopt);
  EXPECT_FALSE(store.importTovrikPrefs(dir / "repo"));  // a valid value is stored now

  auto parsed = TWPrefs::fromTovrikJSON(R"({"analyticsAccountId": true, "defaultDname": {"cn": 1}})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->analyticsAccountId, std::nullopt);
  EXPECT_EQ(parsed->defaultDname, TWPrefs::Dname{});
  EXPECT_EQ(TWPrefs::fromTovrikJSON("[1]"), std::nullopt);
}

TEST(AppleIdentityDefaults, ConfigurationFirstThenPreferences) {
  TWPrefs prefs;
  prefs.appleTeamId = "  PREF12345 ";
  TWConfig config;
  config.apple.defaultTeamId = " CONF12345\n";
  EXPECT_EQ(AppleIdentityDefaults::teamId(&config, prefs), "CONF12345");
  config.apple.defaultTeamId = "   ";
  EXPECT_EQ(AppleIdentityDefaults::teamId(&config, prefs), "PREF12345");
  EXPECT_EQ(AppleIdentityDefaults::teamId(nullptr, prefs), "PREF12345");
  prefs.appleTeamId = " ";
  EXPECT_EQ(AppleIdentityDefaults::teamId(&config, prefs), std::nullopt);
  EXPECT_EQ(AppleIdentityDefaults::appleIdEmail(nullptr, TWPrefs{}), std::nullopt);
}
