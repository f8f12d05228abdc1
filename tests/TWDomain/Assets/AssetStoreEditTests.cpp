#include "AssetStoreTestSupport.hpp"
#include "TWDomain/Assets/AssetsFlow.hpp"
#include "tests/support/TestImages.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using testsupport::gifHeader;
using testsupport::jpegOfSize;
using testsupport::pngOfSize;

AssetError assetErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const AssetError& error) {
    return error;
  }
  ADD_FAILURE() << "no AssetError";
  return AssetError::badRequest("");
}

TEST_F(AssetStoreTest, UploadRefusesInOrderAndWritesNothing) {
  struct Case {
    std::string slot;
    std::string bytes;
    std::optional<std::int64_t> index;
    AssetError expected;
  };
  const std::vector<Case> cases{
      {"nope", "", std::nullopt, AssetError::badRequest("unknown android slot 'nope'")},
      {"phoneScreenshots", "", std::nullopt, AssetError::badRequest("empty file")},
      {"phoneScreenshots", "plain text", std::nullopt, AssetError::unprocessable("not a valid image")},
      {"phoneScreenshots", gifHeader(400, 800), std::nullopt, AssetError::unprocessable("unsupported image format 'gif'")},
      {"phoneScreenshots", jpegOfSize(400, 800, 6), std::nullopt,
       AssetError::unprocessable("image carries EXIF orientation 6 (stored rotated) \u2014 re-export it upright and "
                                 "upload again")},
      {"phoneScreenshots", pngOfSize(300, 600), std::nullopt,
       AssetError::unprocessable("300\u00D7600 rejected \u2014 phoneScreenshots requires each side \u2265 320px")},
      {"phoneScreenshots", phoneShot(), 0, AssetError::badRequest("index 0 out of range 1..8 for phoneScreenshots")},
      {"phoneScreenshots", phoneShot(), 9, AssetError::badRequest("index 9 out of range 1..8 for phoneScreenshots")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assetErrorOf([&] { store_.upload(c.slot, c.bytes, "a.png", Platform::android, c.index, std::nullopt); }),
              c.expected);
  }
  EXPECT_FALSE(fs::exists(root_ / "store-assets"));
  // The same picture saved as PNG is accepted (PNG is never tested for orientation).
  EXPECT_NO_THROW(store_.upload("phoneScreenshots", phoneShot(), "a.png", Platform::android, 2, std::nullopt));
}

TEST_F(AssetStoreTest, UploadReadsTheWholeImageBeforeSavingIt) {
  const std::string jpeg = jpegOfSize(400, 800);
  for (const std::string& damaged : {testsupport::pngCutInImageData(phoneShot()),
                                     testsupport::pngWithBadChecksum(phoneShot(), "IDAT"),
                                     jpeg.substr(0, jpeg.size() / 2)}) {
    for (const std::optional<std::int64_t> index : {std::optional<std::int64_t>(), std::optional<std::int64_t>(1)}) {
      EXPECT_EQ(assetErrorOf([&] {
                  store_.upload("phoneScreenshots", damaged, "a.png", Platform::android, index, std::nullopt);
                }),
                AssetError::unprocessable("not a valid image"));
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "store-assets"));
}

TEST_F(AssetStoreTest, NumberedUploadsJoinTheLocaleOrTheSharedSeries) {
  const fs::path phone = source("screenshots/phone");
  const auto uploadJPEG = [&] {
    return store_.upload("phoneScreenshots", jpegOfSize(400, 800), "x.jpg", Platform::android, 2, "de-DE");
  };
  const AssetFile first = uploadJPEG();
  EXPECT_EQ(first.filename, "2_de-DE.png");
  EXPECT_EQ(PixelImage::probe(testsupport::readText(phone / "2_de-DE.png")).format, "png");
  fs::remove_all(phone);

  put(phone / "1.png", phoneShot());
  put(phone / "3.png", phoneShot());
  EXPECT_EQ(uploadJPEG().filename, "2.png");
  fs::remove_all(phone);

  put(phone / "1_fr-FR.png", phoneShot());
  EXPECT_EQ(uploadJPEG().filename, "2_de-DE.png");
  EXPECT_EQ(uploadJPEG().filename, "2_de-DE.png");  // replaced, not added
  EXPECT_EQ(folderNames(phone), (std::vector<std::string>{"1_fr-FR.png", "2_de-DE.png"}));
}

TEST_F(AssetStoreTest, SingleFileSlotsKeepTheCleanedNameAndIgnoreTheIndex) {
  put(source("icons/old.png"), pngOfSize(512, 512));
  EXPECT_EQ(store_.upload("icon", pngOfSize(512, 512), "My Icon (1).PNG", Platform::android, 3, "de-DE").filename,
            "My_Icon_1.png");
  EXPECT_EQ(store_.upload("icon", pngOfSize(512, 512), std::nullopt, Platform::android, std::nullopt, std::nullopt)
                .filename,
            "upload.png");
  EXPECT_EQ(folderNames(source("icons")), (std::vector<std::string>{"My_Icon_1.png", "old.png", "upload.png"}));
}

TEST_F(AssetStoreTest, DeleteChecksTheNameAndReportsMissingFiles) {
  EXPECT_EQ(assetErrorOf([&] { store_.deleteSource("phoneScreenshots", "../x.png", Platform::android); }),
            AssetError::badRequest("invalid filename '../x.png'"));
  EXPECT_EQ(assetErrorOf([&] { store_.deleteSource("phoneScreenshots", "7.png", Platform::android); }),
            AssetError::notFound("not found: phoneScreenshots/7.png"));
  put(source("screenshots/phone/1.png"), phoneShot());
  store_.deleteSource("phoneScreenshots", "1.png", Platform::android);
  EXPECT_TRUE(folderNames(source("screenshots/phone")).empty());
}

TEST_F(AssetStoreTest, SwapsRenumberOnlyTheLocalesFiles) {
  const fs::path phone = source("screenshots/phone");
  put(phone / "1.png", phoneShot());
  store_.swapSources("phoneScreenshots", "en-US", 1, 4, Platform::android);
  EXPECT_EQ(folderNames(phone), (std::vector<std::string>{"4.png"}));
  store_.swapSources("phoneScreenshots", "en-US", 3, 3, Platform::android);
  EXPECT_EQ(folderNames(phone), (std::vector<std::string>{"4.png"}));
  fs::remove_all(phone);

  put(phone / "2_de-DE.png", phoneShot());
  put(phone / "5_de-DE.jpg", jpegOfSize(400, 800));
  put(phone / "2.png", phoneShot());
  store_.swapSources("phoneScreenshots", "de-DE", 2, 5, Platform::android);
  EXPECT_EQ(folderNames(phone), (std::vector<std::string>{"2.png", "2_de-DE.jpg", "5_de-DE.png"}));

  EXPECT_EQ(assetErrorOf([&] { store_.swapSources("icon", "en-US", 1, 2, Platform::android); }),
            AssetError::badRequest("icon is a single-file slot; swap not supported"));
}

TEST_F(AssetStoreTest, ASwapNeverReplacesAnImageOfTheSameNumber) {
  // 1.jpg and 1.png share seat 1: swapping 1 and 2 would move 2.png onto 1.png.
  const fs::path phone = source("screenshots/phone");
  put(phone / "1.jpg", jpegOfSize(400, 800));
  put(phone / "1.png", phoneShot());
  put(phone / "2.png", pngOfSize(400, 800, 1, 2, 3));
  put(phone / ".swap-1.jpg", "leftover");
  EXPECT_THROW(store_.swapSources("phoneScreenshots", "en-US", 1, 2, Platform::android), fs::filesystem_error);
  EXPECT_EQ(folderNames(phone), (std::vector<std::string>{"1.jpg", "1.png", "2.png"}));
  EXPECT_EQ(testsupport::readText(phone / "1.png"), phoneShot());
}

TEST_F(AssetStoreTest, UploadReportsFillConsecutiveSeatsAndNameEachRefusal) {
  const fs::path picked = folder_.root() / "picked";
  put(picked / "a.png", phoneShot());
  put(picked / "b.gif", testsupport::gifHeader(400, 800));
  put(picked / "c.PNG", phoneShot());
  put(picked / "d.png", "no image");
  put(picked / "e.png", pngOfSize(100, 100));
  const auto report = AssetsFlow::upload(
      store_, Platform::android, "phoneScreenshots",
      {picked / "a.png", picked / "b.gif", picked / "c.PNG", picked / "d.png", picked / "e.png", picked / "f.png"},
      std::nullopt, 3);
  EXPECT_EQ(names(report.saved), (std::vector<std::string>{"3.png", "5.png"}));
  EXPECT_EQ(report.rejected, (std::vector<std::string>{"b.gif"}));
  EXPECT_EQ(report.unreadable, (std::vector<std::string>{"f.png"}));
  EXPECT_EQ(report.errors, (std::vector<std::string>{"d.png: not a valid image",
                                                     "e.png: 100×100 — 320–3840px/side · ≤ 2:1 aspect"}));
}

TEST_F(AssetStoreTest, DeletingALocalesImagesNeverTakesTheSharedSeries) {
  const fs::path phone = source("screenshots/phone");
  for (const char* name : {"1.png", "2.png", "1_de-DE.png"}) put(phone / name, phoneShot());
  const auto none = AssetsFlow::deleteFiles(store_, Platform::android, "phoneScreenshots", "it", false);
  EXPECT_TRUE(none.deleted.empty());
  const auto own = AssetsFlow::deleteFiles(store_, Platform::android, "phoneScreenshots", "de-DE", false);
  EXPECT_EQ(own.deleted, (std::vector<std::string>{"1_de-DE.png"}));
  EXPECT_EQ(folderNames(phone), (std::vector<std::string>{"1.png", "2.png"}));
}

}  // namespace
}  // namespace tw::testing
