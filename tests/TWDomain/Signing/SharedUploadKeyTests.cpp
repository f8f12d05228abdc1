// The shared upload key: its record keeps no password, its operations mint, adopt and classify.
#include <gtest/gtest.h>

#include "TWDomain/Signing/SharedUploadKey.hpp"
#include "tests/support/SigningFakes.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

struct SharedKeyTest : ::testing::Test {
  testsupport::TempFolder folder{"tw-shared-key"};
  std::shared_ptr<testsupport::MemorySecretStore> secrets = std::make_shared<testsupport::MemorySecretStore>();
  TWPaths paths{folder / "data"};
  SharedUploadKeyStore store{paths, secrets};
  testsupport::FakeKeytoolRunner keytool;
  SharedUploadKey key{(folder / "keys/upload.jks").string(), "upload", "store-pass", "key-pass1", std::nullopt, true};
};

TEST_F(SharedKeyTest, SavedRecordHoldsNoPasswordAndIsPrivate) {
  store.save(key);
  const std::string text = readText(store.file());
  EXPECT_EQ(text.find("store-pass"), std::string::npos);
  EXPECT_EQ(text.find("Password"), std::string::npos);
  EXPECT_EQ(testsupport::permissionBits(store.file()), 0600u);
  EXPECT_EQ(testsupport::permissionBits(store.file().parent_path()), 0700u);
  const auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->storePassword, "store-pass");
  EXPECT_EQ(loaded->keyPassword, "key-pass1");
  ASSERT_TRUE(loaded->savedAt);
  EXPECT_TRUE(loaded->savedAt->ends_with("Z"));

  store.forget();
  EXPECT_FALSE(store.load());
  EXPECT_TRUE(secrets->items.empty());
}

TEST_F(SharedKeyTest, NoSecretServiceMeansNoSaveAndNoPasswordInTheClear) {
  store.save(key);
  const std::string before = readText(store.file());
  secrets->refuse = true;
  SharedUploadKey changed = key;
  changed.alias = "other";
  EXPECT_THROW(store.save(changed), SecretStoreError);
  EXPECT_EQ(readText(store.file()), before);
}

TEST_F(SharedKeyTest, ALockedKeyringIsNotANeverSetUpKeyAndBlocksASecondOne) {
  EXPECT_EQ(store.status().state, SharedUploadKeyStore::Status::State::none);
  store.save(key);
  const std::string before = readText(store.file());

  secrets->locked = true;
  const SharedUploadKeyStore::Status locked = store.status();
  EXPECT_EQ(locked.state, SharedUploadKeyStore::Status::State::keyringUnavailable);
  ASSERT_TRUE(locked.key);
  EXPECT_EQ(locked.key->keystorePath, key.keystorePath);
  EXPECT_TRUE(locked.key->storePassword.empty());
  EXPECT_FALSE(store.load());

  SharedUploadKey second = key;
  second.keystorePath = (folder / "keys/second.jks").string();
  EXPECT_THROW(store.requireReplaceable(), SecretStoreError);
  EXPECT_THROW(store.save(second), SecretStoreError);
  EXPECT_EQ(readText(store.file()), before);
  EXPECT_EQ(secrets->items.at("shared-upload-key.storePassword"), "store-pass");

  secrets->locked = false;
  EXPECT_EQ(store.status().state, SharedUploadKeyStore::Status::State::ready);
  EXPECT_NO_THROW(store.save(second));
}

TEST_F(SharedKeyTest, OlderFilesWithPasswordsStillLoadAndIncompleteOnesDoNot) {
  struct Case {
    std::string json;
    bool loads;
  };
  const Case cases[] = {
      {R"({"alias":"a","generated":false,"keystorePath":"/k.jks","storePassword":"sp1234","keyPassword":""})", true},
      {R"({"alias":"a","generated":false,"keystorePath":"/k.jks","storePassword":"","keyPassword":"x"})", false},
      {R"({"alias":"a","keystorePath":"/k.jks","storePassword":"sp1234","keyPassword":"x"})", false},
      {R"({"alias":"a","generated":"no","keystorePath":"/k.jks","storePassword":"sp1234","keyPassword":"x"})", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    writeText(store.file(), c.json);
    EXPECT_EQ(store.load().has_value(), c.loads) << c.json;
  }
}

TEST_F(SharedKeyTest, UsageResolvesRelativeAndLinkedStoreFiles) {
  const fs::path project = folder / "apps/one";
  EXPECT_EQ(SharedUploadKeyService::usage(project, key).kind, SharedUploadKeyService::Usage::Kind::none);
  writeText(project / "android/key.properties", "keyAlias=upload\n");
  EXPECT_EQ(SharedUploadKeyService::usage(project, key), (SharedUploadKeyService::Usage{SharedUploadKeyService::Usage::Kind::own, ""}));

  writeText(project / "android/upload.jks", "ks");
  writeText(project / "android/key.properties", "storeFile=../upload.jks\n");
  SharedUploadKey linked = key;
  fs::create_directories(folder / "keys");
  fs::create_symlink(project / "android/upload.jks", folder / "keys/link.jks");
  linked.keystorePath = (folder / "keys/link.jks").string();
  EXPECT_EQ(SharedUploadKeyService::usage(project, linked).kind, SharedUploadKeyService::Usage::Kind::shared);
  const auto own = SharedUploadKeyService::usage(project, key);
  EXPECT_EQ(own.kind, SharedUploadKeyService::Usage::Kind::own);
  EXPECT_EQ(own.keystorePath, (project / "android/app/../upload.jks").string());
}

TEST_F(SharedKeyTest, FormProblemsComeInOrder) {
  const std::vector<std::string> roots{(folder / "apps").string()};
  fs::create_directories(folder / "apps");
  struct Case {
    std::string path, alias, password, confirmation;
    std::optional<std::string> problem;
  };
  const std::string outside = (folder / "keys/new.jks").string();
  const Case cases[] = {
      {"  ", "", "", "", "Choose where to save the keystore."},
      {"keys/a.jks", "upload", "password1", "password1", "The keystore location must be a full path."},
      {(folder / "apps/k.jks").string(), "upload", "password1", "password1", std::nullopt},
      {outside, "up load", "password1", "password1", "The key alias must use plain letters, digits and symbols, with no spaces."},
      {outside, " upload ", "pass", "pass", "The password must be at least 6 characters"},
      {outside, "upload", "password1", "password2", "The two passwords don't match."},
      {outside, "upload", "password1", "password1", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto problem = SharedUploadKeyService::formProblem(c.path, c.alias, c.password, c.confirmation, roots);
    if (c.path == (folder / "apps/k.jks").string()) {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find("inside your apps folder"), std::string::npos);
    } else {
      EXPECT_EQ(problem, c.problem) << c.path << " " << c.alias;
    }
  }
}

TEST_F(SharedKeyTest, GenerateMintsAPrivateKeystoreAndAFailureLeavesNothing) {
  const std::string path = (folder / "keys/upload-keystore.jks").string();
  const SharedUploadKey minted =
      SharedUploadKeyService::generate(path, " upload ", "password1", "password1", std::string("   "), {}, keytool.runner());
  EXPECT_EQ(minted.alias, "upload");
  EXPECT_EQ(minted.storePassword, minted.keyPassword);
  EXPECT_TRUE(minted.generated);
  EXPECT_EQ(testsupport::permissionBits(path), 0600u);
  ASSERT_EQ(keytool.runs.size(), 1u);
  EXPECT_EQ(keytool.runs[0].back(), "CN=Upload key");

  keytool.failure = "nope";
  const std::string second = (folder / "keys/second.jks").string();
  EXPECT_THROW(SharedUploadKeyService::generate(second, "upload", "password1", "password1", {}, {}, keytool.runner()),
               SigningService::SigningGateError);
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(SharedKeyTest, AdoptChecksTheStorePasswordButGoesOnWithoutKeytool) {
  writeText(folder / "keys/old.jks", "ks");
  keytool.verifyAnswer = false;
  EXPECT_THROW(SharedUploadKeyService::adopt((folder / "keys/old.jks").string(), "upload", "password1", "", keytool.runner()),
               SigningService::SigningGateError);
  keytool.verifyAnswer = std::nullopt;
  const SharedUploadKey adopted =
      SharedUploadKeyService::adopt((folder / "keys/old.jks").string(), "upload", "password1", "", keytool.runner());
  EXPECT_EQ(adopted.keyPassword, "password1");
  EXPECT_FALSE(adopted.generated);
  EXPECT_THROW(SharedUploadKeyService::adopt((folder / "keys/none.jks").string(), "upload", "password1", {}, keytool.runner()),
               SigningService::SigningGateError);
}

}  // namespace
}  // namespace tw
