// The Android signing sheet's model over a real container, a shared key store on an in-memory
// keyring and a recording backend: what it opens with, when Apply is allowed, and what a run,
// a conflict and a retry leave behind.
#include <gtest/gtest.h>

#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModel.hpp"
#include "tests/Window/Screens/Signing/SigningFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using Kind = SigningService::SigningGateError::Kind;

class SigningAndroidSkillModelTest : public SigningFixture {
 protected:
  std::unique_ptr<SigningAndroidSkillModel> make() {
    auto model = std::make_unique<SigningAndroidSkillModel>(androidDeps(), app_);
    EXPECT_TRUE(model->hydrated());
    return model;
  }

  void fillOwn(SigningAndroidSkillModel& model, const std::string& path, const std::string& password = "secret") {
    model.setKeySource(SigningAndroidSkillModel::KeySource::own);
    model.setKeystorePath(path);
    model.setStorePassword(password);
    model.setConfirmPassword(password);
  }
};

TEST_F(SigningAndroidSkillModelTest, OpensWithTheProjectsOwnKeystoreOrTheProposedOne) {
  // No key.properties, no default folder: shared key, nothing proposed.
  auto fresh = make();
  EXPECT_EQ(fresh->keySource(), SigningAndroidSkillModel::KeySource::shared);
  EXPECT_EQ(fresh->keystorePath(), "");
  EXPECT_EQ(fresh->alias(), "upload");

  services_->prefsStore->update([](TWPrefs& prefs) { prefs.defaultKeystoreDir = "~/Keystores/"; });
  EXPECT_EQ(make()->keystorePath(), "~/Keystores/demo.jks");

  // A key.properties pointing elsewhere wins over the proposal, alias included.
  writeFile(project_ / "android" / "key.properties",
            "storePassword=x\nkeyPassword=x\nkeyAlias=release\nstoreFile=../../keys/demo.jks\n");
  auto own = make();
  EXPECT_EQ(own->keySource(), SigningAndroidSkillModel::KeySource::own);
  EXPECT_EQ(own->keystorePath(), (project_ / "android" / "app" / "../../keys/demo.jks").string());
  EXPECT_EQ(own->alias(), "release");
  EXPECT_EQ(own->usage().kind, SharedUploadKeyService::Usage::Kind::own);

  // Without storeFile: own, and the empty path takes the proposal.
  writeFile(project_ / "android" / "key.properties", "keyAlias=mine\n");
  auto noStoreFile = make();
  EXPECT_EQ(noStoreFile->keySource(), SigningAndroidSkillModel::KeySource::own);
  EXPECT_EQ(noStoreFile->keystorePath(), "~/Keystores/demo.jks");
  EXPECT_EQ(noStoreFile->alias(), "mine");
}

TEST_F(SigningAndroidSkillModelTest, ApplyNeedsAUsableKeystoreAndPasswords) {
  auto model = make();
  EXPECT_FALSE(model->canApply());  // shared, and no shared key

  const fs::path existing = home_ / "Keystores" / "demo.jks";
  writeFile(existing, "keystore");
  model->setKeySource(SigningAndroidSkillModel::KeySource::own);
  model->setKeystorePath("~/Keystores/demo.jks");
  model->setStorePassword("12345");
  EXPECT_FALSE(model->canApply());  // five characters never do
  model->setStorePassword("123456");
  EXPECT_EQ(model->keystoreFileExists(), true);
  EXPECT_TRUE(model->canApply());  // an existing keystore asks no confirmation

  model->setKeystorePath("~/Keystores/new.jks");
  EXPECT_EQ(model->keystoreFileExists(), false);
  EXPECT_FALSE(model->canApply());
  model->setConfirmPassword("123457");
  EXPECT_TRUE(model->passwordMismatch());
  EXPECT_FALSE(model->canApply());
  model->setConfirmPassword("123456");
  EXPECT_TRUE(model->canApply());
  model->setSameKeyPassword(false);
  EXPECT_FALSE(model->canApply());  // the key password is now its own, and empty
  model->setKeyPassword("abcdef");
  EXPECT_TRUE(model->canApply());
  EXPECT_EQ(model->request().keyPassword, "abcdef");
  EXPECT_EQ(model->request().keystorePath, (home_ / "Keystores" / "new.jks").string());  // checked path is sent

  // A new keystore inside the apps folder or an app's repository is refused; an existing one is not.
  for (const fs::path& inside : {apps_ / "keys" / "new.jks", project_ / "upload.jks"}) {
    model->setKeystorePath(" " + inside.string() + "\t");
    ASSERT_TRUE(model->keystorePathProblem()) << inside;
    EXPECT_NE(model->keystorePathProblem()->find("That location is inside your apps folder ("), std::string::npos);
    EXPECT_FALSE(model->canApply());
  }
  writeFile(apps_ / "keys" / "old.jks", "keystore");
  model->setKeystorePath((apps_ / "keys" / "old.jks").string());
  EXPECT_FALSE(model->keystorePathProblem());
  EXPECT_TRUE(model->canApply());
}

TEST_F(SigningAndroidSkillModelTest, TheSharedKeyIsUsableOnlyWhileItsFileAndTheKeyringAreThere) {
  const fs::path keystore = home_ / "Keystores" / "upload-keystore.jks";
  saveSharedKey(keystore);
  auto model = make();
  ASSERT_TRUE(model->sharedKey());
  EXPECT_FALSE(model->canApply());  // the file is not there yet
  writeFile(keystore, "keystore");
  bool reloaded = false;
  model->reloadSharedKey([&] { reloaded = true; });
  EXPECT_TRUE(reloaded);
  EXPECT_TRUE(model->canApply());
  model->setKeystorePath("/elsewhere.jks");  // own fields do not matter for the shared key
  const auto request = model->request();
  EXPECT_EQ(request.keystorePath, keystore.string());
  EXPECT_EQ(request.storePassword, "shared-secret");
  EXPECT_EQ(request.alias, "upload");

  secrets_->locked = true;
  model->reloadSharedKey();
  EXPECT_FALSE(model->sharedKey());
  ASSERT_TRUE(model->keyringProblem());
  EXPECT_NE(model->keyringProblem()->find("The keyring is unavailable"), std::string::npos);
  EXPECT_FALSE(model->canApply());
}

TEST_F(SigningAndroidSkillModelTest, AConflictIsShownInPlaceOfTheErrorAndARetryRunsOnlyWhatFailed) {
  keyPropsFailure_ = SigningService::SigningGateError(Kind::conflict, "key.properties already exists with different alias/storeFile.",
                                                      "Pass force=true to replace it.", "/p/android/key.properties");
  writeFile(home_ / "k.jks", "keystore");
  auto model = make();
  fillOwn(*model, "~/k.jks");
  model->apply();
  EXPECT_FALSE(model->applying());
  EXPECT_EQ(model->keyPropsStep(), SkillStepStatus::err);
  EXPECT_EQ(model->scaffoldStep(), SkillStepStatus::ok);
  EXPECT_EQ(model->keyPropsConflict(), "key.properties already exists with different alias/storeFile.");
  EXPECT_FALSE(model->keyPropsError());
  ASSERT_TRUE(model->summary());
  EXPECT_EQ(model->summary()->text,
            "1 of 2 steps succeeded — key.properties: key.properties already exists with different alias/storeFile.");
  EXPECT_EQ(model->summary()->tone, SkillRunSummary::Tone::warn);
  EXPECT_EQ(scaffoldCalls_, 1);
  EXPECT_TRUE(model->canRetry());

  // Replacing: the retry runs key.properties only, with force.
  model->setForceKeyProps(true);
  keyPropsFailure_.reset();
  model->apply();
  EXPECT_EQ(scaffoldCalls_, 1);
  ASSERT_EQ(keyPropsRequests_.size(), 2u);
  EXPECT_TRUE(keyPropsRequests_.back().force);
  EXPECT_EQ(model->keyPropsStep(), SkillStepStatus::ok);
  EXPECT_FALSE(model->keyPropsConflict());
  EXPECT_EQ(model->summary()->text, "2 of 2 steps succeeded");
  EXPECT_TRUE(model->keyPropsResult());
  EXPECT_EQ(rescans_, 2);
}

TEST_F(SigningAndroidSkillModelTest, EditsResetThePillsAndOnlyKeyEditsDropTheConflict) {
  keyPropsFailure_ = SigningService::SigningGateError(Kind::conflict, "differs", std::nullopt, "/p/k");
  writeFile(home_ / "k.jks", "keystore");
  auto model = make();
  fillOwn(*model, "~/k.jks");
  model->apply();
  model->setForceKeyProps(true);
  model->setStorePassword("secret2");
  EXPECT_EQ(model->keyPropsStep(), SkillStepStatus::idle);
  EXPECT_FALSE(model->summary());
  EXPECT_TRUE(model->keyPropsConflict());
  EXPECT_TRUE(model->forceKeyProps());
  model->setAlias("other");
  EXPECT_FALSE(model->keyPropsConflict());
  EXPECT_FALSE(model->forceKeyProps());
}

TEST_F(SigningAndroidSkillModelTest, AProjectWithoutAndroidSkipsTheScaffold) {
  keyPropsFailure_ = SigningService::SigningGateError(Kind::notFound, "'demo' has no android/ folder");
  writeFile(home_ / "k.jks", "keystore");
  auto model = make();
  fillOwn(*model, "~/k.jks");
  model->apply();
  EXPECT_EQ(model->scaffoldStep(), SkillStepStatus::skip);
  EXPECT_FALSE(model->scaffoldError());
  EXPECT_EQ(scaffoldCalls_, 0);
  EXPECT_EQ(model->summary()->text, "0 of 1 step succeeded — key.properties: 'demo' has no android/ folder");
  EXPECT_EQ(model->summary()->tone, SkillRunSummary::Tone::err);
}

TEST_F(SigningAndroidSkillModelTest, TheLiveServiceWritesKeyPropertiesAndTheFastlaneFiles) {
  addPlayKey();
  testsupport::FakeKeytoolRunner keytool;
  SigningAndroidSkillModel::Deps deps = androidDeps();
  deps.backend.writeKeyProperties = [&](const std::string& appId, const fs::path& root,
                                        const SigningService::KeyPropertiesRequest& request,
                                        const std::optional<std::string>&) {
    return SigningService::writeKeyProperties(appId, root, request, keytool.runner());
  };
  deps.backend.scaffold = SigningAndroidSkillBackend::live().scaffold;
  SigningAndroidSkillModel model(deps, app_);
  fillOwn(model, "~/Keystores/demo.jks", "secret-1");
  model.apply();
  EXPECT_EQ(model.summary()->text, "2 of 2 steps succeeded") << model.summary()->text;
  ASSERT_TRUE(model.keyPropsResult());
  EXPECT_TRUE(model.keyPropsResult()->keystoreGenerated);
  EXPECT_TRUE(fs::exists(project_ / "android" / "key.properties"));
  ASSERT_TRUE(model.scaffoldResult());
  EXPECT_TRUE(fs::exists(project_ / "android" / "fastlane" / "Fastfile"));
}

}  // namespace
}  // namespace tw::testing
