// The two iOS signing sheets and the shared upload key card drawn over their models: what each
// state shows and what the controls change. Saves signing-ios-*, signing-appfile-* and
// signing-card-* screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <condition_variable>
#include <mutex>

#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Signing/IosSigningModal.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeyCard.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeySheet.hpp"
#include "Tidewell/Window/Screens/Signing/SigningIosSkillModal.hpp"
#include "tests/Window/Screens/Signing/SigningFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

template <class Widget>
Widget* child(QWidget* root, const char* name) {
  return root->findChild<Widget*>(QString::fromLatin1(name));
}

bool shown(QWidget* root, const char* name) {
  QCoreApplication::processEvents();  // a row added to a shown sheet is shown on the next turn
  auto* widget = child<QWidget>(root, name);
  return widget && widget->isVisibleTo(root);
}

class SigningIosSheetsTest : public SigningFixture {
 protected:
  void SetUp() override {
    SigningFixture::SetUp();
    writeFile(project_ / "ios" / "Runner.xcodeproj" / "project.pbxproj",
              "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.shop.demo;\n"
              "  DEVELOPMENT_TEAM = ABCDE12345;\n};\n");
  }
  WindowContext context() { return WindowContext{services_, navigation_, toasts_, bridge_.get()}; }
};

TEST_F(SigningIosSheetsTest, TheSkillSheetNormalisesTeamIdsAndShowsARunsOutcome) {
  SigningIosSkillModel::Deps deps = SigningIosSkillModal::liveDeps(context(), window_.get());
  deps.rescan = [] {};
  deps.background = [](std::function<void()>) {};
  deps.backend.scaffold = [](const std::string&, const fs::path&, bool) {
    return IosScaffoldResponse{{{"ios/fastlane/Fastfile", ScaffoldFileStatus::written, std::nullopt}}, 5, true, std::nullopt};
  };
  auto model = std::make_shared<SigningIosSkillModel>(deps, app_);
  SigningIosSkillModal sheet(model, [] {}, window_.get());
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return model->statusLoaded(); }));
  EXPECT_TRUE(shown(&sheet, "wire-ios-no-key"));
  EXPECT_FALSE(child<QCheckBox>(&sheet, "wire-ios-register-bundle-now")->isEnabled());
  EXPECT_EQ(child<QCheckBox>(&sheet, "wire-ios-register-bundle-now")->text().toStdString(),
            "Also register com.shop.demo with App Store Connect (needs an ASC key)");
  snap(&sheet, "signing-ios-empty");

  auto* team = child<QLineEdit>(&sheet, "wire-ios-team-id");
  team->selectAll();
  QTest::keyClicks(team, "abc");
  EXPECT_EQ(model->teamId(), "ABC");
  EXPECT_TRUE(shown(&sheet, "wire-ios-team-id-hint"));
  team->clear();
  QTest::keyClicks(team, "abcde-12345x");
  EXPECT_EQ(model->teamId(), "ABCDE12345");
  EXPECT_FALSE(shown(&sheet, "wire-ios-team-id-hint"));
  QTest::keyClicks(child<QLineEdit>(&sheet, "wire-ios-apple-id"), "dev@example");
  EXPECT_TRUE(shown(&sheet, "wire-ios-apple-id-hint"));
  QTest::keyClicks(child<QLineEdit>(&sheet, "wire-ios-apple-id"), ".com");
  EXPECT_FALSE(shown(&sheet, "wire-ios-apple-id-hint"));

  child<QPushButton>(&sheet, "wire-ios-toggle-paste-key")->click();
  auto* keyId = child<QLineEdit>(&sheet, "wire-ios-key-id");
  QTest::keyClicks(keyId, "abc-123 45xyz");
  EXPECT_EQ(model->pasteKeyId(), "ABC12345XY");
  EXPECT_FALSE(child<QPushButton>(&sheet, "wire-ios-save-pasted-key")->isEnabled());
  snap(&sheet, "signing-ios-paste-key");
  child<QPushButton>(&sheet, "wire-ios-paste-cancel")->click();
  EXPECT_FALSE(shown(&sheet, "wire-ios-paste-form"));
  EXPECT_EQ(model->pasteKeyId(), "ABC12345XY");

  // A real run over an empty ios/ folder: the Appfile is written, registration skipped.
  auto* apply = child<QPushButton>(&sheet, "wire-ios-apply");
  ASSERT_TRUE(apply->isEnabled());
  apply->click();
  EXPECT_FALSE(child<QPushButton>(&sheet, "sheet-done")->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return !model->applying(); }));
  EXPECT_EQ(model->appfileStep(), SkillStepStatus::ok) << model->writeError().value_or("");
  EXPECT_EQ(child<StatusBadge>(&sheet, "wire-ios-step-bundle-id")->text().toStdString(), "bundle-id (no ASC key)");
  EXPECT_TRUE(fs::exists(project_ / "ios" / "fastlane" / "Appfile"));
  EXPECT_EQ(apply->text().toStdString(), "Apply");
  snap(&sheet, "signing-ios-done");

  // Different values over the written Appfile: refused until "overwrite it" is ticked.
  model->setAppleId("other@example.com");
  apply->click();
  ASSERT_TRUE(pumpUntil([&] { return !model->applying(); }));
  EXPECT_TRUE(shown(&sheet, "wire-ios-appfile-conflict"));
  EXPECT_EQ(apply->text().toStdString(), "Retry failed steps");
  snap(&sheet, "signing-ios-conflict");
  child<QCheckBox>(&sheet, "wire-ios-allow-overwrite")->click();
  apply->click();
  ASSERT_TRUE(pumpUntil([&] { return !model->applying(); }));
  EXPECT_NE(readFile(project_ / "ios" / "fastlane" / "Appfile").find("other@example.com"), std::string::npos);
}

TEST_F(SigningIosSheetsTest, TheSkillSheetCannotBeClosedWhileItWritesTheAppfile) {
  std::mutex mutex;
  std::condition_variable wake;
  bool release = false;
  SigningIosSkillModel::Deps deps = SigningIosSkillModal::liveDeps(context(), window_.get());
  deps.rescan = [] {};
  deps.backend.writeAppfile = [&](const std::string&, const fs::path& root, const SigningService::IosSigningConfigRequest& request) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return release; });
    return SigningService::IosSigningConfigResponse{(root / "ios/fastlane/Appfile").string(), true, request.bundleId,
                                                    request.teamId, false};
  };
  deps.backend.scaffold = [](const std::string&, const fs::path&, bool) { return IosScaffoldResponse{}; };
  auto model = std::make_shared<SigningIosSkillModel>(deps, app_);
  int closed = 0;
  SigningIosSkillModal sheet(model, [&] { ++closed; }, window_.get());
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return model->statusLoaded(); }));
  model->setAppleId("dev@example.com");
  child<QPushButton>(&sheet, "wire-ios-apply")->click();
  EXPECT_EQ(child<QPushButton>(&sheet, "wire-ios-apply")->text().toStdString(), "Writing Appfile…");
  EXPECT_FALSE(child<QPushButton>(&sheet, "wire-ios-apply")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(&sheet, "sheet-done")->isEnabled());
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_TRUE(sheet.isVisible());
  snap(&sheet, "signing-ios-running");
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  wake.notify_all();
  ASSERT_TRUE(pumpUntil([&] { return !model->applying(); }));
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_EQ(closed, 1);
}

TEST_F(SigningIosSheetsTest, TheAppfileSheetFollowsTheSameTeamSwitchAndWrites) {
  writeFile(project_ / "ios" / "fastlane" / "Appfile",
            "app_identifier(\"com.shop.demo\")\napple_id(\"old@example.com\")\nteam_id(\"ABCDE12345\")\n");
  auto model = std::make_shared<IosSigningModel>(IosSigningModal::liveDeps(context(), window_.get()), app_);
  int closed = 0;
  IosSigningModal sheet(context(), model, [&] { ++closed; }, window_.get());
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return model->status().has_value(); }));
  EXPECT_TRUE(shown(&sheet, "ios-signing-no-key"));
  EXPECT_EQ(child<QLineEdit>(&sheet, "ios-signing-team-id")->text().toStdString(), "ABCDE12345");
  auto* itc = child<QLineEdit>(&sheet, "ios-signing-itc-team-id");
  EXPECT_EQ(itc->text().toStdString(), "ABCDE12345");
  EXPECT_FALSE(itc->isEnabled());
  child<QCheckBox>(&sheet, "ios-signing-same-itc")->click();
  EXPECT_TRUE(itc->isEnabled());
  EXPECT_EQ(itc->text().toStdString(), "");
  QTest::keyClicks(itc, "zyxwv98765q");
  EXPECT_EQ(model->itcTeamId(), "ZYXWV98765");
  child<QPushButton>(&sheet, "ios-signing-copy-skill-command")->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "/tidewell:kel-flutter-ios-signing");
  auto* apple = child<QLineEdit>(&sheet, "ios-signing-apple-id");
  apple->clear();
  QTest::keyClicks(apple, "dev@example.com");
  model->setAppleId("dev@example.com");
  snap(&sheet, "signing-appfile-filled");
  auto* write = child<QPushButton>(&sheet, "ios-signing-apply");
  write->click();
  ASSERT_TRUE(pumpUntil([&] { return shown(&sheet, "ios-signing-conflict"); }));
  EXPECT_FALSE(write->isEnabled());
  snap(&sheet, "signing-appfile-conflict");
  child<QCheckBox>(&sheet, "ios-signing-allow-overwrite")->click();
  write->click();
  ASSERT_TRUE(pumpUntil([&] { return closed == 1; }));
  EXPECT_NE(readFile(project_ / "ios" / "fastlane" / "Appfile").find("dev@example.com"), std::string::npos);

  // Without an ios/ folder the sheet says so and lists no keys.
  fs::remove_all(project_ / "ios");
  auto broken = std::make_shared<IosSigningModel>(IosSigningModal::liveDeps(context(), window_.get()), app_);
  IosSigningModal failed(context(), broken, [] {}, window_.get());
  failed.show();
  ASSERT_TRUE(pumpUntil([&] { return shown(&failed, "ios-signing-status-error"); }));
  EXPECT_FALSE(child<QWidget>(&failed, "ios-signing-keys-skeleton"));
  snap(&failed, "signing-appfile-error");
}

TEST_F(SigningIosSheetsTest, TheSharedKeySheetSaysWhyAKeystoreCantBeAdopted) {
  writeFile(home_ / "Keystores" / "old.jks", "not a keystore");
  auto* sheet = SharedUploadKeySheet::open(context(), window_.get(), SharedUploadKeySheet::Mode::adopt,
                                           [](const SharedUploadKey&) { ADD_FAILURE() << "nothing is saved"; });
  QPointer<SharedUploadKeySheet> guard(sheet);
  sheet->form().setKeystorePath("~/Keystores/old.jks");
  sheet->form().setPassword("secret-1");
  auto* save = child<QPushButton>(sheet, "shared-key-save");
  ASSERT_TRUE(pumpUntil([&] { return save->isEnabled(); }));
  EXPECT_EQ(save->text().toStdString(), "Use this keystore");
  save->click();
  ASSERT_TRUE(pumpUntil([&] { return shown(sheet, "shared-key-error"); }, 120000));
  EXPECT_FALSE(sheet->form().working());
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_FALSE(services_->sharedUploadKeyStore->load());
  snap(sheet, "signing-shared-adopt-error");
  sheet->close();
}

TEST_F(SigningIosSheetsTest, TheCardShowsTheKeyItsUsersAndThePasswordOnlyOnRequest) {
  int confirmations = 0;
  SharedUploadKeyCard empty(context(), window_.get(), [&](QWidget*) { return ++confirmations > 0; });
  empty.resize(640, 200);
  empty.show();
  ASSERT_TRUE(pumpUntil([&] { return empty.loaded(); }));
  EXPECT_EQ(child<StatusBadge>(&empty, "shared-key-status")->text().toStdString(), "Not set up");
  EXPECT_TRUE(child<QPushButton>(&empty, "shared-key-create"));
  snap(&empty, "signing-card-empty");

  const fs::path keystore = home_ / "Keystores" / "upload-keystore.jks";
  writeFile(keystore, "keystore");
  saveSharedKey(keystore);
  writeFile(project_ / "android" / "key.properties", "storeFile=" + keystore.string() + "\n");
  ASSERT_TRUE(pumpUntil([&] { return services_->scan() && !services_->scan()->apps.empty(); }));
  navigation_->bumpSharedKeyRevision();  // a key saved elsewhere
  ASSERT_TRUE(pumpUntil([&] { return empty.key() && !empty.usedBy().empty(); }));
  EXPECT_EQ(child<QLabel>(&empty, "shared-key-used-by")->text().toStdString(), "Used by 1 apps: demo");
  EXPECT_FALSE(child<QLabel>(&empty, "shared-key-password-text"));
  for (QLabel* label : empty.findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("shared-secret"));
  child<QPushButton>(&empty, "shared-key-show-password")->click();
  ASSERT_TRUE(pumpUntil([&] { return child<QLabel>(&empty, "shared-key-password-text") != nullptr; }));
  EXPECT_EQ(child<QLabel>(&empty, "shared-key-password-text")->text().toStdString(), "shared-secret");
  child<QPushButton>(&empty, "shared-key-copy-password")->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "shared-secret");
  snap(&empty, "signing-card-set-up");

  fs::remove(keystore);
  child<QPushButton>(&empty, "shared-key-show-password")->click();  // any redraw looks at the file again
  ASSERT_TRUE(pumpUntil([&] { return shown(&empty, "shared-key-missing"); }));
  EXPECT_FALSE(child<QPushButton>(&empty, "shared-key-reveal")->isEnabled());
  snap(&empty, "signing-card-missing");

  child<QPushButton>(&empty, "shared-key-forget")->click();
  ASSERT_TRUE(pumpUntil([&] { return empty.loaded() && !empty.key(); }));
  EXPECT_EQ(confirmations, 1);
  EXPECT_FALSE(services_->sharedUploadKeyStore->load());

  secrets_->locked = true;
  saveSharedKey(keystore);
  empty.reload();
  ASSERT_TRUE(pumpUntil([&] { return shown(&empty, "shared-key-keyring-unavailable"); }));
}

}  // namespace
}  // namespace tw::testing
