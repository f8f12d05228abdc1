#include "TWCore/TWConfig.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/ConfigDecodingError.hpp"
#include "tests/support/Thrown.hpp"
#include "tests/TWCore/ConfigTestSupport.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using configtest::ScratchHome;

std::set<std::string> keysOf(const JSONValue& json) {
  std::set<std::string> keys;
  if (const auto* object = json.objectValue()) {
    for (const auto& [key, value] : *object) keys.insert(key);
  }
  return keys;
}

TWConfigError decodeError(const std::string& text) {
  try {
    TWConfig::decode(text);
  } catch (const TWConfigError& error) {
    return error;
  }
  ADD_FAILURE() << "decoded without error: " << text;
  return TWConfigError::malformed("");
}

TEST(TWConfigTests, EmptyObjectReadsAsTheBareModelAndWritesOnlyTheAlwaysKeys) {
  TWConfig config = TWConfig::decode("{}");
  EXPECT_EQ(config.schemaVersion, 1);
  EXPECT_TRUE(config.portfolioRoots.empty());
  EXPECT_TRUE(config.excludeDirs.empty());
  EXPECT_FALSE(config.serviceAccountJsonGlob);
  EXPECT_EQ(config.flutter.org, "");
  EXPECT_EQ(config.apple, TWConfig::Apple{});
  EXPECT_FALSE(config.githubPages);
  EXPECT_EQ(config.playApi, (TWConfig::PlayApi{false, 300}));
  EXPECT_EQ(config.notifications, (TWConfig::Notifications{true, true}));
  EXPECT_FALSE(config.competitors);
  EXPECT_EQ(config.google, TWConfig::Google{});
  EXPECT_TRUE(config.skills.empty());
  EXPECT_FALSE(config.editor || config.storeState || config.agent || config.codingAgent);
  EXPECT_EQ(config, TWConfig{});

  JSONValue written = config.toJSON();
  EXPECT_EQ(keysOf(written), (std::set<std::string>{"apple", "excludeDirs", "flutter", "google", "notifications",
                                                      "playApi", "portfolioRoots", "schemaVersion", "skills"}));
  EXPECT_EQ(*written["google"], JSONValue(JSONValue::Object{}));
  EXPECT_EQ(keysOf(*written["apple"]), (std::set<std::string>{"ascApiKeyJsonGlob"}));
}

TEST(TWConfigTests, SectionsReadWithTheirCleaningRules) {
  struct Case {
    const char* json;
    std::function<void(const TWConfig&)> check;
  };
  const std::vector<Case> cases = {
      {R"({"playApi": null})", [](const TWConfig& c) { EXPECT_EQ(c.playApi, (TWConfig::PlayApi{false, 300})); }},
      {R"({"playApi": {}})", [](const TWConfig& c) { EXPECT_EQ(c.playApi, (TWConfig::PlayApi{false, 300})); }},
      {R"({"playApi": {"enabled": true, "cacheTtlSeconds": 900}})",
       [](const TWConfig& c) { EXPECT_EQ(c.playApi, (TWConfig::PlayApi{true, 900})); }},
      {R"({"codingAgent": "  Codex \n"})", [](const TWConfig& c) { EXPECT_EQ(c.codingAgent, "codex"); }},
      {"{\"codingAgent\": \"\u00a0CLAUDE\u2028\"}", [](const TWConfig& c) { EXPECT_EQ(c.codingAgent, "claude"); }},
      {R"({"codingAgent": "gemini"})", [](const TWConfig& c) { EXPECT_FALSE(c.codingAgent); }},
      {R"({"codingAgent": 7, "flutter": {"org": " com.example "}})",
       [](const TWConfig& c) {
         EXPECT_FALSE(c.codingAgent);
         EXPECT_EQ(c.flutter.org, "com.example");
       }},
      {R"({"agent": {"defaultProfile": "Core"}})",
       [](const TWConfig& c) { EXPECT_EQ(c.agent->defaultProfile, "full"); }},
      {R"({"agent": {"defaultProfile": "core", "socketPath": "  "}})",
       [](const TWConfig& c) {
         EXPECT_EQ(c.agent->defaultProfile, "core");
         EXPECT_FALSE(c.agent->socketPath);
       }},
      {R"({"agent": {}})",
       [](const TWConfig& c) {
         ASSERT_TRUE(c.agent);
         EXPECT_EQ(*c.agent, TWConfig::Agent{});
         EXPECT_TRUE(c.agent->enabled && c.agent->autoLaunch && c.agent->allowDestructive);
         EXPECT_EQ(c.agent->defaultProfile, "full");
         EXPECT_TRUE(c.agent->denyTools.empty());
       }},
      {R"({"storeState": {}})", [](const TWConfig& c) { EXPECT_EQ(c.storeState, (TWConfig::StoreState{true, 60})); }},
      {R"({"storeState": {"staleAfterMinutes": 0}})",
       [](const TWConfig& c) { EXPECT_EQ(c.storeState->staleAfterMinutes, 1); }},
      {R"({"storeState": {"staleAfterMinutes": -3}})",
       [](const TWConfig& c) { EXPECT_EQ(c.storeState->staleAfterMinutes, 1); }},
      {R"({"storeState": {"staleAfterMinutes": 5000}})",
       [](const TWConfig& c) { EXPECT_EQ(c.storeState->staleAfterMinutes, 1440); }},
      {R"({"storeState": {"staleAfterMinutes": 1440, "autoRefresh": false}})",
       [](const TWConfig& c) { EXPECT_EQ(c.storeState, (TWConfig::StoreState{false, 1440})); }},
      {R"({"githubPages": {"baseUrl": "https://x.github.io/a/b///"}})",
       [](const TWConfig& c) {
         EXPECT_EQ(c.githubPages->baseUrl, "https://x.github.io/a/b");
         EXPECT_EQ(c.githubPages->repo, "");
       }},
      {R"({"githubPages": {"baseUrl": "///", "repo": " ~/site "}})",
       [](const TWConfig& c) {
         EXPECT_EQ(c.githubPages->baseUrl, "");
         EXPECT_EQ(c.githubPages->repo, " ~/site ");
       }},
      {R"({"competitors": {"defaultCountry": "  "}})",
       [](const TWConfig& c) { EXPECT_EQ(*c.competitors, (TWConfig::Competitors{})); }},
      {R"({"competitors": {"defaultCountry": " DE ", "defaultLang": "", "playScrapingEnabled": true}})",
       [](const TWConfig& c) {
         EXPECT_EQ(c.competitors->defaultCountry, "DE");
         EXPECT_EQ(c.competitors->defaultLang, "en");
         EXPECT_TRUE(c.competitors->playScrapingEnabled);
       }},
      {R"({"apple": {"reviewContact": {}, "defaultTeamId": "   ", "ascApiKeyJsonGlob": " ~/k/*.json"}})",
       [](const TWConfig& c) {
         EXPECT_EQ(c.apple.reviewContact, TWConfig::ReviewContact{});
         EXPECT_FALSE(c.apple.defaultTeamId);
         EXPECT_EQ(c.apple.ascApiKeyJsonGlob, " ~/k/*.json");
         EXPECT_EQ(keysOf(c.apple.toJSON()), (std::set<std::string>{"ascApiKeyJsonGlob", "reviewContact"}));
       }},
      {R"({"apple": {"reviewContact": {"firstName": " Ann\t"}, "autoUploadDsyms": false}})",
       [](const TWConfig& c) {
         EXPECT_EQ(c.apple.reviewContact->firstName, "Ann");
         EXPECT_EQ(c.apple.autoUploadDsyms, false);
       }},
      {R"({"editor": {"preset": "  "}, "google": {"preferredAccount": " a@b.c "}})",
       [](const TWConfig& c) {
         EXPECT_EQ(c.editor, TWConfig::Editor{});
         EXPECT_EQ(c.google.preferredAccount, "a@b.c");
       }},
      {R"({"schemaVersion": 7, "excludeDirs": ["a", " b "], "skills": {"deploy": "~/x.sh"}})",
       [](const TWConfig& c) {
         EXPECT_EQ(c.schemaVersion, 7);
         EXPECT_EQ(c.excludeDirs, (std::vector<std::string>{"a", " b "}));
         EXPECT_EQ(c.skills, (std::map<std::string, std::string>{{"deploy", "~/x.sh"}}));
       }},
      {R"({"mystery": 1, "notifications": {"deploy": false, "mystery": true}})",
       [](const TWConfig& c) {
         EXPECT_EQ(c.notifications, (TWConfig::Notifications{true, false}));
         EXPECT_EQ(keysOf(c.toJSON()).count("mystery"), 0u);
         EXPECT_EQ(keysOf(*c.toJSON()["notifications"]), (std::set<std::string>{"deploy", "enabled"}));
       }},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.json);
    testCase.check(TWConfig::decode(testCase.json));
  }
}

TEST(TWConfigTests, WrongValuesFailTheWholeReadNamingThePlace) {
  struct Case {
    std::string json;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({"google": {"serviceAccountJson": 5}})",
       "wrong value type at `google.serviceAccountJson` — expected String"},
      {"[]", "wrong value type — expected Dictionary<String, Any>"},
      {"\"text\"", "wrong value type — expected Dictionary<String, Any>"},
      {R"({"notifications": {"enabled": "yes"}})", "wrong value type at `notifications.enabled` — expected Bool"},
      {R"({"excludeDirs": ["build", 3]})", "wrong value type at `excludeDirs.Index 1` — expected String"},
      {R"({"skills": {"deploy": {"path": "x"}}})", "wrong value type at `skills.deploy` — expected String"},
      {R"({"skills": {"a`b": null}})", "null where a String was expected at `skills.a`b`"},
      {R"({"playApi": {"cacheTtlSeconds": 1.5}})", "wrong value type at `playApi.cacheTtlSeconds` — expected Int"},
      {R"({"playApi": {"cacheTtlSeconds": "300"}})", "wrong value type at `playApi.cacheTtlSeconds` — expected Int"},
      {R"({"flutter": 3})", "wrong value type at `flutter` — expected Dictionary<String, Any>"},
      {R"({"apple": {"reviewContact": []}})",
       "wrong value type at `apple.reviewContact` — expected Dictionary<String, Any>"},
      {R"({"agent": {"defaultProfile": 1}})", "wrong value type at `agent.defaultProfile` — expected String"},
      {R"({"portfolioRoots": {}})", "wrong value type at `portfolioRoots` — expected Array<Any>"},
      {R"({"portfolioRoots": [null]})", "null where a PortfolioRoot was expected at `portfolioRoots.Index 0`"},
      {R"({"portfolioRoots": [{"path": "/a"}, {"label": "Apps"}]})", "missing key `path` at `portfolioRoots.Index 1`"},
      {R"({"portfolioRoots": [{"path": null}]})", "null where a String was expected at `portfolioRoots.Index 0.path`"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.json);
    auto error = testsupport::thrown<ConfigDecodingError>([&] { TWConfig::decode(testCase.json); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), testCase.text);
  }

  auto syntax = testsupport::thrown<ConfigDecodingError>([] { TWConfig::decode("{not json"); });
  ASSERT_TRUE(syntax);
  EXPECT_EQ(syntax->kind(), ConfigDecodingError::Kind::dataCorrupted);
  EXPECT_TRUE(std::string(syntax->what()).starts_with("The given data was not valid JSON: ")) << syntax->what();
  EXPECT_FALSE(ConfigDecodingError::decodingPathText(syntax->context()));
  EXPECT_EQ(decodeError(R"({"portfolioRoots": [{"path": " \n "}]})"), TWConfigError::missingRootPath());
}

TEST(TWConfigTests, DecodingErrorTextsForEveryCaseWithAndWithoutAPlace) {
  const ConfigDecodingError::Context top{{}, "broken"};
  const ConfigDecodingError::Context nested{{"apple", "Index 2", "x"}, "broken"};
  EXPECT_STREQ(ConfigDecodingError::keyNotFound("portfolioRoots", top).what(), "missing key `portfolioRoots`");
  EXPECT_STREQ(ConfigDecodingError::keyNotFound("k", nested).what(), "missing key `k` at `apple.Index 2.x`");
  EXPECT_STREQ(ConfigDecodingError::valueNotFound("String", top).what(), "null where a String was expected");
  EXPECT_STREQ(ConfigDecodingError::dataCorrupted(top).what(), "broken");
  EXPECT_STREQ(ConfigDecodingError::dataCorrupted(nested).what(), "broken at `apple.Index 2.x`");
  EXPECT_FALSE(ConfigDecodingError::decodingPathText({{""}, ""}));
}

TEST(TWConfigTests, RootsKeepTheirPathAndFallBackToTheFolderName) {
  ScratchHome scratch;
  fs::create_directories(scratch.home() / "Apps");
  TWConfig config = TWConfig::decode(R"({"portfolioRoots": [
      {"path": "~/Apps/", "label": ""},
      {"path": " /tw-no-such-folder/x ", "label": " "},
      {"path": "/"}]})");
  ASSERT_EQ(config.portfolioRoots.size(), 3u);
  EXPECT_EQ(config.portfolioRoots[0].path, "~/Apps/");
  EXPECT_EQ(config.portfolioRoots[0].label, "Apps");
  EXPECT_EQ(config.portfolioRoots[1].path, " /tw-no-such-folder/x ");
  EXPECT_EQ(config.portfolioRoots[1].label, " ");
  EXPECT_EQ(config.portfolioRoots[2].label, "/");
  EXPECT_EQ(TWConfig::PortfolioRoot("/a/b").label, "b");
}

TEST(TWConfigTests, FullConfigurationRoundTripsThroughTheFileForm) {
  TWConfig config;
  config.schemaVersion = 1;
  config.portfolioRoots = {TWConfig::PortfolioRoot("/tw-no-such-folder/apps", "Apps")};
  config.excludeDirs = {"build", ".git"};
  config.serviceAccountJsonGlob = "~/keys/*.json";
  config.flutter.org = "com.example";
  config.apple.ascApiKeyJsonGlob = "~/asc/*.json";
  config.apple.defaultTeamId = "TEAM123";
  config.apple.reviewContact = TWConfig::ReviewContact{"Ann", "Lee", "+1 555", "ann@example.com"};
  config.apple.defaultSupportUrl = "https://example.com/support";
  config.apple.autoUploadDsyms = true;
  config.githubPages = TWConfig::GithubPages{"~/site", "https://example.github.io"};
  config.playApi = {true, 600};
  config.notifications = {false, true};
  config.competitors = TWConfig::Competitors(true, "de", "de-DE");
  config.google.serviceAccountJson = "~/g.json";
  config.skills = {{"build", "/opt/build.sh"}};
  config.editor = TWConfig::Editor{"custom", "Nova"};
  config.storeState = TWConfig::StoreState(false, 120);
  config.agent = TWConfig::Agent(false, "core", false, false, {"deploy_ios"}, "~/tw.sock");
  config.codingAgent = "codex";

  std::string bytes = AtomicFile::encodeJSON(config.toJSON());
  EXPECT_NE(bytes.find("\"~/keys/*.json\""), std::string::npos) << "slashes stay unescaped";
  EXPECT_EQ(TWConfig::decode(bytes), config);
}

TEST(TWConfigTests, CleaningConstructors) {
  EXPECT_EQ(TWConfig::Agent(true, "Core", true, true, {}, std::string(" \t")).defaultProfile, "full");
  EXPECT_FALSE(TWConfig::Agent(true, "core", true, true, {}, std::string(" \t")).socketPath);
  EXPECT_EQ(TWConfig::Agent(true, "core", true, true, {}, std::string(" /s ")).socketPath, "/s");
  EXPECT_EQ(TWConfig::Competitors(false, " ", "\n"), TWConfig::Competitors{});
  EXPECT_EQ(TWConfig::Competitors(false, " FR ", " fr ").defaultCountry, "FR");
  EXPECT_EQ(TWConfig::StoreState(true, 0).staleAfterMinutes, 1);
  EXPECT_EQ(TWConfig::StoreState(true, 1441).staleAfterMinutes, 1440);
  EXPECT_EQ(TWConfig::StoreState(true, 30).staleAfterMinutes, 30);

  TWConfig memberwise(1, {}, {}, std::nullopt, {}, {}, std::nullopt, {}, {}, std::nullopt, {}, {}, std::nullopt,
                      std::nullopt, std::nullopt, std::string(" Codex "));
  EXPECT_EQ(memberwise.codingAgent, "codex");
  EXPECT_EQ(TWConfig::normalizeCodingAgent(std::string("cursor")), std::nullopt);
  EXPECT_EQ(TWConfig::normalizeCodingAgent(std::nullopt), std::nullopt);
}

TEST(TWConfigTests, TextHelpers) {
  EXPECT_EQ(trimmedNonEmpty("  a b \n"), "a b");
  EXPECT_EQ(trimmedNonEmpty(" \t\r\n\u3000"), std::nullopt);
  EXPECT_EQ(trimmedNonEmpty(std::optional<std::string>()), std::nullopt);
  EXPECT_EQ(trimmingWhitespaceAndNewlines("\u2029x\u00a0"), "x");
  EXPECT_EQ(trimmingWhitespaceAndNewlines("caf\xc3\xa9 "), "caf\xc3\xa9");
  EXPECT_EQ(trimmingWhitespaceAndNewlines(" \xff "), "\xff") << "invalid UTF-8 is kept, not a crash";
  EXPECT_EQ(trimmingTrailingSlashes("https://a/b//"), "https://a/b");
  EXPECT_EQ(trimmingTrailingSlashes("///"), "");
  EXPECT_EQ(unicodeLowercased("\xC3\x84" "Bc"), "\xC3\xA4" "bc");
}

TEST(TWConfigTests, ErrorsCarryTheirMessagesAndCompareByCaseAndPayload) {
  EXPECT_STREQ(TWConfigError::duplicateRootPath("/a").what(), "portfolio roots contain duplicate path: /a");
  EXPECT_STREQ(TWConfigError::malformed("bad thing").what(), "bad thing");
  EXPECT_STREQ(TWConfigError::emptyRoots().what(), "at least one portfolio root is required");
  EXPECT_STREQ(TWConfigError::missingRootPath().what(), "portfolioRoots[].path is required");
  EXPECT_EQ(TWConfigError::duplicateRootPath("/a"), TWConfigError::duplicateRootPath("/a"));
  EXPECT_FALSE(TWConfigError::duplicateRootPath("/a") == TWConfigError::duplicateRootPath("/b"));
  EXPECT_FALSE(TWConfigError::emptyRoots() == TWConfigError::missingRootPath());
}

TEST(TWConfigTests, CanonicalPathExpandsStandardisesAndResolvesLinks) {
  ScratchHome scratch;
  fs::create_directories(scratch.root() / "real" / "apps");
  fs::create_directory_symlink(scratch.root() / "real", scratch.root() / "link");
  const std::string real = (scratch.root() / "real" / "apps").string();

  EXPECT_EQ(TWConfig::canonicalPath(real + "/"), real);
  EXPECT_EQ(TWConfig::canonicalPath((scratch.root() / "link" / "apps").string()), real);
  EXPECT_EQ(TWConfig::canonicalPath((scratch.root() / "link" / "./x/../apps").string()), real);
  EXPECT_EQ(TWConfig::canonicalPath((scratch.root() / "link" / "missing" / "deeper").string()),
            (scratch.root() / "real" / "missing" / "deeper").string());
  EXPECT_EQ(TWConfig::canonicalPath("~"), scratch.home().string());
  EXPECT_EQ(TWConfig::canonicalPath("~/a/"), (scratch.home() / "a").string());
  EXPECT_EQ(TWConfig::canonicalPath("/"), "/");
  EXPECT_EQ(TWConfig::canonicalPath("/tw-no-such-folder/../tw-no-such-folder/x/"), "/tw-no-such-folder/x");

  // A relative path is taken from the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(scratch.root() / "real");
  EXPECT_EQ(TWConfig::canonicalPath("apps"), real);
  fs::current_path(before);
}

TEST(TWConfigTests, RootIdentifiersFollowTheFolderNotItsSpelling) {
  ScratchHome scratch;
  fs::create_directories(scratch.home() / "Apps");
  fs::create_directory_symlink(scratch.home() / "Apps", scratch.root() / "AppsLink");

  const std::string viaTilde = TWConfig::PortfolioRoot("~/Apps").rootId();
  EXPECT_EQ(TWConfig::PortfolioRoot((scratch.home() / "Apps").string() + "/").rootId(), viaTilde);
  EXPECT_EQ(TWConfig::PortfolioRoot((scratch.root() / "AppsLink").string()).rootId(), viaTilde);
  EXPECT_NE(TWConfig::PortfolioRoot((scratch.home()).string()).rootId(), viaTilde);
  EXPECT_EQ(viaTilde.size(), 8u);
  EXPECT_EQ(viaTilde.find_first_not_of("0123456789abcdef"), std::string::npos);

  // SHA-1 of the canonical path's bytes, first 8 hex digits.
  EXPECT_EQ(TWConfig::PortfolioRoot("/").rootId(), "42099b4a");
  EXPECT_EQ(TWConfig::PortfolioRoot("/tw-no-such-folder/apps/").rootId(), "8cd1a4fe");
}

}  // namespace
}  // namespace tw
