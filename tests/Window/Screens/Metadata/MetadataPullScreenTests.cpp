// The Metadata tab's store pull over the real container: the pull group of the selected platform
// when its store credential is there, the way to Settings when it is not, and a pull's notice.
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Screens/Metadata/PrivacyPolicyPanel.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataScreen.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataTabModel.hpp"
#include "Tidewell/Window/Screens/Metadata/AscPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullUIModel.hpp"
#include "tests/Window/Screens/Metadata/MetadataTestProject.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;

class MetadataPullScreenTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A Play service-account key is configured; an App Store Connect key only when the test asks.
    writeFile(home_ / "keys" / "play.json", "{}");
    std::string config = R"({"serviceAccountJsonGlob": ")" + (home_ / "keys" / "*.json").string() + R"(")";
    if (withAscKey()) {
      writeFile(home_ / "asc" / "key.json", "{}");
      config += R"(, "apple": {"ascApiKeyJsonGlob": ")" + (home_ / "asc" / "*.json").string() + R"("})";
    }
    writeFile(root_ / "config.json", config + "}");
    open(false);
    project_.root = home_ / "projects" / "alpha";
    project_.androidListing("en-US");
    project_.iosListing("en-US");
  }
  void TearDown() override {
    screen_.reset();
    WindowTest::TearDown();
  }

  MetadataScreen& show(Platform platform) {
    screen_ = std::make_unique<MetadataScreen>(services_, project_.app(), platform);
    screen_->resize(1100, 800);
    screen_->show();
    EXPECT_TRUE(pumpUntil([&] { return !screen_->model().isStale(); }));
    return *screen_;
  }
  template <class T = QWidget>
  T* child(const char* name) const {
    return screen_->findChild<T*>(QString::fromLatin1(name));
  }
  bool visible(const char* name) const {
    auto* widget = child(name);
    return widget && widget->isVisible();
  }

  virtual bool withAscKey() const { return false; }

  testing::MetadataTestProject project_;
  std::unique_ptr<MetadataScreen> screen_;
};

class MetadataAscPullScreenTest : public MetadataPullScreenTest {
 protected:
  bool withAscKey() const override { return true; }
};

TEST_F(MetadataPullScreenTest, AndroidOffersThePlayPullAndShowsTheOutcomeAsANotice) {
  auto& screen = show(Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return visible("pull-from-play"); }));
  EXPECT_TRUE(visible("metadata-push"));
  EXPECT_EQ(child("credentials-open-from-metadata-push"), nullptr);
  EXPECT_EQ(child<QPushButton>("metadata-generate-all")->property("kind").toString(), "secondary");

  // The project names no application id: the real service refuses, and the notice says why.
  ASSERT_TRUE(pumpUntil([&] { return child<QPushButton>("pull-from-play")->isEnabled(); }));  // options read
  child<QPushButton>("pull-from-play")->click();  // every locale: asks first
  ASSERT_TRUE(pumpUntil([&] { return child("pull-confirm-all") != nullptr; }));
  child<QPushButton>("pull-confirm-all")->click();
  ASSERT_TRUE(pumpUntil([&] { return child("pull-toast-failure") != nullptr; }));
  ASSERT_TRUE(pumpUntil([&] { return !screen.model().playPull().pulling(); }));
  const QString headline = child("pull-toast-failure")->findChild<QLabel*>("pull-toast-headline")->text();
  EXPECT_TRUE(headline.startsWith("Pull failed — ")) << headline.toStdString();
  auto* notices = child("pull-toasts");
  ASSERT_TRUE(notices->isVisible());
  EXPECT_GT(notices->height(), 0);
  EXPECT_LE(notices->geometry().bottom(), screen.height() - 16);
  saveScreenshot(&screen, "metadata-pull-failed");
  screen.findChild<QAbstractButton*>("pull-dismiss-toast")->click();
  ASSERT_TRUE(pumpUntil([&] { return child("pull-toast-failure") == nullptr; }));
  EXPECT_TRUE(screen.model().playPull().toasts().empty());
}

TEST_F(MetadataPullScreenTest, WithoutTheStoreKeyThePushPlaceLeadsToSettings) {
  auto& screen = show(Platform::ios);
  ASSERT_TRUE(pumpUntil([&] { return visible("credentials-open-from-metadata-push"); }));
  EXPECT_EQ(child<QPushButton>("credentials-open-from-metadata-push")->text(), "Connect App Store Connect…");
  EXPECT_FALSE(visible("metadata-push"));
  EXPECT_EQ(child("pull-from-asc"), nullptr);
  EXPECT_EQ(child("metadata-asc-pull-subtitle") && visible("metadata-asc-pull-subtitle"), false);
  saveScreenshot(&screen, "metadata-pull-gate");

  screen.setPlatform(Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return visible("pull-from-play") && !visible("credentials-open-from-metadata-push"); }));
  EXPECT_TRUE(visible("metadata-push"));
}

TEST_F(MetadataPullScreenTest, PrivacyCardWithoutPagesOffersTheAgentAndTheGithubPagesSettings) {
  show(Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-privacy-missing"); }));
  EXPECT_TRUE(child<InlineNotice>("metadata-privacy-missing")
                  ->detailLabel()
                  ->text()
                  .startsWith("Publishing needs a GitHub Pages repo"));
  EXPECT_NE(child(AskAgentButton::identifier("metadata-privacy", SetupTask::privacyPolicy).toLatin1().constData()),
            nullptr);
  EXPECT_EQ(child<QPushButton>("metadata-privacy-generate")->property("twKind").toString(), "primary");
  EXPECT_EQ(child<QPushButton>("metadata-privacy-generate")->toolTip(),
            "Write a privacy policy for en-US (publishing needs GitHub Pages — Settings → GitHub Pages)");
  child<QPushButton>("metadata-privacy-set-up-pages")->click();
  EXPECT_EQ(navigation_->pendingSettingsSection(), std::optional<std::string>("github-pages"));
  EXPECT_EQ(navigation_->pendingRoute(), NavigationModel::Route::of(NavigationModel::Route::Kind::settings));

  const auto pages = [](std::string repo, std::string base) {
    TWConfig config;
    config.githubPages = TWConfig::GithubPages{std::move(repo), std::move(base)};
    return PrivacyPolicyPanel::pagesReady(config);
  };
  EXPECT_TRUE(pages("me/site", " HTTPS://me.github.io"));
  EXPECT_FALSE(pages("me/site", "me.github.io"));
  EXPECT_FALSE(pages(" \t", "https://me.github.io"));
  EXPECT_FALSE(PrivacyPolicyPanel::pagesReady(std::nullopt));
}

TEST_F(MetadataAscPullScreenTest, IosOffersTheAscGroupAndAPullPerField) {
  auto& screen = show(Platform::ios);
  ASSERT_TRUE(pumpUntil([&] { return visible("pull-from-asc") && visible("metadata-asc-pull-subtitle"); }));
  EXPECT_TRUE(visible("metadata-push"));
  EXPECT_FALSE(visible("metadata-asc-pull-copyright"));  // app-wide fields are not pulled one by one
  auto* fieldPull = child<QPushButton>("metadata-asc-pull-subtitle");
  fieldPull->click();
  EXPECT_TRUE(screen.model().ascPull().fieldPulling().count("subtitle"));
  ASSERT_TRUE(pumpUntil([&] { return screen.model().ascPull().fieldPulling().empty(); }));
  ASSERT_TRUE(pumpUntil([&] { return child("pull-toast-failure") != nullptr && fieldPull->isEnabled(); }));
  EXPECT_EQ(child("pull-toasts")->accessibleName(), "ASC pull notifications");
  saveScreenshot(&screen, "metadata-pull-ios");
}

}  // namespace
}  // namespace tw
