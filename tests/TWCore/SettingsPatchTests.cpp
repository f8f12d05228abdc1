#include "TWCore/SettingsPatch.hpp"

#include <gtest/gtest.h>

#include "tests/TWCore/ConfigTestSupport.hpp"

namespace tw {
namespace {

using configtest::ScratchHome;

TWConfig applied(const GeneralPatch& patch, TWConfig config = TWConfig::defaults()) {
  patch.apply(config);
  return config;
}

TEST(SettingsPatchTests, EmptyPatchChangesNothingAndEmptySectionsStillCount) {
  TWConfig config = TWConfig::decode(R"({"apple": {"defaultTeamId": "T"}, "codingAgent": "codex"})");
  EXPECT_EQ(applied(GeneralPatch{}, config), config);
  EXPECT_EQ(GeneralPatch{}, GeneralPatch{});
  GeneralPatch withStoreState;
  withStoreState.storeState = GeneralPatch::StoreState{};
  EXPECT_NE(withStoreState, GeneralPatch{});

  // A present section without fields creates the optional section with its defaults.
  TWConfig created = applied(withStoreState);
  EXPECT_EQ(created.storeState, TWConfig::StoreState(true, 60));
  GeneralPatch emptySections;
  emptySections.githubPages = GeneralPatch::GithubPages{};
  emptySections.competitors = GeneralPatch::Competitors{};
  emptySections.apple = GeneralPatch::Apple{};
  emptySections.apple->reviewContact = GeneralPatch::ReviewContact{};
  created = applied(emptySections);
  EXPECT_EQ(created.githubPages, (TWConfig::GithubPages{"", ""}));
  EXPECT_EQ(created.competitors, TWConfig::Competitors{});
  EXPECT_EQ(created.apple.reviewContact, TWConfig::ReviewContact{});
}

TEST(SettingsPatchTests, StaleMinutesAreClampedAndUnsetFieldsKeepTheStoredValue) {
  for (auto [given, stored] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 1}, {-5, 1}, {1, 1}, {1440, 1440}, {1441, 1440}, {90, 90}}) {
    GeneralPatch patch;
    patch.storeState = GeneralPatch::StoreState{std::nullopt, given};
    EXPECT_EQ(applied(patch).storeState->staleAfterMinutes, stored) << given;
  }
  TWConfig config;
  config.storeState = TWConfig::StoreState(false, 30);
  GeneralPatch patch;
  patch.storeState = GeneralPatch::StoreState{std::nullopt, 45};
  EXPECT_EQ(applied(patch, config).storeState, TWConfig::StoreState(false, 45));
  patch.storeState = GeneralPatch::StoreState{true, std::nullopt};
  EXPECT_EQ(applied(patch, config).storeState, TWConfig::StoreState(true, 30));
}

TEST(SettingsPatchTests, TextFieldsAreCleanedByTheirOwnRules) {
  TWConfig config = TWConfig::defaults();
  config.apple.defaultTeamId = "TEAM";
  config.codingAgent = "claude";

  GeneralPatch patch;
  patch.flutter = GeneralPatch::Flutter{""};
  patch.apple = GeneralPatch::Apple{};
  patch.apple->defaultTeamId = "";
  patch.apple->appleIdEmail = " me@example.com ";
  patch.apple->copyrightHolder = "  ";
  patch.apple->autoUploadDsyms = false;
  patch.apple->reviewContact = GeneralPatch::ReviewContact{std::nullopt, std::nullopt, std::nullopt, " a@b.c "};
  patch.google = GeneralPatch::Google{"  "};
  patch.githubPages = GeneralPatch::GithubPages{" ~/site ", "https://x.github.io///"};
  patch.playApi = GeneralPatch::PlayApi{true, 5};
  patch.notifications = GeneralPatch::Notifications{false, std::nullopt};
  patch.excludeDirs = std::vector<std::string>{" a ", "b"};
  patch.editor = GeneralPatch::Editor{std::nullopt, "Nova"};
  patch.codingAgent = "  CODEX ";
  patch.competitors = GeneralPatch::Competitors{true, "  ", "DE"};

  TWConfig result = applied(patch, config);
  EXPECT_EQ(result.flutter.org, "");
  EXPECT_FALSE(result.apple.defaultTeamId);
  EXPECT_EQ(result.apple.appleIdEmail, "me@example.com");
  EXPECT_FALSE(result.apple.copyrightHolder);
  EXPECT_EQ(result.apple.autoUploadDsyms, false);
  EXPECT_EQ(result.apple.reviewContact, (TWConfig::ReviewContact{"", "", "", "a@b.c"}));
  EXPECT_FALSE(result.google.preferredAccount);
  EXPECT_EQ(result.githubPages, (TWConfig::GithubPages{" ~/site ", "https://x.github.io"}));
  EXPECT_EQ(result.playApi, (TWConfig::PlayApi{true, 5})) << "no range check when applying";
  EXPECT_EQ(result.notifications, (TWConfig::Notifications{false, true}));
  EXPECT_EQ(result.excludeDirs, (std::vector<std::string>{" a ", "b"}));
  EXPECT_EQ(result.editor, (TWConfig::Editor{"", "Nova"}));
  EXPECT_EQ(result.codingAgent, "codex");
  EXPECT_EQ(result.competitors->defaultCountry, "us");
  EXPECT_EQ(result.competitors->defaultLang, "DE");
  EXPECT_TRUE(result.competitors->playScrapingEnabled);
  // Nothing outside the general settings moves.
  EXPECT_EQ(result.apple.ascApiKeyJsonGlob, config.apple.ascApiKeyJsonGlob);
  EXPECT_EQ(result.serviceAccountJsonGlob, config.serviceAccountJsonGlob);
  EXPECT_EQ(result.agent, config.agent);

  GeneralPatch second;
  second.editor = GeneralPatch::Editor{" zed ", "  "};
  second.competitors = GeneralPatch::Competitors{std::nullopt, " FR ", " "};
  second.codingAgent = "gemini";
  result = applied(second, result);
  EXPECT_EQ(result.editor, (TWConfig::Editor{"zed", std::nullopt}));
  EXPECT_EQ(result.competitors->defaultCountry, "fr");
  EXPECT_EQ(result.competitors->defaultLang, "en");
  EXPECT_EQ(result.codingAgent, "codex") << "an unknown agent leaves the stored one";
  second.codingAgent = "";
  EXPECT_EQ(applied(second, result).codingAgent, "codex");
}

TEST(SettingsPatchTests, ApplyToMatchesApply) {
  GeneralPatch patch;
  patch.competitors = GeneralPatch::Competitors{std::nullopt, "GB", std::nullopt};
  TWConfig viaApplyTo = TWConfig::defaults();
  patch.applyTo(viaApplyTo);
  EXPECT_EQ(viaApplyTo, applied(patch));
}

TEST(SettingsPatchTests, CredentialsPatchKeepsGlobsSetButClearsGooglePaths) {
  TWConfig config = TWConfig::defaults();
  config.serviceAccountJsonGlob = "~/old/*.json";
  config.google.serviceAccountJson = "~/g.json";
  config.google.userOauthClientJson = "~/o.json";

  CredentialsPatch patch;
  patch.playServiceAccountJson = "";
  patch.ascApiKeyJson = " ~/asc/*.json\n";
  patch.googleServiceAccountJson = "   ";
  patch.apply(config);
  EXPECT_EQ(config.serviceAccountJsonGlob, "");
  EXPECT_EQ(config.apple.ascApiKeyJsonGlob, "~/asc/*.json");
  EXPECT_FALSE(config.google.serviceAccountJson);
  EXPECT_EQ(config.google.userOauthClientJson, "~/o.json");

  TWConfig unchanged = config;
  CredentialsPatch{}.apply(unchanged);
  EXPECT_EQ(unchanged, config);
}

TEST(SettingsPatchTests, LocationProblems) {
  const std::string wildcardTail =
      "”, which Tidewell would read as a wildcard. Rename the file or folder (or move it) and choose it again.";
  struct Case {
    std::string path;
    std::optional<std::string> problem;
  };
  const std::vector<Case> cases = {
      {"", "No file was chosen."},
      {" \n", "No file was chosen."},
      {"keys/k.json", "The location must be an absolute path."},
      {" /keys/k.json", "The location must be an absolute path."},
      {"~/keys/k.json", std::nullopt},
      {"/Users/me/keys/k.json", std::nullopt},
      {"/Users/me/[old]/k.json", "The path contains “[" + wildcardTail},
      {"/Users/me/a?b*c.json", "The path contains “?" + wildcardTail},
      {"/Users/me/a*b?c.json", "The path contains “*" + wildcardTail},
      {"/Users/me/a\\b.json", "The path contains “\\" + wildcardTail},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(CredentialPath::locationProblem(testCase.path), testCase.problem) << testCase.path;
  }
}

TEST(SettingsPatchTests, GoogleFilesAreToldApart) {
  const std::string serviceAccount =
      R"({"type": "service_account", "client_email": "a@b.iam.gserviceaccount.com", "private_key": "k"})";
  const std::string oauth = R"({"installed": {"client_id": "x"}})";
  const std::string firebase = R"({"project_info": {"project_id": "p"}, "client": []})";

  const std::string notJSONKey =
      "That file isn't JSON. Choose the service-account key (.json) you downloaded from Google Cloud.";
  const std::string notKey = "That JSON isn't a service-account key (expected \"type\": \"service_account\").";
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem(serviceAccount), std::nullopt);
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem(firebase),
            "That's a Firebase app config (google-services.json), not a service-account key.");
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem(oauth),
            "That's an OAuth client file, not a service-account key. Use it for “Google OAuth client” instead.");
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem(R"({"web": 1})"),
            CredentialPath::serviceAccountKeyProblem(oauth));
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem("[1, 2]"), notJSONKey);
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem("not json"), notJSONKey);
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem("\"fragment\""), notJSONKey);
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem("{\"a\": \"\xff\"}"), notJSONKey);
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem("{}"), notKey);
  EXPECT_EQ(CredentialPath::serviceAccountKeyProblem(
                R"({"type": "service_account", "client_email": "a@b.c"})"),
            notKey);

  const std::string notOAuth = "That JSON isn't an OAuth client (expected an \"installed\" or \"web\" section).";
  EXPECT_EQ(CredentialPath::oauthClientProblem(oauth), std::nullopt);
  EXPECT_EQ(CredentialPath::oauthClientProblem(R"({"web": {}})"), std::nullopt);
  EXPECT_EQ(CredentialPath::oauthClientProblem(R"({"installed": "text"})"), notOAuth);
  EXPECT_EQ(CredentialPath::oauthClientProblem(firebase), notOAuth);
  EXPECT_EQ(CredentialPath::oauthClientProblem(serviceAccount),
            "That's a service-account key, not an OAuth client. Use it for a service-account entry instead.");
  EXPECT_EQ(CredentialPath::oauthClientProblem("[]"),
            "That file isn't JSON. Choose the OAuth client (.json) you downloaded from Google Cloud Console.");
}

TEST(SettingsPatchTests, StoredPathForms) {
  ScratchHome scratch;
  const std::string home = scratch.home().string();
  EXPECT_EQ(CredentialPath::abbreviated(home + "/keys/k.json"), "~/keys/k.json");
  EXPECT_EQ(CredentialPath::abbreviated(home), "~");
  EXPECT_EQ(CredentialPath::abbreviated(home + "other/k.json"), home + "other/k.json");
  EXPECT_EQ(CredentialPath::abbreviated("/opt/k.json"), "/opt/k.json");
  EXPECT_EQ(CredentialPath::directoryGlob(home + "/keys/asc/"), "~/keys/asc/*.json");
  EXPECT_EQ(CredentialPath::directoryGlob(home + "/keys//"), "~/keys/*.json");
  EXPECT_EQ(CredentialPath::directoryGlob("/"), "//*.json");
  EXPECT_EQ(CredentialPath::directoryGlob("/opt/keys"), "/opt/keys/*.json");
}

}  // namespace
}  // namespace tw
