// The keys section over a real container in a temporary home: choosing, forgetting, the add-key
// sheet and a Play key waiting in the keys inbox, all through config.json on disk.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../../WindowFixture.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/AddAscKeySheet.hpp"
#include "Tidewell/Window/Screens/Settings/CredentialsSection.hpp"
#include "tests/support/TestCrypto.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

std::string serviceAccount(const std::string& email) {
  return R"({"type": "service_account", "client_email": ")" + email + R"(", "private_key": "k"})";
}

class CredentialsSectionTest : public WindowTest {
 protected:
  std::unique_ptr<CredentialsSection> openSection(const std::string& config) {
    writeFile(root_ / "config.json", config);
    open();
    auto section = std::make_unique<CredentialsSection>(
        WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), nullptr}, nullptr,
        [this](CredentialKind, QWidget*) { return chosen_; });
    section->resize(900, 600);
    EXPECT_TRUE(pumpUntil([&] { return section->computed(); }));
    return section;
  }
  std::string configText() {
    std::ifstream in(root_ / "config.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool toasted(const std::string& title) const {
    for (const auto& toast : toasts_->toasts())
      if (toast.title == title) return true;
    return false;
  }
  std::optional<std::string> toastDetail(const std::string& title) const {
    for (const auto& toast : toasts_->toasts())
      if (toast.title == title) return toast.detail;
    return std::nullopt;
  }
  QString pill(CredentialsSection& section, const char* raw) {
    return section.findChild<StatusBadge*>(QStringLiteral("credentials-state-") + raw)->text();
  }
  std::optional<std::string> chosen_;
};

TEST_F(CredentialsSectionTest, ChoosingSavesWarnsOrRefusesAndForgettingClearsWithoutAToast) {
  writeFile(home_ / "apps" / "keep.txt", "");
  auto section = openSection(R"({"portfolioRoots": [{"path": ")" + (home_ / "apps").string() + R"(", "label": "Apps"}]})");
  EXPECT_EQ(pill(*section, "play"), "Not set");
  EXPECT_FALSE(section->findChild<QWidget*>("credentials-clear-play")->isVisibleTo(section.get()));

  // A key inside a portfolio root is saved; only the warning names the root.
  writeFile(home_ / "apps" / "play.json", serviceAccount("bot@example.iam.gserviceaccount.com"));
  chosen_ = (home_ / "apps" / "play.json").string();
  section->findChild<QPushButton*>("credentials-choose-play")->click();
  ASSERT_TRUE(pumpUntil([&] { return pill(*section, "play") == "Configured"; }));
  EXPECT_NE(configText().find("~/apps/play.json"), std::string::npos) << configText();
  EXPECT_TRUE(toasted("Google Play service account saved"));
  EXPECT_EQ(toastDetail("This key is inside your apps folder"),
            fs::canonical(home_ / "apps").string() + " — a commit could publish it. Consider moving it somewhere else.");
  EXPECT_EQ(section->findChild<QLabel*>("credentials-detail-google-sa")->toolTip(), "Using the Play service account");
  EXPECT_EQ(pill(*section, "google-sa"), "Shared");

  // A folder of App Store Connect keys with five other JSON files: three names, then ", …".
  const fs::path keys = home_ / "AscKeys";
  P8Keystore::writeKey("ABCDE12345", "69a6de70-03db-47e3-e053-5b8c7c11a4d1", testsupport::generateP256().privatePEM, keys);
  for (const char* name : {"a.json", "b.json", "c.json", "d.json", "e.json"}) writeFile(keys / name, "{}");
  chosen_ = keys.string();
  section->findChild<QPushButton*>("credentials-choose-asc")->click();
  ASSERT_TRUE(pumpUntil([&] { return toasted("App Store Connect API key saved"); }));
  EXPECT_EQ(toastDetail("That folder holds other JSON files"),
            "a.json, b.json, c.json, …"
            " — Tidewell uses the first .json file in the folder, so keep only App Store Connect keys there.");
  ASSERT_TRUE(pumpUntil([&] { return pill(*section, "asc") == "Configured"; })) << "the key sorts first";
  EXPECT_EQ(section->findChild<QLabel*>("credentials-detail-asc")->toolTip(), "1 key in ~/AscKeys · 5 other JSON files");

  // An OAuth slot given a service account is refused and nothing changes.
  const std::string before = configText();
  chosen_ = (home_ / "apps" / "play.json").string();
  section->findChild<QPushButton*>("credentials-choose-google-oauth")->click();
  ASSERT_TRUE(pumpUntil([&] { return toasted("Not an OAuth client"); }));
  EXPECT_EQ(configText(), before);

  // Forgetting: no toast, the row falls back to "Not set", the file stays.
  const std::size_t toastsBefore = postedToasts().size();
  section->findChild<QPushButton*>("credentials-clear-play")->click();
  ASSERT_TRUE(pumpUntil([&] { return pill(*section, "play") == "Not set"; }));
  EXPECT_EQ(postedToasts().size(), toastsBefore);
  EXPECT_TRUE(fs::exists(home_ / "apps" / "play.json"));
  EXPECT_EQ(pill(*section, "google-sa"), "Not set");

  chosen_.reset();  // a cancelled chooser does nothing at all
  section->findChild<QPushButton*>("credentials-choose-play")->click();
  EXPECT_EQ(postedToasts().size(), toastsBefore);
  saveScreenshot(section.get(), "settings-credentials-rows");
}

TEST_F(CredentialsSectionTest, AChosenP8OpensTheSheetWhichWritesAPrivateKeyFileAndPointsTheConfigAtIt) {
  auto section = openSection("{}");
  const fs::path p8 = home_ / "Downloads" / "AuthKey_ABCDE12345.p8";
  writeFile(p8, testsupport::generateP256().privatePEM);
  chosen_ = p8.string();
  section->findChild<QPushButton*>("credentials-choose-asc")->click();
  AddAscKeySheet* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sheet = section->addKeySheet()) != nullptr; }));
  EXPECT_EQ(sheet->findChild<QLabel*>("credentials-add-asc-key-file")->text(), "AuthKey_ABCDE12345.p8");
  auto* keyId = sheet->findChild<QLineEdit*>("credentials-add-asc-key-id");
  EXPECT_EQ(keyId->text(), "ABCDE12345");
  EXPECT_EQ(configText(), "{}") << "choosing the .p8 saves nothing";

  auto* save = sheet->findChild<QPushButton*>("credentials-add-asc-key-save");
  auto* issuer = sheet->findChild<QLineEdit*>("credentials-add-asc-key-issuer");
  QTest::keyClicks(issuer, " 69a6de70-03db-47e3-e053-5b8c7c11a4d");
  EXPECT_FALSE(save->isEnabled()) << "one digit short";
  QTest::keyClicks(issuer, "1 ");
  EXPECT_TRUE(save->isEnabled());
  keyId->setText("abcde-12345xyz");
  EXPECT_EQ(keyId->text(), "ABCDE12345");
  saveScreenshot(sheet, "settings-credentials-add-key");
  const int token = section->refreshToken();
  save->click();
  ASSERT_TRUE(pumpUntil([&] { return toasted("App Store Connect key saved"); }));
  const fs::path written = root_ / "keys" / "AppStoreConnect" / "ABCDE12345.json";
  struct stat info{};
  ASSERT_EQ(::stat(written.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(toastDetail("App Store Connect key saved"), CredentialPath::abbreviated(written.string()));
  EXPECT_EQ(toastDetail("App Store Connect key saved")->rfind("~/", 0), 0u);
  EXPECT_NE(configText().find("AppStoreConnect/*.json"), std::string::npos) << configText();
  EXPECT_GT(section->refreshToken(), token);
  ASSERT_TRUE(pumpUntil([&] { return pill(*section, "asc") == "Configured"; }));
  for (const auto& toast : toasts_->toasts())
    EXPECT_EQ(toast.detail.value_or("").find("PRIVATE"), std::string::npos) << "no toast shows the key";
}

TEST_F(CredentialsSectionTest, ARefusedP8StaysInTheSheetWithItsReason) {
  auto section = openSection("{}");
  const fs::path p8 = home_ / "AuthKey_ABCDE12345.p8";
  writeFile(p8, "hello");
  section->openAddKeySheet(p8.string());
  auto* sheet = section->addKeySheet();
  QTest::keyClicks(sheet->findChild<QLineEdit*>("credentials-add-asc-key-issuer"), "69a6de70-03db-47e3-e053-5b8c7c11a4d1");
  sheet->findChild<QPushButton*>("credentials-add-asc-key-save")->click();
  ASSERT_TRUE(pumpUntil([&] { return sheet->findChild<QWidget*>("credentials-add-asc-key-error") != nullptr; }));
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_FALSE(sheet->saving());
  EXPECT_FALSE(fs::exists(root_ / "keys" / "AppStoreConnect" / "ABCDE12345.json"));
  saveScreenshot(sheet, "settings-credentials-add-key-error");
}

TEST_F(CredentialsSectionTest, AWaitingPlayKeyIsOfferedAndTakenOver) {
  writeFile(root_ / "keys" / "GooglePlay" / "agent-key.json", serviceAccount("agent@example.iam.gserviceaccount.com"));
  auto section = openSection("{}");
  ASSERT_TRUE(section->waitingPlayKey().has_value());
  EXPECT_EQ(section->waitingPlayKey()->email, "agent@example.iam.gserviceaccount.com");
  auto* use = section->findChild<QPushButton*>("credentials-use-waiting-play-key");
  ASSERT_NE(use, nullptr);
  saveScreenshot(section.get(), "settings-credentials");
  use->click();
  ASSERT_TRUE(pumpUntil([&] { return !section->waitingPlayKey(); }));
  ASSERT_TRUE(pumpUntil([&] { return pill(*section, "play") == "Configured"; }));
  EXPECT_FALSE(section->waitingPlayKey()) << "the configured key is no longer waiting";
  EXPECT_NE(configText().find("keys/GooglePlay/agent-key.json"), std::string::npos) << configText();
}

}  // namespace
}  // namespace tw::testing
