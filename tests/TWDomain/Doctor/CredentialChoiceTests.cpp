#include "TWDomain/Doctor/CredentialChoice.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;
using testsupport::writeText;

const std::string kServiceAccount =
    R"({"type": "service_account", "client_email": "ci@proj.iam.gserviceaccount.com", "private_key": "k"})";
const std::string kOAuthClient = R"({"installed": {"client_id": "x"}})";

std::string ascKey(const std::string& keyId) {
  return R"({"key_id": ")" + keyId + R"(", "issuer_id": "iss", "key": "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n"})";
}

CredentialChoice::Problem problemOf(const CredentialChoice::Outcome& outcome) {
  if (const auto* problem = std::get_if<CredentialChoice::Problem>(&outcome)) return *problem;
  ADD_FAILURE() << "not refused";
  return {};
}

class CredentialChoiceTest : public ::testing::Test {
 protected:
  TempFolder folder{"tw-creds", TempFolder::Home::redirect};
  fs::path home() const { return folder.home(); }
};

TEST_F(CredentialChoiceTest, LocationsAreCheckedBeforeAnyFileIsRead) {
  using Kind = CredentialChoice::Problem::Kind;
  EXPECT_EQ(problemOf(CredentialChoice::evaluate(CredentialSlot::playServiceAccount, " \n")),
            (CredentialChoice::Problem{Kind::location, "No file was chosen."}));
  EXPECT_EQ(problemOf(CredentialChoice::evaluate(CredentialSlot::playServiceAccount, " /abs/key.json")).detail,
            "The location must be an absolute path.");
  EXPECT_EQ(problemOf(CredentialChoice::evaluate(CredentialSlot::ascApiKey, "/keys/[old]/k.json")).detail,
            "The path contains “[”, which Tidewell would read as a wildcard. Rename the file or folder (or move it) and "
            "choose it again.");
}

TEST_F(CredentialChoiceTest, ServiceAccountAndOAuthSlotsTakeOnlyTheirOwnKindOfFile) {
  using Kind = CredentialChoice::Problem::Kind;
  writeText(home() / "keys" / "sa.json", kServiceAccount);
  writeText(home() / "keys" / "client.json", kOAuthClient);
  writeText(home() / "keys" / "google-services.json", R"({"project_info": {}})");
  writeText(home() / "keys" / "number.json",
            R"({"type": "service_account", "client_email": 5, "private_key": "k"})");

  const auto saved = std::get<CredentialChoice::Save>(
      CredentialChoice::evaluate(CredentialSlot::googleServiceAccount, "~/keys/sa.json"));
  EXPECT_EQ(saved.patch.googleServiceAccountJson, "~/keys/sa.json");
  EXPECT_FALSE(saved.patch.playServiceAccountJson);
  EXPECT_EQ(saved.details.serviceAccount, "ci@proj.iam.gserviceaccount.com");

  const auto client = std::get<CredentialChoice::Save>(
      CredentialChoice::evaluate(CredentialSlot::googleOAuthClient, (home() / "keys" / "client.json").string()));
  EXPECT_EQ(client.patch.googleUserOauthClientJson, "~/keys/client.json");

  struct Case {
    CredentialSlot slot;
    std::string file;
    std::string detailStart;
  };
  for (const Case& testCase : std::vector<Case>{
           {CredentialSlot::playServiceAccount, "google-services.json", "That's a Firebase app config"},
           {CredentialSlot::playServiceAccount, "client.json", "That's an OAuth client file"},
           {CredentialSlot::playServiceAccount, "number.json", "That JSON isn't a service-account key"},
           {CredentialSlot::googleOAuthClient, "sa.json", "That's a service-account key, not an OAuth client."},
       }) {
    const auto problem = problemOf(CredentialChoice::evaluate(testCase.slot, (home() / "keys" / testCase.file).string()));
    EXPECT_EQ(problem.kind, Kind::wrongFile) << testCase.file;
    EXPECT_EQ(problem.detail.rfind(testCase.detailStart, 0), 0u) << problem.detail;
  }
}

TEST_F(CredentialChoiceTest, FoldersFifosAndOversizedFilesAreUnreadable) {
  using Kind = CredentialChoice::Problem::Kind;
  const std::string padded = kServiceAccount.substr(0, kServiceAccount.size() - 1);
  writeText(home() / "fits.json", padded + std::string(999'999 - kServiceAccount.size(), ' ') + "}");
  writeText(home() / "large.json", padded + std::string(1'000'000 - kServiceAccount.size(), ' ') + "}");
  ASSERT_EQ(fs::file_size(home() / "fits.json"), 999'999u);
  ASSERT_EQ(::mkfifo((home() / "fifo.json").c_str(), 0600), 0);

  EXPECT_TRUE(std::holds_alternative<CredentialChoice::Save>(
      CredentialChoice::evaluate(CredentialSlot::playServiceAccount, (home() / "fits.json").string())));
  for (const char* name : {"large.json", "fifo.json", ""}) {
    const std::string path = (home() / name).string();
    EXPECT_EQ(problemOf(CredentialChoice::evaluate(CredentialSlot::playServiceAccount, path)),
              (CredentialChoice::Problem{Kind::unreadable, path}))
        << name;
  }
}

TEST_F(CredentialChoiceTest, AppStoreConnectFoldersFilesAndRawP8Downloads) {
  writeText(home() / "asc" / "AuthKey_A.json", ascKey("KEYA"));
  writeText(home() / "asc" / "AuthKey_B.json", ascKey("KEYB"));
  writeText(home() / "asc" / "notes.json", "{}");

  const auto folderChoice = std::get<CredentialChoice::Save>(
      CredentialChoice::evaluate(CredentialSlot::ascApiKey, (home() / "asc").string() + "//"));
  EXPECT_EQ(folderChoice.details.stored, "~/asc/*.json");
  EXPECT_EQ(folderChoice.patch.ascApiKeyJson, "~/asc/*.json");
  EXPECT_EQ(folderChoice.details.ascKeyIds, (std::vector<std::string>{"KEYA", "KEYB"}));
  EXPECT_EQ(folderChoice.details.otherJSONFiles, std::vector<std::string>{"notes.json"});

  const auto fileChoice = std::get<CredentialChoice::Save>(
      CredentialChoice::evaluate(CredentialSlot::ascApiKey, "~/asc/AuthKey_A.json"));
  EXPECT_EQ(fileChoice.details.ascKeyIds, std::vector<std::string>{"KEYA"});

  EXPECT_EQ(std::get<CredentialChoice::NeedsAscKeyDetails>(
                CredentialChoice::evaluate(CredentialSlot::ascApiKey, "~/Downloads/AuthKey_X.P8"))
                .p8Path,
            (home() / "Downloads" / "AuthKey_X.P8").string());
  EXPECT_EQ(problemOf(CredentialChoice::evaluate(CredentialSlot::ascApiKey, "~/asc/notes.json")).kind,
            CredentialChoice::Problem::Kind::wrongFile);
}

TEST_F(CredentialChoiceTest, RootContainmentAndSlotValues) {
  fs::create_directories(home() / "apps" / "one");
  const std::vector<std::string> roots{"/elsewhere", (home() / "apps").string()};
  EXPECT_EQ(CredentialChoice::portfolioRootContaining((home() / "apps").string(), roots), roots[1]);
  EXPECT_EQ(CredentialChoice::portfolioRootContaining("~/apps/one/missing/key.json", roots), roots[1]);
  EXPECT_FALSE(CredentialChoice::portfolioRootContaining((home() / "apps-keys" / "k.json").string(), roots));

  EXPECT_EQ(CredentialSlots::clearingPatch(CredentialSlot::googleOAuthClient),
            (CredentialsPatch{std::nullopt, std::nullopt, std::nullopt, ""}));
  TWConfig config;
  config.serviceAccountJsonGlob = " \t~/keys/*.json\t ";
  EXPECT_EQ(CredentialSlots::configuredValue(CredentialSlot::playServiceAccount, config), "~/keys/*.json");
  EXPECT_EQ(CredentialSlots::configuredValue(CredentialSlot::googleOAuthClient, config), "");
  EXPECT_EQ(CredentialSlots::configuredValue(CredentialSlot::playServiceAccount, std::nullopt), "");
  EXPECT_EQ(CredentialSlots::fromRawValue("PLAY_SERVICE_ACCOUNT"), std::nullopt);
}

}  // namespace
}  // namespace tw
