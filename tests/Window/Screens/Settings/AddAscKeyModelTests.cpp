// The add-key sheet's field rules and its save over a real keys folder in a temporary folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Window/Screens/Settings/AddAscKeyModel.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestCrypto.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(AddAscKeyFields, KeyIdIsNormalisedAndIssuerIdMustBeAUuid) {
  const std::pair<const char*, const char*> keyIds[] = {
      {"abcde-12345xyz", "ABCDE12345"},
      {"  ab cd ", "ABCD"},
      {"straße12345678", "STRASSE123"},  // the upper case of ß counts as two letters before the cut
      {"한글KEY1", "KEY1"},
  };
  for (const auto& [typed, kept] : keyIds) EXPECT_EQ(AddAscKey::normalizedKeyId(typed), kept) << typed;
  EXPECT_TRUE(AddAscKey::keyIdValid("ABCDE12345"));
  EXPECT_FALSE(AddAscKey::keyIdValid("ABCDE1234"));
  EXPECT_FALSE(AddAscKey::keyIdValid("abcde12345"));

  const std::pair<const char*, bool> issuers[] = {
      {"69a6de70-03db-47e3-e053-5b8c7c11a4d1", true},
      {" \t69A6DE70-03DB-47E3-E053-5B8C7C11A4D1  ", true},
      {"69a6de70-03db-47e3-e053-5b8c7c11a4d", false},  // one digit short
      {"69a6de70-03db-47e3-e053-5b8c7c11a4dg", false},
      {"69a6de7003db-47e3-e053-5b8c7c11a4d1x", false},
      {"69a6de70-03db-47e3-e053-5b8c7c11a4d1\n", false},  // line breaks are not trimmed
      {"", false},
  };
  for (const auto& [typed, valid] : issuers) EXPECT_EQ(AddAscKey::issuerIdValid(typed), valid) << typed;
  EXPECT_EQ(AddAscKey::trimmedIssuerId(" \tabc \t"), "abc");
}

class AddAscKeySaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-addkey-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* saved = std::getenv("HOME");
    savedHome_ = saved ? saved : "";
    ::setenv("HOME", dir_.c_str(), 1);
    deps_.keysFolder = [this]() -> std::optional<fs::path> { return folder_; };
    deps_.configuredGlob = [this] { return glob_; };
    deps_.saveCredentials = [this](const CredentialsPatch& patch) {
      patches_.push_back(patch);
      return true;
    };
  }
  void TearDown() override {
    ::setenv("HOME", savedHome_.c_str(), 1);
    fs::remove_all(dir_);
  }
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  static const std::string& pem() {
    static const std::string key = testsupport::generateP256().privatePEM;
    return key;
  }
  static constexpr const char* issuer = " 69a6de70-03db-47e3-e053-5b8c7c11a4d1 ";

  fs::path dir_;
  std::string savedHome_;
  std::optional<fs::path> folder_;
  std::optional<std::string> glob_;
  std::vector<CredentialsPatch> patches_;
  AddAscKey::Deps deps_;
};

TEST_F(AddAscKeySaveTest, TheFileIsReadOnlyWhenItIsASmallRegularFileThatHoldsAPrivateKey) {
  const std::string marker = "PRIVATE KEY";
  const fs::path under = write("under.p8", marker + std::string(AddAscKey::p8SizeLimit - 1 - marker.size(), 'a'));
  EXPECT_TRUE(AddAscKey::readP8(under).text.has_value());
  const fs::path at = write("at.p8", marker + std::string(AddAscKey::p8SizeLimit - marker.size(), 'a'));
  EXPECT_EQ(AddAscKey::readP8(at).error, "Can't read " + at.string() + ".");
  EXPECT_EQ(AddAscKey::readP8((dir_ / "gone.p8").string()).error, "Can't read " + (dir_ / "gone.p8").string() + ".");
  EXPECT_EQ(AddAscKey::readP8(dir_.string()).error, "Can't read " + dir_.string() + ".");
  const fs::path fifo = dir_ / "fifo.p8";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(AddAscKey::readP8(fifo).error, "Can't read " + fifo.string() + ".") << "a FIFO is refused, not waited on";
  EXPECT_EQ(AddAscKey::readP8(write("notes.p8", "just some notes")).error, "That file isn't a .p8 private key.");
  const auto repaired = AddAscKey::readP8(write("bad.p8", "PRIVATE KEY \xff"));
  EXPECT_EQ(repaired.text, "PRIVATE KEY \xEF\xBF\xBD");
}

TEST_F(AddAscKeySaveTest, SavesAPrivateKeyFileAndPointsTheConfigurationAtItsFolderOnlyWhenNeeded) {
  testsupport::LogCapture log;
  folder_ = dir_ / "keys";
  const fs::path p8 = write("AuthKey_ABCDE12345.p8", pem());
  auto outcome = AddAscKey::save("ABCDE12345", issuer, p8.string(), deps_);
  ASSERT_FALSE(outcome.error) << *outcome.error;
  EXPECT_EQ(outcome.writtenPath, (*folder_ / "ABCDE12345.json").string());
  struct stat info{};
  ASSERT_EQ(::stat(outcome.writtenPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a private key is readable by its owner only";
  const auto wrapper = P8Keystore::readWrapper(outcome.writtenPath);
  EXPECT_EQ(wrapper.issuerID, "69a6de70-03db-47e3-e053-5b8c7c11a4d1") << "saved without the spaces";
  ASSERT_EQ(patches_.size(), 1u) << "no glob configured: the folder becomes the glob";
  EXPECT_EQ(patches_[0].ascApiKeyJson, "~/keys/*.json");
  EXPECT_TRUE(outcome.pointedConfig);

  // A glob that already finds the new file leaves config.json alone; a single-file glob does not.
  glob_ = "~/keys/*.json";
  ASSERT_FALSE(AddAscKey::save("FGHIJ67890", issuer, p8.string(), deps_).error);
  EXPECT_EQ(patches_.size(), 1u);
  glob_ = outcome.writtenPath;
  ASSERT_FALSE(AddAscKey::save("KLMNO12345", issuer, p8.string(), deps_).error);
  EXPECT_EQ(patches_.size(), 2u);
  EXPECT_EQ(log.text().find("PRIVATE"), std::string::npos) << "nothing of the key reaches the log";
}

TEST_F(AddAscKeySaveTest, RefusalsWriteNothingAndNeverQuoteTheKey) {
  folder_ = dir_ / "keys";
  const std::string headerOnly = std::string(P8Keystore::beginLine) + "\n" + std::string(80, 'Q') + "\n";
  auto outcome = AddAscKey::save("ABCDE12345", issuer, write("a.p8", headerOnly).string(), deps_);
  EXPECT_EQ(outcome.error, "p8Pem is missing the END PRIVATE KEY footer");
  outcome = AddAscKey::save("ABCDE12345", issuer, write("b.p8", "my PRIVATE KEY " + std::string(80, 'Q')).string(), deps_);
  EXPECT_EQ(outcome.error, "p8Pem does not look like a PEM private key");
  EXPECT_FALSE(fs::exists(*folder_ / "ABCDE12345.json"));

  folder_.reset();
  outcome = AddAscKey::save("ABCDE12345", issuer, write("c.p8", pem()).string(), deps_);
  EXPECT_EQ(outcome.error, "Couldn't prepare a folder for the key.");
  EXPECT_TRUE(patches_.empty());
}

}  // namespace
}  // namespace tw
