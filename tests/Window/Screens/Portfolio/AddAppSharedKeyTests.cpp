// The add-app sheet's shared upload key group: the offer to create the key opens the signing
// screens' sheet through the window, and a saved key whose keystore exists is wired in.
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Portfolio/AddAppSheet.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeySheet.hpp"
#include "tests/Window/Screens/Signing/SigningFixture.hpp"

namespace tw::testing {
namespace {

class AddAppSharedKeyTest : public SigningFixture {};

TEST_F(AddAppSharedKeyTest, TheOfferOpensTheSharedKeySheetAndASavedKeyIsWiredIn) {
  // A key whose keystore file is gone counts as none.
  saveSharedKey(home_ / "Keystores" / "gone.jks");
  auto* sheet = new AddAppSheet(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(),
                                              notices_.get(), monitors_.get()},
                                AddAppChecks(services_->config(), {}), window_.get());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  auto* offer = sheet->findChild<QPushButton*>("add-app-shared-key");
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->text(), "Create shared upload key…");
  EXPECT_TRUE(offer->isEnabled());
  QTest::qWait(50);
  saveScreenshot(sheet, "portfolio-add-app-shared-key");

  offer->click();
  SharedUploadKeySheet* keySheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (keySheet = window_->findChild<SharedUploadKeySheet*>("shared-key-sheet")) && keySheet->isVisible(); }));

  // What the key sheet's save does: the key is stored and the save announced.
  writeFile(home_ / "Keystores" / "upload-keystore.jks", "keystore");
  saveSharedKey(home_ / "Keystores" / "upload-keystore.jks");
  navigation_->bumpSharedKeyRevision();
  QLabel* ready = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (ready = sheet->findChild<QLabel*>("add-app-shared-key-ready")) != nullptr; }));
  EXPECT_EQ(ready->text(),
            "Android release signing: your shared upload key (upload-keystore.jks) is wired in automatically.");
  EXPECT_EQ(sheet->findChild<QPushButton*>("add-app-shared-key"), nullptr);
  saveScreenshot(sheet, "portfolio-add-app-shared-key-ready");
  keySheet->close();
  sheet->reject();
}

}  // namespace
}  // namespace tw::testing
