// The Android signing sheet drawn over its model: the sections each key source shows, the
// progress section after a conflict and after a clean run, a run that can't be closed, and the
// shared upload key sheet it opens. Saves signing-android-<state>.png and signing-shared-<state>.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QPointer>
#include <QUrl>

#include <condition_variable>
#include <mutex>

#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeySheet.hpp"
#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModal.hpp"
#include "tests/Window/Screens/Signing/SigningFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using KeySource = SigningAndroidSkillModel::KeySource;

class SigningAndroidSkillModalTest : public SigningFixture {
 protected:
  SigningAndroidSkillModal& show(SigningAndroidSkillModel::Deps deps) {
    model_ = std::make_shared<SigningAndroidSkillModel>(std::move(deps), app_);
    modal_ = std::make_unique<SigningAndroidSkillModal>(WindowContext{services_, navigation_, toasts_, bridge_.get()},
                                                        model_, [this] { ++closed_; }, window_.get());
    modal_->show();
    EXPECT_TRUE(pumpUntil([&] { return model_->hydrated(); }));
    return *modal_;
  }

  template <class Widget>
  Widget* find(const char* name) {
    return modal_->findChild<Widget*>(QString::fromLatin1(name));
  }
  bool visible(const char* name) {
    QCoreApplication::processEvents();  // a row added to a shown sheet is shown on the next turn
    auto* widget = find<QWidget>(name);
    return widget && widget->isVisibleTo(modal_.get());
  }
  std::string badgeText(const char* name) { return find<StatusBadge>(name)->text().toStdString(); }

  void TearDown() override {
    modal_.reset();
    model_.reset();
    SigningFixture::TearDown();
  }

  std::shared_ptr<SigningAndroidSkillModel> model_;
  std::unique_ptr<SigningAndroidSkillModal> modal_;
  int closed_ = 0;
};

TEST_F(SigningAndroidSkillModalTest, EachKeySourceShowsItsOwnSection) {
  auto& modal = show(androidDeps());
  EXPECT_TRUE(visible("wire-android-no-shared-key"));
  EXPECT_TRUE(find<QPushButton>("wire-android-create-shared"));
  EXPECT_EQ(badgeText("wire-android-step-key-properties"), "key.properties");
  EXPECT_EQ(badgeText("wire-android-step-scaffold"), "fastlane scaffold");
  EXPECT_EQ(find<StatusBadge>("wire-android-step-scaffold")->accessibleName().toStdString(), "· fastlane scaffold");
  EXPECT_FALSE(find<QPushButton>("wire-android-apply")->isEnabled());
  EXPECT_EQ(find<QPushButton>("wire-android-apply")->text().toStdString(), "Apply");
  snap(&modal, "signing-android-empty");

  // Own keystore: an existing file needs no confirmation and offers to show it.
  writeFile(home_ / "Keystores" / "demo.jks", "keystore");
  model_->setKeySource(KeySource::own);
  auto* path = find<QLineEdit>("wire-android-keystore-path");
  path->setFocus();
  QTest::keyClicks(path, "~/Keystores/demo.jks");
  EXPECT_EQ(model_->keystorePath(), "~/Keystores/demo.jks");
  ASSERT_TRUE(pumpUntil([&] { return visible("wire-android-reveal-keystore"); }));
  EXPECT_FALSE(visible("wire-android-confirm-password"));
  EXPECT_FALSE(visible("wire-android-own-caption"));
  QTest::keyClicks(find<QLineEdit>("wire-android-store-password"), "secret");
  EXPECT_TRUE(find<QPushButton>("wire-android-apply")->isEnabled());
  EXPECT_FALSE(visible("wire-android-key-password"));
  find<QCheckBox>("wire-android-same-key-password")->click();
  EXPECT_TRUE(visible("wire-android-key-password"));
  EXPECT_FALSE(find<QPushButton>("wire-android-apply")->isEnabled());

  // A dropped web address is refused; the first local file wins.
  EXPECT_FALSE(KeystorePathField::firstLocalFile({QUrl("https://example.com/a.jks")}));
  EXPECT_EQ(KeystorePathField::firstLocalFile({QUrl("https://example.com/a.jks"), QUrl::fromLocalFile("/k/b.jks"),
                                               QUrl::fromLocalFile("/k/c.jks")}),
            "/k/b.jks");

  // A new keystore in an app's repository: the warning and the no-file line.
  path->clear();
  QTest::keyClicks(path, (project_ / "upload.jks").string().c_str());
  ASSERT_TRUE(pumpUntil([&] { return visible("wire-android-path-warning"); }));
  EXPECT_TRUE(visible("wire-android-confirm-password"));
  EXPECT_TRUE(find<QWidget>("wire-android-path-status-new"));
  snap(&modal, "signing-android-own");
}

TEST_F(SigningAndroidSkillModalTest, TheSharedKeyIsShownByPathAndAliasWithAWarningForAnOwnKeystore) {
  const fs::path keystore = home_ / "Keystores" / "upload-keystore.jks";
  writeFile(keystore, "keystore");
  saveSharedKey(keystore);
  writeFile(project_ / "android" / "key.properties", "keyAlias=mine\nstoreFile=/elsewhere/own.jks\n");
  show(androidDeps());
  EXPECT_EQ(model_->keySource(), KeySource::own);
  EXPECT_TRUE(visible("wire-android-own-caption"));
  model_->setKeySource(KeySource::shared);
  EXPECT_TRUE(visible("wire-android-shared-path"));
  EXPECT_TRUE(visible("wire-android-own-caution"));
  EXPECT_FALSE(find<QWidget>("wire-android-no-shared-key"));
  for (QLabel* label : modal_->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("shared-secret"));
  EXPECT_TRUE(find<QPushButton>("wire-android-apply")->isEnabled());
  snap(modal_.get(), "signing-android-shared");
}

TEST_F(SigningAndroidSkillModalTest, AConflictOffersToReplaceAndACleanRunShowsWhatWasWritten) {
  keyPropsFailure_ = SigningService::SigningGateError(SigningService::SigningGateError::Kind::conflict,
                                                      "key.properties already exists with different alias/storeFile.",
                                                      "Pass force=true to replace it.", "/p/k");
  scaffoldResponse_.files = {{"android/fastlane/Appfile", ScaffoldFileStatus::conflict,
                              "on-disk content differs; pass force=true to overwrite"},
                             {"android/fastlane/Fastfile", ScaffoldFileStatus::unchanged, std::nullopt}};
  scaffoldResponse_.fullyScaffolded = false;
  writeFile(home_ / "k.jks", "keystore");
  show(androidDeps());
  model_->setKeySource(KeySource::own);
  model_->setKeystorePath("~/k.jks");
  model_->setStorePassword("secret");
  find<QPushButton>("wire-android-apply")->click();
  EXPECT_TRUE(visible("wire-android-key-properties-conflict"));
  EXPECT_FALSE(find<QWidget>("wire-android-key-properties-error"));
  EXPECT_EQ(find<QPushButton>("wire-android-apply")->text().toStdString(), "Retry failed steps");
  EXPECT_EQ(badgeText("skill-run-summary-outcome"), "Partial");
  auto* banner = find<InlineNotice>("scaffold-conflict-banner");
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->titleLabel()->text().toStdString(),
            "1 file on disk differs from the template. Tick the box and click Apply again to overwrite.");
  EXPECT_TRUE(find<QLabel>("scaffold-file-reason-android/fastlane/Appfile"));
  EXPECT_FALSE(find<QLabel>("scaffold-file-reason-android/fastlane/Fastfile"));
  snap(modal_.get(), "signing-android-conflict");

  find<QCheckBox>("wire-android-force-key-properties")->click();
  find<QCheckBox>("scaffold-force-overwrite")->click();
  EXPECT_TRUE(model_->forceKeyProps());
  EXPECT_TRUE(model_->forceScaffold());
  keyPropsFailure_.reset();
  find<QPushButton>("wire-android-apply")->click();
  EXPECT_EQ(badgeText("skill-run-summary-outcome"), "Done");
  EXPECT_TRUE(find<QWidget>("wire-android-key-properties-facts"));
  bool gradle = false;
  for (auto* widget : find<QWidget>("wire-android-key-properties-facts")->findChildren<QWidget*>())
    if (auto* badge = dynamic_cast<StatusBadge*>(widget)) gradle = gradle || badge->text() == QStringLiteral("✓ gradle wired (groovy)");
  EXPECT_TRUE(gradle);
  snap(modal_.get(), "signing-android-done");
}

TEST_F(SigningAndroidSkillModalTest, TheSheetStaysOpenWhileARunIsInFlight) {
  std::mutex mutex;
  std::condition_variable wake;
  bool release = false;
  auto deps = SigningAndroidSkillModal::liveDeps(WindowContext{services_, navigation_, toasts_, bridge_.get()}, window_.get());
  auto recorded = androidDeps();
  deps.rescan = recorded.rescan;
  deps.backend.scaffold = recorded.backend.scaffold;
  deps.backend.writeKeyProperties = [&, inner = recorded.backend.writeKeyProperties](
                                        const std::string& id, const fs::path& root,
                                        const SigningService::KeyPropertiesRequest& request,
                                        const std::optional<std::string>& path) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return release; });
    return inner(id, root, request, path);
  };
  writeFile(home_ / "k.jks", "keystore");
  show(deps);
  model_->setKeySource(KeySource::own);
  model_->setKeystorePath("~/k.jks");
  model_->setStorePassword("secret");
  ASSERT_TRUE(pumpUntil([&] { return model_->canApply(); }));
  find<QPushButton>("wire-android-apply")->click();
  EXPECT_TRUE(model_->applying());
  EXPECT_EQ(find<QPushButton>("wire-android-apply")->text().toStdString(), "Wiring signing…");
  EXPECT_FALSE(find<QPushButton>("sheet-done")->isEnabled());
  EXPECT_FALSE(find<QWidget>("wire-android-key-source")->isEnabled());
  QTest::keyClick(modal_.get(), Qt::Key_Escape);
  EXPECT_TRUE(modal_->isVisible());
  EXPECT_EQ(closed_, 0);
  snap(modal_.get(), "signing-android-running");
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  wake.notify_all();
  ASSERT_TRUE(pumpUntil([&] { return !model_->applying(); }));
  EXPECT_EQ(model_->keyPropsStep(), SkillStepStatus::ok);
  EXPECT_EQ(rescans_, 1);
  QTest::keyClick(modal_.get(), Qt::Key_Escape);
  EXPECT_EQ(closed_, 1);
}

// The one test that runs the real keytool: the sheet creates the keystore and saves the key.
TEST_F(SigningAndroidSkillModalTest, CreatingASharedKeyFromTheSheetSwitchesToIt) {
  show(androidDeps());
  model_->setKeySource(KeySource::own);
  model_->setKeySource(KeySource::shared);
  find<QPushButton>("wire-android-create-shared")->click();
  QPointer<SharedUploadKeySheet> sheet = dynamic_cast<SharedUploadKeySheet*>(modal_->sharedSheet());
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(pumpUntil([&] { return !sheet->form().keystorePath().empty(); }));
  // Both modes name their fields alike: look in the page shown.
  const auto field = [&](const char* name) {
    return sheet->findChild<QStackedWidget*>()->currentWidget()->findChild<QLineEdit*>(QString::fromLatin1(name));
  };
  auto* submit = sheet->findChild<QPushButton*>(QStringLiteral("shared-key-save"));
  QTest::keyClicks(field("shared-key-password"), "secret-1");
  QTest::keyClicks(field("shared-key-confirm"), "secret-1");
  EXPECT_FALSE(submit->isEnabled());
  sheet->findChild<QCheckBox*>(QStringLiteral("shared-key-saved-password"))->click();
  ASSERT_TRUE(pumpUntil([&] { return submit->isEnabled(); }))
      << sheet->form().createProblem().value_or("no problem") << " saved=" << sheet->form().savedPassword();
  snap(sheet, "signing-shared-create");
  submit->click();
  EXPECT_EQ(submit->text().toStdString(), "Creating…");
  ASSERT_TRUE(pumpUntil([&] { return !sheet || !sheet->isVisible(); }, 120000));
  ASSERT_TRUE(pumpUntil([&] { return model_->sharedKey().has_value() && model_->sharedKeystoreExists(); }));
  EXPECT_EQ(model_->keySource(), KeySource::shared);
  EXPECT_TRUE(visible("wire-android-shared-path"));
  EXPECT_TRUE(fs::exists(home_ / "Keystores" / "upload-keystore.jks"));
  EXPECT_TRUE(find<QPushButton>("wire-android-apply")->isEnabled());
}

}  // namespace
}  // namespace tw::testing
