#include <functional>

#include "AssetStoreTestSupport.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using testsupport::pngOfSize;

TEST(AssetSlotsTables, OrderAndLookupsAreExact) {
  EXPECT_EQ(AssetSlots::order(Platform::android),
            (std::vector<std::string>{"icon", "featureGraphic", "phoneScreenshots", "sevenInchScreenshots",
                                      "tenInchScreenshots"}));
  EXPECT_EQ(AssetSlots::order(Platform::ios),
            (std::vector<std::string>{"appStoreIcon1024", "iphone69Screenshots", "ipad13Screenshots",
                                      "iphone65Screenshots", "ipad129Screenshots"}));
  EXPECT_EQ(AssetSlots::spec(Platform::ios, "phoneScreenshots"), std::nullopt);
  EXPECT_EQ(AssetSlots::spec(Platform::android, "Icon"), std::nullopt);
  const AssetFile file{"1.png", 10, 20, 300, 1.5, "0123456789abcdef"};
  EXPECT_EQ(AssetFile::fromJSON(file.toJSON()), file);
  EXPECT_EQ(AssetError::notFound("not found: icons/a.png").what(), std::string("not found: icons/a.png"));
}

TEST_F(AssetStoreTest, ReadAssetFileDescribesImagesOnly) {
  put(root_ / "shot.PNG", pngOfSize(3, 2));
  put(root_ / "copy.png", pngOfSize(3, 2));
  put(root_ / "broken.png", "text");
  put(root_ / "notes.txt", pngOfSize(3, 2));
  const auto record = AssetStore::readAssetFile(root_ / "shot.PNG");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->width, 3);
  EXPECT_EQ(record->height, 2);
  EXPECT_EQ(record->hash.size(), 16u);
  EXPECT_EQ(record->hash, AssetStore::readAssetFile(root_ / "copy.png")->hash);
  EXPECT_FALSE(AssetStore::readAssetFile(root_ / "broken.png"));
  EXPECT_FALSE(AssetStore::readAssetFile(root_ / "notes.txt"));
}

TEST_F(AssetStoreTest, ListingNumbersUnindexedImagesPerLocaleGroup) {
  const fs::path phone = source("screenshots/phone");
  for (const char* name : {"1.png", "2_de-DE.png", "b.png", "a.jpg", "shot_new.png"}) put(phone / name, phoneShot());
  put(phone / ".DS_Store", "x");
  put(phone / "99999999999999999999.png", phoneShot());  // overflows: unnumbered
  put(source("icons/zz.png"), pngOfSize(512, 512));

  const auto listing = store_.listSources(Platform::android);
  EXPECT_EQ(names(listing.at("phoneScreenshots")),
            (std::vector<std::string>{"1.png", "1_new.png", "2.png", "2_de-DE.png", "3.jpg", "4.png"}));
  EXPECT_EQ(names(listing.at("icon")), (std::vector<std::string>{"zz.png"}));  // never renumbered
  EXPECT_TRUE(listing.at("featureGraphic").empty());
}

TEST_F(AssetStoreTest, SourceOrderIsNumericThenByName) {
  const fs::path phone = source("screenshots/phone");
  for (const char* name : {"10.png", "9.png", "1_de-DE.png", "1.png", "01.png"}) put(phone / name, phoneShot());
  EXPECT_EQ(names(AssetStore::assetFiles(phone)),
            (std::vector<std::string>{"01.png", "1.png", "1_de-DE.png", "9.png", "10.png"}));
}

TEST_F(AssetStoreTest, MissingFoldersListEmptyAndCreateNothing) {
  const auto listing = store_.listSources(Platform::ios);
  EXPECT_EQ(listing.size(), 5u);
  for (const auto& [slot, files] : listing) EXPECT_TRUE(files.empty()) << slot;
  EXPECT_FALSE(fs::exists(root_ / "store-assets"));
}

TEST_F(AssetStoreTest, PublishedPathsMapLocalesPerPlatform) {
  const SlotSpec shots = *AssetSlots::spec(Platform::ios, "iphone69Screenshots");
  EXPECT_EQ(store_.publishDirectory(Platform::ios, "ko-KR", shots), root_ / "ios/fastlane/screenshots/ko/iphone69");
  const SlotSpec phone = *AssetSlots::spec(Platform::android, "phoneScreenshots");
  EXPECT_EQ(store_.publishLocaleDirectory(Platform::android, "ko-KR", phone),
            root_ / "android/fastlane/metadata/android/ko-KR/images");
  for (const char* bad : {"en_US", "english"}) {
    try {
      store_.publishDirectory(Platform::android, bad, phone);
      FAIL() << bad;
    } catch (const AssetError& error) {
      EXPECT_EQ(error, AssetError::badRequest(std::string("invalid locale '") + bad + "'"));
    }
    for (const auto& [slot, files] : store_.listPublishedLocale(bad, Platform::android)) EXPECT_TRUE(files.empty());
  }
}

TEST_F(AssetStoreTest, ALinkOutOfTheProjectIsNeverFollowed) {
  // Where a cloned repository may carry a link, and where the images then seem to lie outside.
  struct Case {
    std::string link;
    std::string inside;
  };
  for (const Case& c : {Case{"store-assets/screenshots/phone", ""}, Case{"store-assets", "screenshots/phone"},
                        Case{"android/fastlane", "metadata/android/en-US/images/phoneScreenshots"}}) {
    SCOPED_TRACE(c.link);
    const fs::path outside = folder_.root() / "outside";
    fs::remove_all(outside);
    fs::remove_all(root_);
    fs::create_directories(outside / c.inside);
    put(outside / c.inside / "1.png", phoneShot());
    fs::create_directories((root_ / c.link).parent_path());
    fs::create_directory_symlink(outside, root_ / c.link);
    if (!c.link.starts_with("store-assets")) put(source("screenshots/phone/2.png"), phoneShot());
    const auto refused = [](const std::function<void()>& work) {
      try {
        work();
        ADD_FAILURE() << "not refused";
      } catch (const AssetError& error) {
        EXPECT_EQ(error, AssetError::badRequest("path escapes allowed root"));
      }
    };
    if (c.link.starts_with("store-assets")) {
      EXPECT_TRUE(store_.listSources(Platform::android).at("phoneScreenshots").empty());
      refused([&] { store_.upload("phoneScreenshots", phoneShot(), "x.png", Platform::android, std::nullopt, std::nullopt); });
      refused([&] { store_.upload("phoneScreenshots", phoneShot(), std::nullopt, Platform::android, 2, "en-US"); });
      refused([&] { store_.deleteSource("phoneScreenshots", "1.png", Platform::android); });
    } else {
      refused([&] { store_.publish("en-US", {"phoneScreenshots"}, Platform::android); });
      refused([&] { store_.deletePublished("en-US", "phoneScreenshots", "1.png", Platform::android); });
    }
    EXPECT_EQ(folderNames(outside / c.inside), (std::vector<std::string>{"1.png"}));
  }
}

TEST_F(AssetStoreTest, ALinkInsideTheProjectIsFollowed) {
  fs::create_directories(root_ / "art");
  fs::create_directory_symlink(root_ / "art", root_ / "store-assets");
  store_.upload("phoneScreenshots", phoneShot(), "x.png", Platform::android, std::nullopt, std::nullopt);
  EXPECT_EQ(folderNames(root_ / "art/screenshots/phone"), (std::vector<std::string>{"x.png"}));
  store_.deleteSource("phoneScreenshots", "x.png", Platform::android);
  EXPECT_EQ(folderNames(root_ / "art/screenshots/phone"), (std::vector<std::string>{}));
}

TEST_F(AssetStoreTest, PublishedLocalesAreLocaleFoldersOnly) {
  fs::create_directories(root_ / "android/fastlane/metadata/android/en-US/images");
  fs::create_directories(root_ / "android/fastlane/metadata/android/de-DE");
  fs::create_directories(root_ / "android/fastlane/metadata/android/review_information");
  EXPECT_EQ(store_.publishedLocales(Platform::android), (std::vector<std::string>{"de-DE", "en-US"}));
}

}  // namespace
}  // namespace tw::testing
