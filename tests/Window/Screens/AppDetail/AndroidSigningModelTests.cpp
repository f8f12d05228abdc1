// The Android signing sheet's model over the real signing service and preferences store, with
// keytool faked: what blocks a submission, the remembered identity and folder, and how the
// service's refusals come back.
#include <gtest/gtest.h>

#include "TWDomain/TWPrefsStore.hpp"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Tidewell/Window/Screens/AppDetail/AndroidSigningModal.hpp"
#include "Tidewell/Window/Screens/AppDetail/AndroidSigningModel.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

class AndroidSigningModelTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    apps_ = home_ / "apps";
    writeFile(apps_ / "my_app" / "pubspec.yaml", "name: my_app\nversion: 1.0.0+1\n");
    writeFile(apps_ / "my_app" / "android" / "app" / "build.gradle.kts",
              "android {\n    namespace = \"com.shop.my_app\"\n    buildTypes {\n        release {\n        }\n    }\n}\n");
    writeFile(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + apps_.string() + "\"}]}");
    open();
    ASSERT_TRUE(pumpUntil([&] { return services_->config().has_value(); }));
    app_.id = "my_app";
    app_.name = "my_app";
    app_.path = (apps_ / "my_app").string();
  }

  std::unique_ptr<AndroidSigningModel> make() {
    AndroidSigningModel::Deps deps{services_, [](std::function<std::function<void()>()> work) { work()(); }};
    deps.keytool = [this](std::optional<std::string>) {
      SigningService::KeytoolRunner runner;
      runner.available = [] { return true; };
      runner.run = [this](const std::vector<std::string>&, const std::map<std::string, std::string>&) { ++keytoolRuns_; };
      runner.verify = [](const fs::path&, const std::string&, const std::string&) { return std::optional<bool>(true); };
      return runner;
    };
    return std::make_unique<AndroidSigningModel>(deps, app_);
  }

  void fillValid(AndroidSigningModel& model) {
    model.cn = "Ada Lovelace";
    model.o = "Analytical";
    model.c = " kr ";
    model.storePassword = "secret-42";
  }

  fs::path apps_;
  AppSummary app_;
  int keytoolRuns_ = 0;
};

TEST_F(AndroidSigningModelTest, StartsFromTheAppsNameAndTheRememberedFolderAndIdentity) {
  auto fresh = make();
  EXPECT_EQ(fresh->alias, "my-app");
  EXPECT_EQ(fresh->keystoreFilename(), "my_app-release.jks");
  EXPECT_TRUE(fresh->prefsLoaded());
  EXPECT_NE(fresh->keystoreDirProblem()->find("No default keystore directory"), std::string::npos);

  services_->prefsStore->update([&](TWPrefs& prefs) {
    prefs.defaultKeystoreDir = (home_ / "Keystores").string();
    prefs.defaultDname = TWPrefs::Dname{"Ada", "Analytical", std::nullopt, "London", std::nullopt, "GB"};
  });
  auto remembered = make();
  EXPECT_EQ(remembered->keystoreDir(), (home_ / "Keystores").string());
  EXPECT_FALSE(remembered->keystoreDirProblem());
  EXPECT_EQ(remembered->cn, "Ada");
  EXPECT_EQ(remembered->l, "London");
  EXPECT_EQ(remembered->c, "GB");

  // A folder inside the apps folder is refused and nothing is saved.
  remembered->useKeystoreDir((apps_ / "keys").string());
  ASSERT_TRUE(remembered->errorDetail());
  EXPECT_NE(remembered->errorDetail()->find("inside your apps folder"), std::string::npos);
  EXPECT_EQ(services_->prefsStore->load().defaultKeystoreDir, (home_ / "Keystores").string());
  remembered->useKeystoreDir((home_ / "Elsewhere").string());
  EXPECT_FALSE(remembered->errorDetail());
  EXPECT_EQ(services_->prefsStore->load().defaultKeystoreDir, (home_ / "Elsewhere").string());
}

TEST_F(AndroidSigningModelTest, WhatBlocksASubmission) {
  services_->prefsStore->update([&](TWPrefs& prefs) { prefs.defaultKeystoreDir = (home_ / "Keystores").string(); });
  auto model = make();
  fillValid(*model);
  EXPECT_TRUE(model->canSubmit());
  EXPECT_EQ(model->request().dname.c, "KR");

  struct Case {
    const char* what;
    std::function<void(AndroidSigningModel&)> change;
  };
  const std::vector<Case> blockers = {
      {"one-letter country", [](AndroidSigningModel& m) { m.c = "k"; }},
      {"three-letter country", [](AndroidSigningModel& m) { m.c = "kor"; }},
      {"blank name", [](AndroidSigningModel& m) { m.cn = "  \t"; }},
      {"blank organisation", [](AndroidSigningModel& m) { m.o = " "; }},
      {"empty store password", [](AndroidSigningModel& m) { m.storePassword.clear(); }},
      {"short store password", [](AndroidSigningModel& m) { m.storePassword = "12345"; }},
      {"different key password", [](AndroidSigningModel& m) {
         m.samePassword = false;
         m.keyPassword = "another-42";
       }},
  };
  for (const Case& c : blockers) {
    auto probe = make();
    fillValid(*probe);
    c.change(*probe);
    EXPECT_FALSE(probe->canSubmit()) << c.what;
  }
  model->storePassword.clear();
  EXPECT_FALSE(model->storePasswordProblem());  // nothing to say about an empty field
  model->storePassword = "12345";
  ASSERT_TRUE(model->storePasswordProblem());
  EXPECT_EQ(model->storePasswordProblem()->rfind("store password", 0), 0u);
  model->storePassword = "secret-42";
  model->samePassword = false;
  model->keyPassword = "another-42";
  EXPECT_EQ(model->keyPasswordProblem(), "PKCS12 keystores use the keystore password for the key — keep them the same");
  model->samePassword = true;
  EXPECT_FALSE(model->keyPasswordProblem());

  model->ou = "  ";
  EXPECT_EQ(model->request().dname.ou, "  ");  // sent as typed
  model->ou.clear();
  model->alias.clear();
  model->setKeystoreFilename("");
  EXPECT_FALSE(model->request().dname.ou);
  EXPECT_FALSE(model->request().alias);
  EXPECT_FALSE(model->request().keystoreFilename);
}

TEST_F(AndroidSigningModelTest, RefusalsComeBackAsConflictOrMessage) {
  services_->prefsStore->update([&](TWPrefs& prefs) { prefs.defaultKeystoreDir = (home_ / "Keystores").string(); });
  writeFile(home_ / "Keystores" / "my_app-release.jks", "existing");
  auto model = make();
  fillValid(*model);
  int done = 0;
  model->submit([&](const SigningService::SigningSetupResponse&) { ++done; });
  EXPECT_FALSE(model->submitting());
  ASSERT_TRUE(model->conflict()) << model->errorDetail().value_or("");
  EXPECT_EQ(model->conflict()->keystorePath, (home_ / "Keystores" / "my_app-release.jks").string());
  EXPECT_FALSE(model->errorDetail());
  EXPECT_FALSE(model->canSubmit());
  model->allowOverwrite = true;
  EXPECT_TRUE(model->canSubmit());
  model->setKeystoreFilename("my_app-release.jks");  // the same name: nothing changes
  EXPECT_TRUE(model->conflict());
  model->setKeystoreFilename("other.jks");
  EXPECT_FALSE(model->conflict());
  EXPECT_FALSE(model->allowOverwrite);

  model->validityDays = 0;
  model->submit([&](const SigningService::SigningSetupResponse&) { ++done; });
  EXPECT_EQ(model->errorDetail(), "validityDays must be 1-36500");
  EXPECT_EQ(done, 0);
  EXPECT_EQ(keytoolRuns_, 0);
  EXPECT_EQ(model->cn, "Ada Lovelace");  // typed values stay
}

TEST_F(AndroidSigningModelTest, SheetBindsTheFieldsAndShowsTheConflict) {
  services_->prefsStore->update([&](TWPrefs& prefs) { prefs.defaultKeystoreDir = (home_ / "Keystores").string(); });
  writeFile(home_ / "Keystores" / "my_app-release.jks", "existing");
  std::shared_ptr<AndroidSigningModel> model = make();
  int closes = 0;
  AndroidSigningModal sheet(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), notices_.get()},
                            model, [&] { ++closes; });
  sheet.show();
  auto* generate = sheet.findChild<QPushButton*>("android-keystore-generate");
  EXPECT_FALSE(generate->isEnabled());
  QTest::keyClicks(sheet.findChild<QLineEdit*>("android-keystore-cn"), "Ada");
  QTest::keyClicks(sheet.findChild<QLineEdit*>("android-keystore-organization"), "Analytical <b>Engines</b>");
  QTest::keyClicks(sheet.findChild<QLineEdit*>("android-keystore-country"), "kor");
  EXPECT_EQ(sheet.findChild<QLineEdit*>("android-keystore-country")->text(), "KO");
  EXPECT_EQ(model->c, "KO");
  QTest::keyClicks(sheet.findChild<QLineEdit*>("android-keystore-store-password"), "12345");
  EXPECT_TRUE(sheet.findChild<QLabel*>("android-keystore-password-problem")->isVisible());
  QTest::keyClicks(sheet.findChild<QLineEdit*>("android-keystore-store-password"), "6");
  EXPECT_FALSE(sheet.findChild<QLabel*>("android-keystore-password-problem")->isVisible());
  EXPECT_FALSE(sheet.findChild<QLineEdit*>("android-keystore-key-password")->isEnabled());
  ASSERT_TRUE(generate->isEnabled());
  QTest::mouseClick(generate, Qt::LeftButton);
  ASSERT_TRUE(sheet.findChild<QWidget*>("android-keystore-conflict")->isVisible());
  EXPECT_FALSE(generate->isEnabled());
  QTest::mouseClick(sheet.findChild<QCheckBox*>("android-keystore-allow-overwrite"), Qt::LeftButton);
  EXPECT_TRUE(model->allowOverwrite);
  EXPECT_TRUE(generate->isEnabled());
  saveScreenshot(&sheet, "detail-android-signing-conflict");
  QTest::mouseClick(sheet.findChild<QPushButton*>("sheet-cancel"), Qt::LeftButton);
  EXPECT_EQ(closes, 1);

  EXPECT_EQ(AndroidSigningModal::conflictTexts("/p/android/key.properties").first,
            "android/key.properties already exists with a different keystore or password.");
  EXPECT_EQ(AndroidSigningModal::conflictTexts("/keys/a.jks").first,
            "A keystore named a.jks already exists in /keys. Change the filename to keep it, or tick “replace it”.");
  SigningService::SigningSetupResponse response;
  response.keystorePath = "/keys/a.jks";
  response.keystoreBackupPath = "/keys/a.jks.bak-1";
  EXPECT_EQ(AndroidSigningModal::successDetail(response), "keystore at /keys/a.jks · previous keystore kept at /keys/a.jks.bak-1");
}

}  // namespace
}  // namespace tw::testing
