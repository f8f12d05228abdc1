#include "TWCore/SettingsValidation.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

using namespace tw;
using SettingsValidation::Problem;
using Problems = std::vector<Problem>;

namespace {

SettingsValidation::AgentPatchResult run(std::string_view json) {
  JSONValue value = JSONValue::parse(json);
  return SettingsValidation::applyAgentPatch(*value.objectValue());
}

const char* kPresetMessage = "unknown preset (cmux, cursor, custom, iterm, sublime, terminal, vscode, xcode, zed)";
const char* kAgentMessage = "unknown coding agent (claude, codex)";

}  // namespace

TEST(SettingsValidation, EmptyPatchChangesNothing) {
  auto result = run("{}");
  EXPECT_EQ(result.patch, GeneralPatch{});
  EXPECT_TRUE(result.problems.empty());
}

TEST(SettingsValidation, RefusedTopLevelKeysAreReportedAndTheRestStillRead) {
  auto result = run(R"({"agent": {}, "notifications": {"enabled": false}})");
  EXPECT_EQ(result.problems, (Problems{{"agent", "the agent section is Settings-only"}}));
  ASSERT_TRUE(result.patch.notifications.has_value());
  EXPECT_EQ(result.patch.notifications->enabled, false);
  EXPECT_EQ(result.patch.notifications->deploy, std::nullopt);

  result = run(R"({"skills": {"x": "/bin/sh"}, "schemaVersion": 2, "portfolioRoots": [],
                   "apple": {"ascApiKeyJsonGlob": "~/k/*.json", "zeta": 1}})");
  EXPECT_EQ(result.problems,
            (Problems{{"portfolioRoots", "use portfolio_roots"},
                      {"schemaVersion", "not patchable"},
                      {"skills", "not patchable"},
                      {"apple.ascApiKeyJsonGlob",
                       "not a patchable key (allowed: appleIdEmail, autoUploadDsyms, copyrightHolder, "
                       "defaultMarketingUrl, defaultSupportUrl, defaultTeamId, reviewContact)"},
                      {"apple.zeta",
                       "not a patchable key (allowed: appleIdEmail, autoUploadDsyms, copyrightHolder, "
                       "defaultMarketingUrl, defaultSupportUrl, defaultTeamId, reviewContact)"}}));
  // A present section is set even when none of its fields are.
  EXPECT_EQ(result.patch.apple, GeneralPatch::Apple{});
}

TEST(SettingsValidation, WrongSectionTypeEndsTheExamination) {
  EXPECT_EQ(run(R"({"apple": "x", "google": {"preferredAccount": "nope"}})").problems,
            (Problems{{"apple", "expected an object"}}));
  EXPECT_EQ(run(R"({"flutter": null, "google": {"preferredAccount": "nope"}})").problems,
            (Problems{{"flutter", "expected an object"}}));
  auto result = run(R"({"apple": {"defaultTeamId": "bad", "reviewContact": [], "copyrightHolder": 3},
                        "google": {"preferredAccount": "nope"}})");
  EXPECT_EQ(result.problems, (Problems{{"apple.defaultTeamId", "a Team ID is 10 uppercase letters/digits"},
                                       {"apple.reviewContact", "expected an object"}}));
  EXPECT_EQ(run(R"({"excludeDirs": ["a", 1], "storeState": {"staleAfterMinutes": 0}})").problems,
            (Problems{{"excludeDirs", "expected an array of folder names"}}));
  EXPECT_EQ(run(R"({"excludeDirs": "build"})").problems,
            (Problems{{"excludeDirs", "expected an array of folder names"}}));
}

TEST(SettingsValidation, ReadersAndRangesOfNumbersAndFlags) {
  struct Case {
    const char* json;
    Problems problems;
  };
  const Case cases[] = {
      {R"({"playApi": {"cacheTtlSeconds": 3600.0}})", {}},
      {R"({"playApi": {"cacheTtlSeconds": 10}})", {}},
      {R"({"playApi": {"cacheTtlSeconds": 86400}})", {}},
      {R"({"playApi": {"cacheTtlSeconds": 9}})", {{"playApi.cacheTtlSeconds", "10–86400 seconds"}}},
      {R"({"playApi": {"cacheTtlSeconds": 86401}})", {{"playApi.cacheTtlSeconds", "10–86400 seconds"}}},
      {R"({"playApi": {"cacheTtlSeconds": "3600"}})", {{"playApi.cacheTtlSeconds", "expected an integer"}}},
      {R"({"playApi": {"cacheTtlSeconds": null}})", {{"playApi.cacheTtlSeconds", "expected an integer"}}},
      {R"({"playApi": {"cacheTtlSeconds": 36.5}})", {{"playApi.cacheTtlSeconds", "expected an integer"}}},
      {R"({"playApi": {"cacheTtlSeconds": true}})", {{"playApi.cacheTtlSeconds", "expected an integer"}}},
      {R"({"playApi": {"cacheTtlSeconds": 1e300}})", {{"playApi.cacheTtlSeconds", "expected an integer"}}},
      {R"({"storeState": {"staleAfterMinutes": 0}})", {{"storeState.staleAfterMinutes", "1–1440 minutes"}}},
      {R"({"storeState": {"staleAfterMinutes": 1441}})", {{"storeState.staleAfterMinutes", "1–1440 minutes"}}},
      {R"({"storeState": {"staleAfterMinutes": 1, "autoRefresh": false}})", {}},
      {R"({"storeState": {"staleAfterMinutes": 1440}})", {}},
      {R"({"notifications": {"enabled": null}})", {{"notifications.enabled", "expected a boolean"}}},
      {R"({"notifications": {"deploy": 1}})", {{"notifications.deploy", "expected a boolean"}}},
      {R"({"flutter": {"org": null}})", {}},
      {R"({"flutter": {"org": 5}})", {{"flutter.org", "expected a string"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.json).problems, c.problems) << c.json;

  auto result = run(R"({"playApi": {"cacheTtlSeconds": 3600.0, "enabled": true}, "flutter": {"org": null}})");
  EXPECT_EQ(result.patch.playApi, (GeneralPatch::PlayApi{true, 3600}));
  EXPECT_EQ(result.patch.flutter, (GeneralPatch::Flutter{""}));
  // A refused value is still carried, so no caller may apply a patch that has problems.
  EXPECT_EQ(run(R"({"storeState": {"staleAfterMinutes": 5000}})").patch.storeState->staleAfterMinutes, 5000);
}

TEST(SettingsValidation, EditorPresetAndCustomApplication) {
  EXPECT_EQ(run(R"({"editor": {"preset": "Cursor"}})").problems, (Problems{{"editor.preset", kPresetMessage}}));
  EXPECT_EQ(run(R"({"editor": {"preset": "custom"}})").problems,
            (Problems{{"editor.customAppName", "the app name is required for the custom preset"}}));
  EXPECT_EQ(run(R"({"editor": {"preset": "custom", "customAppName": ""}})").problems,
            (Problems{{"editor.customAppName", "the app name is required for the custom preset"}}));
  auto result = run(R"({"editor": {"preset": "custom", "customAppName": " "}})");
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.patch.editor, (GeneralPatch::Editor{"custom", " "}));
  EXPECT_TRUE(run(R"({"editor": {"customAppName": "Nova"}})").problems.empty());
  EXPECT_EQ(SettingsValidation::editorPresets().at("vscode"), "Visual Studio Code");
  EXPECT_EQ(SettingsValidation::editorPresetIds().size(), 9u);
}

TEST(SettingsValidation, CodingAgentIsNormalisedOrRefused) {
  auto result = run(R"({"codingAgent": "  CoDex \n"})");
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.patch.codingAgent, "codex");
  for (const char* json : {R"({"codingAgent": "gemini"})", R"({"codingAgent": ""})", R"({"codingAgent": null})"}) {
    result = run(json);
    EXPECT_EQ(result.problems, (Problems{{"codingAgent", kAgentMessage}})) << json;
    EXPECT_EQ(result.patch.codingAgent, std::nullopt) << json;
  }
  EXPECT_EQ(run(R"({"codingAgent": 1})").problems, (Problems{{"codingAgent", "expected a string"}}));
}

TEST(SettingsValidation, ExcludedFolderNames) {
  auto result = run(R"({"excludeDirs": [" build\n", "Pods"]})");
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.patch.excludeDirs, (std::vector<std::string>{"build", "Pods"}));
  EXPECT_EQ(run(R"({"excludeDirs": []})").patch.excludeDirs, std::vector<std::string>{});

  EXPECT_EQ(run(R"({"excludeDirs": ["build", " build "]})").problems,
            (Problems{{"excludeDirs", "build: listed twice"}}));
  EXPECT_EQ(SettingsValidation::folderNamesProblem({"ok", " a/b ", "   "}), "a/b: a bare folder name, not a path");
  EXPECT_EQ(SettingsValidation::folderNamesProblem({"ok", "  ", "a/b"}), "empty folder name");
  EXPECT_EQ(SettingsValidation::folderNamesProblem({}), std::nullopt);
}

TEST(SettingsValidation, CompetitorCountryAndLanguage) {
  auto result = run(R"({"competitors": {"defaultCountry": " us\t", "defaultLang": "pt-BR"}})");
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.patch.competitors->defaultCountry, " us\t");  // kept as sent

  for (const char* ok : {"", "us", "KR", "  jp  "}) EXPECT_EQ(SettingsValidation::countryProblem(ok), std::nullopt) << ok;
  for (const char* bad : {"usa", "u", "u1", "\nus"}) {
    EXPECT_EQ(SettingsValidation::countryProblem(bad), "a 2-letter country code (us, kr, jp…)") << bad;
  }
  for (const char* ok : {"en", "pt-BR", "pt_BR", "fil", " zh-Hant "}) {
    EXPECT_EQ(SettingsValidation::languageProblem(ok), std::nullopt) << ok;
  }
  for (const char* bad : {"e", "pt-", "english", "pt-B"}) {
    EXPECT_EQ(SettingsValidation::languageProblem(bad), "a language code (en, ko, pt-BR…)") << bad;
  }
  EXPECT_EQ(run(R"({"competitors": {"defaultCountry": "usa", "defaultLang": "x", "playScrapingEnabled": "y"}})")
                .problems,
            (Problems{{"competitors.defaultCountry", "a 2-letter country code (us, kr, jp…)"},
                      {"competitors.defaultLang", "a language code (en, ko, pt-BR…)"},
                      {"competitors.playScrapingEnabled", "expected a boolean"}}));
}

TEST(SettingsValidation, TeamIdEmailAndUrlChecks) {
  EXPECT_EQ(SettingsValidation::teamIdProblem(""), std::nullopt);
  EXPECT_EQ(SettingsValidation::teamIdProblem("ABCDE12345"), std::nullopt);
  for (const char* bad : {"ABCDe12345", "ABCDE1234", "ABCDE123456", " ABCDE1234", "ÄBCDE12345"}) {
    EXPECT_EQ(SettingsValidation::teamIdProblem(bad), "a Team ID is 10 uppercase letters/digits") << bad;
  }

  EXPECT_TRUE(SettingsValidation::isEmailAddress("dev@example.com"));
  EXPECT_FALSE(SettingsValidation::isEmailAddress(""));
  EXPECT_EQ(SettingsValidation::emailProblem(""), std::nullopt);
  for (const char* bad : {"dev@example", "dev example@x.com", "@x.com", "a@b@c.com", "dev@exa\u2003mple.com"}) {
    EXPECT_EQ(SettingsValidation::emailProblem(bad), "expected an email address") << bad;
  }

  for (const char* ok : {"", "https://example.com", "HTTP://Example.com:8080/path?q=1#f", "https://user@host/x",
                         "http://[::1]:80/"}) {
    EXPECT_EQ(SettingsValidation::urlProblem(ok), std::nullopt) << ok;
  }
  for (const char* bad : {"ftp://example.com", "example.com", "http://", "http:///path", "http:example.com",
                          " https://example.com", "https://exa mple.com", "https://host:port/"}) {
    EXPECT_EQ(SettingsValidation::urlProblem(bad), "expected an http(s) URL") << bad;
  }
}

TEST(SettingsValidation, ProblemsComeInReadingOrderAcrossNestedSections) {
  auto result = run(R"({
    "apple": {"appleIdEmail": "x", "defaultTeamId": "y", "defaultSupportUrl": "ftp://a",
              "reviewContact": {"emailAddress": "nope", "nickname": "z", "firstName": "Ada"},
              "autoUploadDsyms": "yes"},
    "githubPages": {"repo": " ~/site ", "baseUrl": "nope"},
    "google": {"preferredAccount": "z"}})");
  EXPECT_EQ(result.problems,
            (Problems{{"apple.defaultTeamId", "a Team ID is 10 uppercase letters/digits"},
                      {"apple.appleIdEmail", "expected an email address"},
                      {"apple.defaultSupportUrl", "expected an http(s) URL"},
                      {"apple.reviewContact.nickname",
                       "not a patchable key (allowed: emailAddress, firstName, lastName, phoneNumber)"},
                      {"apple.reviewContact.emailAddress", "expected an email address"},
                      {"apple.autoUploadDsyms", "expected a boolean"},
                      {"google.preferredAccount", "expected an email address"},
                      {"githubPages.baseUrl", "expected an http(s) URL"}}));
  ASSERT_TRUE(result.patch.apple && result.patch.apple->reviewContact);
  EXPECT_EQ(result.patch.apple->reviewContact->firstName, "Ada");
  EXPECT_EQ(result.patch.githubPages->repo, " ~/site ");
  EXPECT_EQ(result.problems.front().toJSON(),
            JSONValue::object({{"field", "apple.defaultTeamId"},
                               {"message", "a Team ID is 10 uppercase letters/digits"}}));
}

TEST(SettingsValidation, ScriptOverridesMustBeExistingFilesByAbsolutePath) {
  char pattern[] = "/tmp/tw-overrides-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::path dir = pattern;
  std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", dir.c_str(), 1);
  std::ofstream(dir / "probe.py") << "print(1)\n";

  auto problems = SettingsValidation::scriptOverrideProblems({
      {"a_home", "~/probe.py"},
      {"b_absolute", (dir / "probe.py").string()},
      {"c_relative", "probe.py"},
      {"d_missing", (dir / "gone.py").string()},
      {"e_folder", dir.string()},
  });
  EXPECT_EQ(problems, (Problems{{"skills.c_relative", "A script override must be an absolute path (or begin with ~)."},
                                {"skills.d_missing", "The script override names a file that does not exist."},
                                {"skills.e_folder", "The script override must name a regular file."}}));
  setenv("HOME", savedHome.c_str(), 1);
  std::filesystem::remove_all(dir);
}
