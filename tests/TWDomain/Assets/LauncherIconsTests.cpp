#include "AssetStoreTestSupport.hpp"
#include "TWCore/Base64.hpp"
#include "TWDomain/Assets/LauncherIcons.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using testsupport::pngOfSize;

class LauncherIconsTest : public AssetStoreTest {
 protected:
  fs::path res() const { return root_ / "android/app/src/main/res"; }
  fs::path iconSet() const { return root_ / "ios/Runner/Assets.xcassets/AppIcon.appiconset"; }
};

TEST_F(LauncherIconsTest, StateExplainsAMissingScaffoldAndListsExpectedIcons) {
  const auto noScaffold = LauncherIcons::state(root_, Platform::android);
  EXPECT_EQ(noScaffold.note, "Android scaffold not present — no android/app/src/main/res directory.");
  EXPECT_TRUE(noScaffold.entries.empty());

  fs::create_directories(iconSet());
  const auto ios = LauncherIcons::state(root_, Platform::ios);
  EXPECT_EQ(ios.entries.size(), 21u);
  for (const auto& entry : ios.entries) EXPECT_EQ(entry.status, LauncherIcons::EntryStatus::missing);

  for (const char* density : {"mipmap-mdpi", "mipmap-hdpi", "mipmap-xhdpi", "mipmap-xxhdpi"})
    put(res() / density / "ic_launcher.png", pngOfSize(48, 48));
  auto android = LauncherIcons::state(root_, Platform::android);
  ASSERT_EQ(android.entries.size(), 5u);
  EXPECT_EQ(android.entries[4].status, LauncherIcons::EntryStatus::missing);
  EXPECT_EQ(android.entries[0].status, LauncherIcons::EntryStatus::unknown);
  EXPECT_EQ(android.inSync, std::nullopt);

  put(root_ / "store-assets/icons/icon.png", pngOfSize(512, 512));
  put(root_ / "store-assets/icons/2_a.png", pngOfSize(512, 512, 9, 9, 9));
  android = LauncherIcons::state(root_, Platform::android);
  EXPECT_EQ(android.source->path, "store-assets/icons/2_a.png");
  EXPECT_EQ(android.inSync, false);
  EXPECT_EQ(android.entries[0].status, LauncherIcons::EntryStatus::stale);
}

TEST_F(LauncherIconsTest, InstallationWritesEveryIconAndMarksItInSync) {
  EXPECT_THROW(LauncherIcons::install(root_, Platform::ios), AssetError);
  PixelImage master = PixelImage::solid(1024, 512, PixelImage::Mode::rgba, 20, 40, 60, 255);
  master.setPixel(0, 0, 0, 0, 0, 0);
  put(root_ / "store-assets/ios/appstore-icon/master.png", master.pngData());
  fs::create_directories(res() / "mipmap-mdpi");
  put(res() / "mipmap-hdpi/ic_launcher_round.png", "old");
  put(iconSet() / "Contents.json", "{}");
  put(root_ / "web/icons/Icon-192.png", "old");
  put(root_ / "web/favicon.png", "old");

  const auto result = LauncherIcons::install(root_, Platform::ios);
  EXPECT_EQ(result.installed, 21);
  EXPECT_EQ(result.sha256.size(), 64u);
  const PixelImage big = PixelImage::decode(testsupport::readText(iconSet() / "Icon-App-1024x1024@1x.png"));
  EXPECT_EQ(big.width, 1024);
  EXPECT_EQ(big.height, 1024);  // stretched
  EXPECT_EQ(big.mode, PixelImage::Mode::rgb);
  EXPECT_EQ(PixelImage::probe(testsupport::readText(res() / "mipmap-hdpi/ic_launcher_round.png")).width, 72);
  EXPECT_EQ(PixelImage::decode(testsupport::readText(res() / "mipmap-xxxhdpi/ic_launcher.png")).mode,
            PixelImage::Mode::rgba);
  EXPECT_EQ(PixelImage::probe(testsupport::readText(root_ / "web/favicon.png")).width, 16);
  EXPECT_FALSE(fs::exists(root_ / "web/icons/Icon-512.png"));
  EXPECT_EQ(LauncherIcons::installedCount(root_, Platform::android), 6);
  const auto state = LauncherIcons::state(root_, Platform::ios);
  EXPECT_EQ(state.inSync, true);
  EXPECT_EQ(state.entries[0].status, LauncherIcons::EntryStatus::inSync);
  EXPECT_TRUE(fs::exists(root_ / ".tovrik/launcher-source/android.sha256"));
}

TEST_F(LauncherIconsTest, ThumbnailsKeepTheAspectWithinTheLimit) {
  put(root_ / "wide.png", pngOfSize(1000, 500));
  put(root_ / "small.png", pngOfSize(50, 50));
  const auto decoded = [](const std::optional<std::string>& b64) {
    return PixelImage::probe(*base64Decoded(*b64));
  };
  EXPECT_EQ(decoded(LauncherIcons::thumbnail(root_ / "wide.png", 96)).height, 48);
  EXPECT_EQ(decoded(LauncherIcons::thumbnail(root_ / "small.png", 96)).width, 50);
  EXPECT_EQ(LauncherIcons::thumbnail(root_ / "missing.png", 96), std::nullopt);
}

}  // namespace
}  // namespace tw::testing
