#include "AssetStoreTestSupport.hpp"
#include "TWDomain/Assets/LauncherIcons.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using testsupport::jpegOfSize;
using testsupport::pngOfSize;
using testsupport::readText;

class AssetPublishTest : public AssetStoreTest {
 protected:
  fs::path publishedPhone(const std::string& locale = "en-US") const {
    return root_ / "android/fastlane/metadata/android" / locale / "images/phoneScreenshots";
  }
};

TEST_F(AssetPublishTest, ScreenshotsAreRenumberedConvertedAndReplaceTheOldOnes) {
  const fs::path phone = source("screenshots/phone");
  put(phone / "1.png", phoneShot());
  put(phone / "3.png", phoneShot());
  put(phone / "7.jpg", jpegOfSize(400, 800));
  put(phone / "hero.png", phoneShot());
  put(phone / "2.png", "not an image");
  put(phone / "4.png", pngOfSize(300, 600));
  for (int n = 1; n <= 8; ++n) put(publishedPhone() / (std::to_string(n) + ".png"), "old");
  put(publishedPhone() / ".DS_Store", "x");
  fs::create_directories(publishedPhone() / "keep");

  AssetStore::Counts skipped;
  const auto counts = store_.publish("en-US", {"phoneScreenshots"}, Platform::android, skipped);
  EXPECT_EQ(counts, (AssetStore::Counts{{"phoneScreenshots", 4}}));
  EXPECT_EQ(skipped, (AssetStore::Counts{{"phoneScreenshots", 2}}));
  EXPECT_EQ(folderNames(publishedPhone()), (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png", "keep"}));
  EXPECT_EQ(readText(publishedPhone() / "1.png"), phoneShot());  // an opaque PNG is copied byte for byte
  EXPECT_EQ(PixelImage::probe(readText(publishedPhone() / "3.png")).format, "png");  // 7.jpg converted
}

TEST_F(AssetPublishTest, ALocaleWithoutImagesPublishesTheSharedSeries) {
  const fs::path phone = source("screenshots/phone");
  put(phone / "1_de-DE.png", phoneShot());
  put(phone / "2_de-DE.png", phoneShot());
  for (int n = 1; n <= 5; ++n) put(phone / (std::to_string(n) + ".png"), phoneShot());
  EXPECT_EQ(store_.publish("de-DE", {"phoneScreenshots"}, Platform::android).at("phoneScreenshots"), 2);
  EXPECT_EQ(store_.publish("fr-FR", {"phoneScreenshots"}, Platform::android).at("phoneScreenshots"), 5);
  EXPECT_EQ(store_.publish("it-IT", {"sevenInchScreenshots"}, Platform::android).at("sevenInchScreenshots"), 0);
}

TEST_F(AssetPublishTest, TheIosSlotsCapAtTenAndUseAppStoreLocales) {
  for (int n = 1; n <= 12; ++n) put(source("ios/screenshots/iphone-6.9") / (std::to_string(n) + ".png"), pngOfSize(1320, 2868));
  const auto counts = store_.publish("ko-KR", {"iphone69Screenshots"}, Platform::ios);
  EXPECT_EQ(counts.at("iphone69Screenshots"), 10);
  EXPECT_EQ(folderNames(root_ / "ios/fastlane/screenshots/ko/iphone69").size(), 10u);
}

TEST_F(AssetPublishTest, TheIconIsFlattenedAndRefreshesTheLauncherIcons) {
  PixelImage icon = PixelImage::solid(512, 512, PixelImage::Mode::rgba, 0, 90, 200, 255);
  icon.setPixel(0, 0, 0, 0, 0, 0);
  put(source("icons/icon.png"), icon.pngData());
  fs::create_directories(root_ / "android/app/src/main/res/mipmap-hdpi");
  fs::create_directories(root_ / "android/fastlane/metadata/android/en-US/images/icon");

  store_.publish("en-US", {}, Platform::android);
  const fs::path images = root_ / "android/fastlane/metadata/android/en-US/images";
  EXPECT_FALSE(fs::exists(images / "icon"));
  const PixelImage published = PixelImage::decode(readText(images / "icon.png"));
  EXPECT_EQ(published.mode, PixelImage::Mode::rgb);
  EXPECT_EQ(published.pixel(0, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(PixelImage::probe(readText(root_ / "android/app/src/main/res/mipmap-hdpi/ic_launcher.png")).width, 72);
  EXPECT_EQ(LauncherIcons::state(root_, Platform::android).inSync, true);
}

TEST_F(AssetPublishTest, BadLocalesAndDeletionsOfPublishedImages) {
  EXPECT_THROW(store_.publish("en_US", {}, Platform::android), AssetError);
  EXPECT_FALSE(fs::exists(root_ / "android"));
  put(root_ / "android/fastlane/metadata/android/en-US/images/featureGraphic.png", pngOfSize(1024, 500));
  store_.deletePublished("en-US", "featureGraphic", "anything.png", Platform::android);
  try {
    store_.deletePublished("en-US", "featureGraphic", "x.png", Platform::android);
    FAIL();
  } catch (const AssetError& error) {
    EXPECT_EQ(error, AssetError::notFound("not found: featureGraphic/x.png"));
  }
}

TEST_F(AssetPublishTest, PullingPicksTheLocaleSeriesAndPushingRenumbersNothing) {
  const fs::path published = root_ / "android/fastlane/metadata/android/de-DE/images/phoneScreenshots";
  put(published / "3.png", phoneShot());
  put(published / "02.jpg", jpegOfSize(400, 800));
  put(published / "hero.png", phoneShot());
  const fs::path phone = source("screenshots/phone");
  put(phone / "1_de-DE.png", phoneShot());
  EXPECT_EQ(store_.pullToSource("de-DE", "phoneScreenshots", "3.png", Platform::android).filename, "3_de-DE.png");
  EXPECT_EQ(store_.pullToSource("de-DE", "phoneScreenshots", "02.jpg", Platform::android).filename, "2_de-DE.jpg");
  EXPECT_EQ(PixelImage::probe(readText(phone / "2_de-DE.jpg")).format, "png");
  try {
    store_.pullToSource("de-DE", "phoneScreenshots", "hero.png", Platform::android);
    FAIL();
  } catch (const AssetError& error) {
    EXPECT_EQ(error, AssetError::badRequest("published file 'hero.png' has no leading index"));
  }
  fs::remove_all(phone);
  put(phone / "1.png", phoneShot());
  EXPECT_EQ(store_.pullAllToSource("de-DE", {"phoneScreenshots", "icon"}, Platform::android),
            (AssetStore::Counts{{"icon", 0}, {"phoneScreenshots", 2}}));
  EXPECT_EQ(folderNames(phone), (std::vector<std::string>{"1.png", "2.jpg", "3.png"}));

  put(source("ios/screenshots/iphone-6.9/4_de-DE.png"), pngOfSize(1320, 2868));
  EXPECT_EQ(store_.pushToPublished("en-US", "iphone69Screenshots", "4_de-DE.png", Platform::ios).filename, "4.png");
  EXPECT_TRUE(fs::exists(root_ / "ios/fastlane/screenshots/en-US/iphone69/4.png"));
  put(phone / "9.png", phoneShot());
  try {
    store_.pushToPublished("en-US", "phoneScreenshots", "9.png", Platform::android);
    FAIL();
  } catch (const AssetError& error) {
    EXPECT_EQ(error, AssetError::badRequest("index 9 out of range 1..8 for phoneScreenshots"));
  }
}

TEST_F(AssetPublishTest, MirroringFitsImagesIntoTheOtherPlatformsSlots) {
  put(source("screenshots/phone/1.png"), phoneShot());
  put(source("screenshots/phone/2_ko-KR.png"), phoneShot());
  put(source("screenshots/phone/4.png"), "not an image");
  put(source("icons/icon.png"), pngOfSize(512, 512));
  put(source("ios/screenshots/iphone-6.9/1.png"), "existing");

  EXPECT_EQ(store_.mirrorTargetFileCount(Platform::android, Platform::ios, std::nullopt, std::nullopt), 1);
  const auto counts = store_.mirror(Platform::android, Platform::ios, std::nullopt, std::nullopt);
  EXPECT_EQ(counts, (AssetStore::Counts{{"appStoreIcon1024", 1}, {"iphone69Screenshots", 2}, {"ipad13Screenshots", 0}}));
  const PixelImage shot = PixelImage::decode(readText(source("ios/screenshots/iphone-6.9/2_ko.png")));
  EXPECT_EQ(shot.width, 1320);
  EXPECT_EQ(shot.height, 2868);
  EXPECT_EQ(shot.mode, PixelImage::Mode::rgb);

  const auto refusal = [&](Platform from, Platform to, std::optional<std::string> slot, std::optional<std::string> file) {
    try {
      store_.mirror(from, to, slot, file);
    } catch (const AssetError& error) {
      return error.message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(refusal(Platform::ios, Platform::ios, std::nullopt, std::nullopt), "from and to platforms must differ");
  EXPECT_EQ(refusal(Platform::android, Platform::ios, std::nullopt, "1.png"), "from_filename requires from_slot");
  EXPECT_EQ(refusal(Platform::android, Platform::ios, "featureGraphic", std::nullopt),
            "'featureGraphic' has no mirror target on ios");
  EXPECT_EQ(refusal(Platform::android, Platform::ios, "phoneScreenshots", "9.png"), "not found: phoneScreenshots/9.png");
  EXPECT_EQ(refusal(Platform::android, Platform::ios, "phoneScreenshots", "_x.png"), "invalid filename '_x.png'");
  EXPECT_EQ(AssetStore::mirrorTargetName("1_zh-Hant.png", Platform::android), "1_zh-HK.png");
  EXPECT_EQ(AssetStore::mirrorTargetName("3.jpg", Platform::ios), "3.png");
}

}  // namespace
}  // namespace tw::testing
