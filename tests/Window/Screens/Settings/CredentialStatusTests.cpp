// Credential statuses over fixture key folders in a temporary home.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Window/Screens/Settings/CredentialStatus.hpp"
#include "tests/support/TestCrypto.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using State = CredentialStatus::State;

class CredentialStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-credentials-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    const char* saved = std::getenv("HOME");
    savedHome_ = saved ? saved : "";
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("HOME", savedHome_.c_str(), 1);
    fs::remove_all(home_);
  }
  void write(const fs::path& path, const std::string& text = "{}") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void writeKey(const std::string& keyId, const fs::path& folder) {
    static const auto key = testsupport::generateP256();
    P8Keystore::writeKey(keyId, "issuer-0001", key.privatePEM, folder);
  }
  CredentialStatus status(CredentialKind kind, const CredentialInputs& inputs) {
    return CredentialStatus::compute(inputs).at(kind);
  }
  fs::path home_;
  std::string savedHome_;
};

TEST_F(CredentialStatusTest, PlayKeyMustMatchExactlyOneFileAndTheAnalyticsAccountFallsBackToIt) {
  write(home_ / "keys" / "a.json");
  write(home_ / "keys" / "b.json");
  write(home_ / "keys" / "c.json");
  auto play = status(CredentialKind::playServiceAccount, {"~/keys/*.json", "", {}, {}});
  EXPECT_EQ(play, (CredentialStatus{State::missing, "3 files match ~/keys/*.json — it must match exactly one",
                                    std::nullopt, true}));
  EXPECT_EQ(status(CredentialKind::playServiceAccount, {"~/keys/typo.json", "", {}, {}}),
            (CredentialStatus{State::missing, "No file at ~/keys/typo.json", std::nullopt, true}));

  const CredentialInputs one{"~/keys/a.json", "", {}, {}};
  const auto statuses = CredentialStatus::compute(one);
  EXPECT_EQ(statuses.at(CredentialKind::playServiceAccount),
            (CredentialStatus{State::configured, "~/keys/a.json", (home_ / "keys" / "a.json").string(), true}));
  EXPECT_EQ(statuses.at(CredentialKind::googleServiceAccount),
            (CredentialStatus{State::fallback, "Using the Play service account", std::nullopt, false}));
  EXPECT_EQ(statuses.at(CredentialKind::googleOAuthClient).state, State::notSet);
  EXPECT_EQ(status(CredentialKind::googleServiceAccount, {"~/keys/*.json", "", {}, {}}).state, State::notSet);

  // A configured analytics account whose file is gone is missing, never a fallback.
  EXPECT_EQ(status(CredentialKind::googleServiceAccount, {"~/keys/a.json", "", "~/gone.json", {}}),
            (CredentialStatus{State::missing, "No file at ~/gone.json", std::nullopt, true}));
  EXPECT_EQ(status(CredentialKind::googleOAuthClient, {"", "", {}, "~/keys/b.json"}).state, State::configured);

  for (const auto& [kind, value] : CredentialStatus::compute(CredentialInputs::from(nullptr)))
    EXPECT_EQ(value, (CredentialStatus{State::notSet, "Not set", std::nullopt, false})) << credentialRawValue(kind);
}

TEST_F(CredentialStatusTest, AppStoreConnectKeyFolderAndSingleFile) {
  const fs::path folder = home_ / "AscKeys";
  writeKey("AAAAA11111", folder);
  writeKey("BBBBB22222", folder);
  write(folder / "notes.json", R"({"hello": 1})");
  const CredentialInputs inputs{"", "~/AscKeys/*.json", {}, {}};
  EXPECT_EQ(status(CredentialKind::ascKey, inputs),
            (CredentialStatus{State::configured, "2 keys in ~/AscKeys · 1 other JSON file", folder.string(), true}));

  // The first file in order is what the tools would use: not a key, so the folder is refused.
  write(folder / "0-first.json", "not json");
  EXPECT_EQ(status(CredentialKind::ascKey, inputs),
            (CredentialStatus{State::missing,
                              "0-first.json isn't an App Store Connect key, and Tidewell uses the first .json in "
                              "~/AscKeys — keep only keys there",
                              folder.string(), true}));
  EXPECT_EQ(status(CredentialKind::ascKey, {"", "~/AscKeys/0-first.json", {}, {}}),
            (CredentialStatus{State::missing, "~/AscKeys/0-first.json isn't an App Store Connect key",
                              (folder / "0-first.json").string(), true}));
  EXPECT_EQ(status(CredentialKind::ascKey, {"", "~/AscKeys/AAAAA11111.json", {}, {}}).state, State::configured);

  const fs::path empty = home_ / "Empty";
  EXPECT_EQ(status(CredentialKind::ascKey, {"", "~/Empty/*.json", {}, {}}),
            (CredentialStatus{State::missing, "No keys in ~/Empty yet — add a .p8 key", std::nullopt, true}));
  fs::create_directories(empty);
  EXPECT_EQ(status(CredentialKind::ascKey, {"", "~/Empty/*.json", {}, {}}).revealPath, empty.string());
}

}  // namespace
}  // namespace tw
