// The shared upload key sheet's form: the proposed location, the mode switches, what submitting
// needs, and what creating, adopting and a locked keyring leave behind.
#include <gtest/gtest.h>

#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeyForm.hpp"
#include "tests/Window/Screens/Signing/SigningFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using Mode = SharedUploadKeyForm::Mode;

class SharedUploadKeyFormTest : public SigningFixture {
 protected:
  std::unique_ptr<SharedUploadKeyForm> make(Mode mode) {
    SharedUploadKeyForm::Deps deps;
    deps.services = services_;
    deps.offGui = inlineOffGui();
    deps.keytool = [this](std::optional<std::string>) { return keytool_.runner(); };
    auto form = std::make_unique<SharedUploadKeyForm>(deps, mode);
    form->hydrate();
    return form;
  }

  testsupport::FakeKeytoolRunner keytool_;
};

TEST_F(SharedUploadKeyFormTest, ProposesTheUsualLocationAndAdoptsAKeystoreAlreadyThere) {
  auto form = make(Mode::create);
  EXPECT_EQ(form->keystorePath(), (home_ / "Keystores" / "upload-keystore.jks").string());
  EXPECT_EQ(form->mode(), Mode::create);
  EXPECT_EQ(form->alias(), "upload");

  form->setMode(Mode::adopt);
  EXPECT_EQ(form->keystorePath(), "");
  form->setMode(Mode::create);
  EXPECT_EQ(form->keystorePath(), (home_ / "Keystores" / "upload-keystore.jks").string());

  services_->prefsStore->update([&](TWPrefs& prefs) { prefs.defaultKeystoreDir = (home_ / "signing").string(); });
  writeFile(home_ / "signing" / "upload-keystore.jks", "keystore");
  auto found = make(Mode::create);
  EXPECT_EQ(found->mode(), Mode::adopt);
  EXPECT_EQ(found->keystorePath(), "");
}

TEST_F(SharedUploadKeyFormTest, SubmittingNeedsAValidFormAndTheSavedPasswordBox) {
  auto create = make(Mode::create);
  EXPECT_FALSE(create->showsProblem());  // hidden until a password is typed
  create->setPassword("12345");
  ASSERT_TRUE(create->showsProblem());
  EXPECT_EQ(*create->createProblem(), "The password must be at least 6 characters");
  create->setPassword("123456");
  create->setConfirm("123456");
  EXPECT_FALSE(create->createProblem());
  EXPECT_FALSE(create->canSubmit());
  create->setSavedPassword(true);
  EXPECT_TRUE(create->canSubmit());
  create->setKeystorePath((apps_ / "upload.jks").string());  // inside the apps folder
  EXPECT_NE(create->createProblem().value_or("").find("inside your apps folder"), std::string::npos);
  EXPECT_FALSE(create->canSubmit());

  auto adopt = make(Mode::adopt);
  writeFile(home_ / "old.jks", "keystore");
  adopt->setKeystorePath("~/old.jks");
  adopt->setPassword("12345");
  EXPECT_FALSE(adopt->canSubmit());
  adopt->setPassword("123456");
  EXPECT_TRUE(adopt->canSubmit());
  adopt->setAlias(" \t");
  EXPECT_FALSE(adopt->canSubmit());
}

TEST_F(SharedUploadKeyFormTest, CreatingSavesTheKeyAndRemembersItsFolder) {
  auto form = make(Mode::create);
  form->setPassword("secret-1");
  form->setConfirm("secret-1");
  form->setSavedPassword(true);
  std::optional<SharedUploadKey> saved;
  form->submit([&](const SharedUploadKey& key) { saved = key; });
  ASSERT_TRUE(saved) << form->error().value_or("");
  EXPECT_TRUE(saved->generated);
  EXPECT_EQ(keytool_.runs.size(), 1u);
  const auto stored = services_->sharedUploadKeyStore->load();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->storePassword, "secret-1");
  EXPECT_EQ(services_->prefsStore->load().defaultKeystoreDir, (home_ / "Keystores").string());
  EXPECT_FALSE(form->working());
}

TEST_F(SharedUploadKeyFormTest, AWrongPasswordOrALockedKeyringIsShownAndNothingIsSaved) {
  writeFile(home_ / "old.jks", "keystore");
  keytool_.verifyAnswer = false;
  auto form = make(Mode::adopt);
  form->setKeystorePath("~/old.jks");
  form->setPassword("wrong-1");
  bool saved = false;
  form->submit([&](const SharedUploadKey&) { saved = true; });
  EXPECT_FALSE(saved);
  EXPECT_EQ(form->error(), "That password does not open ~/old.jks, or the keystore has no alias 'upload'. Enter the "
                           "password you chose when the keystore was created, and its alias.");
  EXPECT_FALSE(services_->sharedUploadKeyStore->load());

  // A record whose passwords the keyring can't give is never replaced by a new key.
  saveSharedKey(home_ / "old.jks");
  secrets_->locked = true;
  auto create = make(Mode::create);
  create->setPassword("secret-1");
  create->setConfirm("secret-1");
  create->setSavedPassword(true);
  create->submit([&](const SharedUploadKey&) { saved = true; });
  EXPECT_FALSE(saved);
  EXPECT_NE(create->error().value_or("").find("The keyring is unavailable"), std::string::npos);
  EXPECT_TRUE(keytool_.runs.empty());
  EXPECT_FALSE(fs::exists(home_ / "Keystores" / "upload-keystore.jks"));
}

}  // namespace
}  // namespace tw::testing
