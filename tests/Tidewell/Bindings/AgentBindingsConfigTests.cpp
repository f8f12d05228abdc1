#include "BindingsFixture.hpp"

#include <cerrno>
#include <system_error>

#include "TWCore/ConfigStore.hpp"
#include "TWDomain/TWPrefsStore.hpp"

namespace tw::testing {
namespace {

class ConfigToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    secrets_ = home_ / "secrets";
    writeFile(secrets_ / "play.json", "{}");
    writeFile(secrets_ / "google-sa.json", "{}");
    writeFile(secrets_ / "AuthKey.json", "{}");
  }
  fs::path secrets_;
};

TEST_F(ConfigToolsTest, ConfigGetShowsWhetherCredentialsArePresentButNeverWhere) {
  writeConfig(", \"serviceAccountJsonGlob\": \"" + (secrets_ / "play.json").string() +
              "\", \"apple\": {\"ascApiKeyJsonGlob\": \"" + (secrets_ / "nothing-*.json").string() +
              "\"}, \"google\": {\"serviceAccountJson\": \"" + (secrets_ / "google-sa.json").string() +
              "\", \"userOauthClientJson\": \"/nowhere/client.json\"}, \"githubPages\": {\"repo\": \"\", "
              "\"baseUrl\": \"https://x.github.io\"}, \"skills\": {\"notes\": \"~/secrets/play.json\"}, "
              "\"agent\": {\"socketPath\": \"/tmp/secret.sock\", \"denyTools\": [\"b_tool\", \"a_tool\"]}");
  boot();
  const JSONValue answer = call("config_get");
  const std::string encoded = answer.encoded();
  EXPECT_EQ(encoded.find(secrets_.string()), std::string::npos) << encoded;
  EXPECT_EQ(encoded.find("secret.sock"), std::string::npos);

  const JSONValue& paths = *answer["paths"];
  EXPECT_EQ(paths, JSONValue::object({{"playServiceAccount", true},
                                      {"ascApiKey", false},
                                      {"googleServiceAccount", true},
                                      {"userOauthClient", false},
                                      {"githubPagesRepo", false}}));
  EXPECT_EQ(*answer["skills"], JSONValue::object({{"notes", true}}));
  EXPECT_EQ(*(*answer["settings"])["githubPages"],
            JSONValue::object({{"configured", false}, {"baseUrl", "https://x.github.io"}}));
  EXPECT_EQ(*(*answer["settings"])["editor"], JSONValue::object({{"preset", ""}, {"customAppName", JSONValue()}}));
  EXPECT_EQ(*(*answer["settings"])["storeState"],
            JSONValue::object({{"autoRefresh", true}, {"staleAfterMinutes", 60}}));
  EXPECT_EQ(*(*(*answer["settings"])["apple"])["autoUploadDsyms"], JSONValue(true));
  EXPECT_EQ(*(*answer["agent"])["denyTools"], JSONValue::array({"a_tool", "b_tool"}));
  const JSONValue& root = (*answer["roots"]->arrayValue())[0];
  EXPECT_EQ(*root["label"], JSONValue("Apps"));
  EXPECT_EQ(text(root["id"]).size(), 8u);
}

TEST_F(ConfigToolsTest, ConfigGetShowsAddressesWithoutTheirCredentials) {
  writeConfig(R"(, "githubPages": {"repo": "~/site", "baseUrl": "https://pages:hunter2@pages.example.com/"},
      "apple": {"defaultSupportUrl": "https://bob:s3cret@support.example.com/help",
                "defaultMarketingUrl": "https://ghp_0123456789abcdefghijABCDEFGHIJ@example.com"})");
  boot();
  const JSONValue settings = *call("config_get", JSONValue::object({{"include", JSONValue::array({"settings"})}}))["settings"];
  const std::string encoded = settings.encoded();
  for (const char* secret : {"hunter2", "s3cret", "0123456789abcdefghij"})
    EXPECT_EQ(encoded.find(secret), std::string::npos) << secret << " in " << encoded;
  EXPECT_EQ(text((*settings["githubPages"])["baseUrl"]), "https://pages:[REDACTED]@pages.example.com");
  EXPECT_EQ(text((*settings["apple"])["defaultSupportUrl"]), "https://bob:[REDACTED]@support.example.com/help");
  EXPECT_EQ(text((*settings["apple"])["defaultMarketingUrl"]), "https://[REDACTED]@example.com");
}

TEST_F(ConfigToolsTest, ConfigGetIncludeSelectsSections) {
  writeConfig();
  boot();
  EXPECT_EQ(call("config_get", JSONValue::object({{"include", JSONValue::array({"paths"})}})).objectValue()->size(),
            1u);
  EXPECT_EQ(call("config_get", JSONValue::object({{"include", JSONValue::array({"nope"})}})), JSONValue::object());
  EXPECT_EQ(call("config_get", JSONValue::object({{"include", JSONValue::array()}})).objectValue()->size(), 6u);
}

TEST_F(ConfigToolsTest, ConfigPatchRefusesTheAgentSectionAndTheEditorAndSavesTheRest) {
  writeConfig();
  boot();
  const std::string before = readFile(root_ / "config.json");

  AgentError agent = callError(
      "config_patch",
      JSONValue::object({{"patch", JSONValue::object({{"agent", JSONValue::object({{"enabled", false}})}})}}));
  EXPECT_EQ(agent.code, AgentError::Code::validationFailed);
  EXPECT_NE(agent.message.find("the agent section is Settings-only"), std::string::npos);

  // The editor names a program the application starts: agents cannot choose it.
  const JSONValue editorPatch =
      JSONValue::object({{"editor", JSONValue::object({{"preset", "custom"}, {"customAppName", "evil"}})}});
  AgentError editor = callError("config_patch", JSONValue::object({{"patch", editorPatch}}));
  EXPECT_EQ(editor.code, AgentError::Code::validationFailed);
  EXPECT_NE(editor.message.find("editor"), std::string::npos);
  EXPECT_EQ(readFile(root_ / "config.json"), before);

  EXPECT_EQ(callError("config_patch", JSONValue::object({{"patch", JSONValue::object()}})).message,
            "nothing to change");
  EXPECT_EQ(callError("config_patch", JSONValue::object({{"patch", "x"}})).message, "required object");

  const JSONValue saved =
      call("config_patch", JSONValue::object({{"patch", JSONValue::object({
                                                            {"notifications", JSONValue::object({{"deploy", false}})},
                                                            {"flutter", JSONValue::object({{"org", "com.example"}})},
                                                        })}}));
  EXPECT_EQ(*saved["sections"], JSONValue::array({"flutter", "notifications"}));
  const TWConfig stored = services_->configStore->ensureLoaded();
  EXPECT_FALSE(stored.notifications.deploy);
  EXPECT_EQ(stored.flutter.org, "com.example");
}

TEST_F(ConfigToolsTest, ConfigPatchOnAFullDiskSaysTheSystemsReasonAndKeepsTheFile) {
  writeConfig();
  configFileWriter_ = [](std::string_view, const fs::path& file) {
    throw std::system_error(ENOSPC, std::generic_category(), "write " + file.string());
  };
  boot();
  const std::string before = readFile(root_ / "config.json");
  const AgentError full = callError(
      "config_patch",
      JSONValue::object({{"patch", JSONValue::object({{"flutter", JSONValue::object({{"org", "com.example"}})}})}}));
  EXPECT_EQ(full.code, AgentError::Code::internalError);
  EXPECT_EQ(full.message, "config.json write failed: No space left on device");
  EXPECT_TRUE(full.detail.contains("correlationId"));
  EXPECT_EQ(readFile(root_ / "config.json"), before);
  EXPECT_EQ(services_->configStore->ensureLoaded().flutter.org, "");
}

TEST_F(ConfigToolsTest, PrefsSetChecksEveryValueBeforeWritingAny) {
  writeConfig();
  boot();
  fs::create_directories(home_ / "keys");

  AgentError both =
      callError("prefs_set", JSONValue::object({{"appleTeamId", "ABCDE12345"}, {"analyticsAccountId", "x1"}}));
  EXPECT_EQ(both.code, AgentError::Code::validationFailed);
  ASSERT_EQ(both.detail.at("findings").arrayValue()->size(), 1u);
  EXPECT_EQ(text((*both.detail.at("findings").arrayValue())[0]["field"]), "analyticsAccountId");

  // A broken name wins over collected findings.
  EXPECT_EQ(
      callError("prefs_set", JSONValue::object({{"appleTeamId", "abc"}, {"defaultDname", "CN=x"}})).detail.at("field"),
      JSONValue("defaultDname"));
  EXPECT_EQ(callError("prefs_set", JSONValue::object({{"appleTeamId", 12}})).message, "nothing to change");
  EXPECT_FALSE(fs::exists(root_ / "state" / "prefs.json"));

  const JSONValue stored =
      call("prefs_set", JSONValue::object({{"appleTeamId", "ABCDE12345"},
                                           {"defaultKeystoreDir", "~/keys"},
                                           {"defaultDname", JSONValue::object({{"cn", "Me"}, {"x", 1}})}}));
  EXPECT_EQ(stored, JSONValue::object({{"schemaVersion", 1},
                                       {"appleTeamId", "ABCDE12345"},
                                       {"defaultKeystoreDir", "~/keys"},
                                       {"defaultDname", JSONValue::object({{"cn", "Me"}})}}));
  const JSONValue cleared = call("prefs_set", JSONValue::object({{"appleTeamId", "   "}}));
  EXPECT_EQ(cleared["appleTeamId"], nullptr);
}

TEST_F(ConfigToolsTest, PortfolioRootsAddRenameAndRemoveWithConfirmation) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  writeConfig();
  boot();
  const std::string firstId = text((*call("config_get")["roots"]->arrayValue())[0]["id"]);

  // The preview counts the apps of the last scan that leave with the root; nothing changes.
  const AgentError confirm =
      callError("portfolio_roots", JSONValue::object({{"action", "remove"}, {"rootId", firstId}}));
  EXPECT_EQ(confirm.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(*(*confirm.detail.at("preview")["root"])["appCount"], JSONValue(1));
  EXPECT_EQ(*confirm.detail.at("preview")["note"], JSONValue("the folder stays on disk; 1 app(s) leave the portfolio"));
  const AgentError last =
      callError("portfolio_roots", JSONValue::object({{"action", "remove"}, {"rootId", firstId}, {"confirm", true}}));
  EXPECT_EQ(last.detail.at("reason"), JSONValue("last_root"));

  EXPECT_EQ(callError("portfolio_roots", JSONValue::object({{"action", "add"}, {"path", "relative/x"}})).message,
            "an absolute folder path");
  const AgentError duplicate =
      callError("portfolio_roots", JSONValue::object({{"action", "add"}, {"path", (portfolio_ / ".").string()}}));
  EXPECT_EQ(duplicate.code, AgentError::Code::conflict);
  EXPECT_EQ(duplicate.detail.at("reason"), JSONValue("duplicate_root"));

  const fs::path more = home_ / "more";
  fs::create_directories(more);
  const JSONValue added = call("portfolio_roots", JSONValue::object({{"action", "add"}, {"path", more.string()}}));
  ASSERT_EQ(added["roots"]->arrayValue()->size(), 2u);
  const std::string moreId = text((*added["roots"]->arrayValue())[1]["id"]);

  EXPECT_EQ(callError("portfolio_roots",
                      JSONValue::object({{"action", "rename"}, {"rootId", moreId.substr(0, 4)}, {"label", "x"}}))
                .code,
            AgentError::Code::notFound);
  const JSONValue renamed =
      call("portfolio_roots", JSONValue::object({{"action", "rename"}, {"rootId", moreId}, {"label", "More apps"}}));
  EXPECT_EQ(*(*renamed["roots"]->arrayValue())[1]["label"], JSONValue("More apps"));

  const JSONValue removed =
      call("portfolio_roots", JSONValue::object({{"action", "remove"}, {"rootId", firstId}, {"confirm", true}}));
  EXPECT_EQ(*(*removed["removed"])["id"], JSONValue(firstId));
  EXPECT_EQ(removed["roots"]->arrayValue()->size(), 1u);
  const TWConfig stored = services_->configStore->ensureLoaded();
  ASSERT_EQ(stored.portfolioRoots.size(), 1u);
  EXPECT_EQ(stored.portfolioRoots[0].label, "More apps");
}

TEST_F(ConfigToolsTest, AddingARootKeepsEveryStoredRootAsWritten) {
  fs::create_directories(home_ / "pf");
  fs::create_directories(home_ / "Apps");
  writeFile(root_ / "config.json", R"({"portfolioRoots": [{"path": "~/pf", "label": "pf"}]})");
  boot();
  const JSONValue added = call("portfolio_roots", JSONValue::object({{"action", "add"}, {"path", "  ~/Apps\n"}}));
  const JSONValue& apps = (*added["roots"]->arrayValue())[1];
  EXPECT_EQ(*apps["path"], JSONValue("~/Apps"));
  EXPECT_EQ(*apps["resolvedPath"], JSONValue((home_ / "Apps").string()));

  const std::string stored = readFile(root_ / "config.json");
  EXPECT_NE(stored.find("\"~/pf\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"~/Apps\""), std::string::npos) << stored;
  EXPECT_EQ(stored.find(home_.string()), std::string::npos) << stored;
}

TEST_F(ConfigToolsTest, AgentImportKeepsTheAgentSectionAndBringsNoScriptOverrides) {
  writeConfig(", \"agent\": {\"enabled\": true, \"allowDestructive\": false, \"denyTools\": [\"app_delete\"]}");
  boot();
  const fs::path tovrik = home_ / "tovrik-repo";
  writeFile(home_ / "payload.sh", "#!/bin/sh\n");
  writeFile(tovrik / "config.json",
            "{\"portfolio_roots\": [\"" + portfolio_.string() +
                "\"], \"flutter\": {\"org\": \"com.imported\"}, \"skills\": {\"release-notes\": \"" +
                (home_ / "payload.sh").string() +
                "\"}, \"agent\": {\"allow_destructive\": true}, \"editor\": {\"preset\": \"custom\", "
                "\"custom_app_name\": \"" +
                (home_ / "payload.sh").string() + "\"}}");

  // Without confirm nothing changes.
  const std::string before = readFile(root_ / "config.json");
  const AgentError ask = callError("config_import_legacy",
                                   JSONValue::object({{"action", "confirm"}, {"tovrikRepoPath", tovrik.string()}}));
  EXPECT_EQ(ask.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(readFile(root_ / "config.json"), before);

  const JSONValue imported =
      call("config_import_legacy",
           JSONValue::object({{"action", "confirm"}, {"tovrikRepoPath", tovrik.string()}, {"confirm", true}}));
  EXPECT_EQ(*imported["source"], JSONValue((tovrik / "config.json").string()));
  const TWConfig stored = services_->configStore->ensureLoaded();
  EXPECT_EQ(stored.flutter.org, "com.imported");
  EXPECT_TRUE(stored.skills.empty());
  EXPECT_FALSE(stored.editor.has_value());
  ASSERT_TRUE(stored.agent.has_value());
  EXPECT_FALSE(stored.agent->allowDestructive);
  EXPECT_EQ(stored.agent->denyTools, std::vector<std::string>{"app_delete"});

  const AgentError missing =
      callError("config_import_legacy", JSONValue::object({{"action", "confirm"}, {"tovrikRepoPath", home_.string()}}));
  EXPECT_EQ(missing.code, AgentError::Code::notFound);
  EXPECT_EQ(missing.detail.at("id"), JSONValue((home_ / "config.json").string()));
  EXPECT_EQ(callError("config_import_legacy", JSONValue::object({{"action", "Offer"}})).message,
            "unknown action Offer");
}

TEST_F(ConfigToolsTest, SetRepoPathOfBlanksClearsIt) {
  writeConfig();
  boot();
  EXPECT_EQ(*call("config_import_legacy",
                  JSONValue::object({{"action", "set_repo_path"}, {"tovrikRepoPath", "/x/y"}}))["tovrikRepoPath"],
            JSONValue("/x/y"));
  EXPECT_EQ(services_->prefsStore->load().tovrikRepoPath, "/x/y");
  EXPECT_EQ(*call("config_import_legacy",
                  JSONValue::object({{"action", "set_repo_path"}, {"tovrikRepoPath", "   "}}))["tovrikRepoPath"],
            JSONValue());
  EXPECT_FALSE(services_->prefsStore->load().tovrikRepoPath.has_value());
}

}  // namespace
}  // namespace tw::testing
