#include <gtest/gtest.h>

#include "PulledListingTestSupport.hpp"
#include "TWDomain/StoreSync/AscListingPull.hpp"
#include "TWDomain/StoreSync/ScreenshotFolders.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;

namespace {

struct ScreenshotTrees {
  TempDir dir;
  fs::path project = dir / "app";
  fs::path staging = dir / "staging";

  fs::path shot(const std::string& locale, const std::string& name, std::uint32_t w, std::uint32_t h) {
    fs::path path = staging / "fastlane/screenshots" / locale / name;
    writeFile(path, pngHeader(w, h));
    return path;
  }
  fs::path target(const std::string& locale, const std::string& folder, const std::string& name) const {
    return project / "ios/fastlane/screenshots" / locale / folder / name;
  }
};

}  // namespace

TEST(AscPullScreenshotPlan, AmbiguousDisplayTypesAreSplitByPixelSize) {
  ScreenshotTrees t;
  const fs::path iphone = t.shot("en-US", "0_APP_IPHONE_67_0.png", 1290, 2796);
  t.shot("en-US", "1_APP_IPHONE_67_1.png", 1284, 2778);  // a real 6.7-inch size: not a 6.9-inch shot
  const fs::path landscape = t.shot("en-US", "2_APP_IPHONE_67_2.png", 2868, 1320);
  writeFile(t.staging / "fastlane/screenshots/en-US/3_APP_IPHONE_67_3.png", "not an image");
  const fs::path ipad13 = t.shot("en-US", "0_APP_IPAD_PRO_3GEN_129_0.png", 2064, 2752);
  const fs::path ipad129 = t.shot("en-US", "1_APP_IPAD_PRO_3GEN_129_1.png", 2048, 2732);

  const CopyPlan plan =
      AscPull::screenshotCopyPlan(t.project, t.staging, {"en-US"}, {"iphone-67", "ipad-pro-3gen-129"});

  EXPECT_EQ(plan.copies, (std::vector<CopyPair>{
                             {iphone, t.target("en-US", "iphone69", "1.png")},
                             {landscape, t.target("en-US", "iphone69", "2.png")},
                             {ipad13, t.target("en-US", "ipad13", "1.png")},
                             {ipad129, t.target("en-US", "ipadpro3gen129", "1.png")},
                         }));
  EXPECT_TRUE(plan.notes.empty());
}

TEST(AscPullScreenshotPlan, NamedTypesTakenByNameInPlainNameOrderWithLowerCaseExtensions) {
  ScreenshotTrees t;
  const fs::path a = t.shot("de-DE", "1_APP_IPHONE_65_a.PNG", 10, 10);
  const fs::path b = t.shot("de-DE", "10_APP_IPHONE_65_b.jpeg", 5, 5);
  const fs::path c = t.shot("de-DE", "2_APP_IPHONE_65_c.JPG", 1, 1);
  t.shot("de-DE", "3_APP_IPHONE_65_d.gif", 1, 1);
  t.shot("de-DE", "4_APP_IPHONE_69_e.png", 1, 1);  // another class
  const fs::path tv = t.shot("de-DE", "0_APP_APPLE_TV_x.png", 1920, 1080);
  fs::create_directories(t.staging / "fastlane/screenshots/de-DE/5_APP_IPHONE_65_folder.png");

  const CopyPlan plan = AscPull::screenshotCopyPlan(t.project, t.staging, {"de-DE", "fr-FR"},
                                                    {"iphone-65", "apple-tv", "unknown-device"});

  EXPECT_EQ(plan.copies, (std::vector<CopyPair>{
                             {a, t.target("de-DE", "iphone65", "1.png")},
                             {b, t.target("de-DE", "iphone65", "2.jpeg")},
                             {c, t.target("de-DE", "iphone65", "3.jpg")},
                             {tv, t.target("de-DE", "appletv", "1.png")},
                         }));
  EXPECT_EQ(plan.notes, (std::vector<std::string>{"screenshots:unknown-device (de-DE)", "screenshots:iphone-65 (fr-FR)",
                                                  "screenshots:apple-tv (fr-FR)", "screenshots:unknown-device (fr-FR)"}));
}

TEST(AscPullScreenshotPlan, RequestedClassIsNotedWhenNoCandidateMatches) {
  ScreenshotTrees t;
  t.shot("en-US", "0_APP_IPAD_PRO_3GEN_129_0.png", 100, 100);  // neither iPad size
  const CopyPlan plan = AscPull::screenshotCopyPlan(t.project, t.staging, {"en-US"}, {"ipad-pro-3gen-129", "iphone-67"});
  EXPECT_TRUE(plan.copies.empty());
  EXPECT_EQ(plan.notes,
            (std::vector<std::string>{"screenshots:ipad-pro-3gen-129 (en-US)", "screenshots:iphone-67 (en-US)"}));
}

TEST(ScreenshotFolders, TablesAndStaleFiles) {
  EXPECT_EQ(ScreenshotFolders::projectFolder("ipad-pro-3gen-129"), "ipadpro3gen129");
  EXPECT_EQ(ScreenshotFolders::displayType("iphone-6-9"), "APP_IPHONE_69");
  EXPECT_EQ(ScreenshotFolders::displayType("mac"), "APP_DESKTOP");
  EXPECT_EQ(ScreenshotFolders::displayType("iphone-67"), std::nullopt);
  EXPECT_EQ(ScreenshotFolders::candidateClasses("ipad-pro-3gen-129"),
            (std::vector<std::string>{"ipad-13", "ipad-pro-3gen-129"}));

  TempDir dir;
  const fs::path folder = dir / "shots/en-US/iphone65";
  for (const char* name : {"a.PNG", "b.jpg", "notes.txt", "c.png"}) writeFile(folder / name, "x");
  writeFile(dir / "shots/en-US/other/z.png", "x");
  EXPECT_EQ(staleScreenshotFiles({folder / "c.png", folder / "new.png"}),
            (std::vector<fs::path>{folder / "a.PNG", folder / "b.jpg"}));
  EXPECT_TRUE(staleScreenshotFiles({dir / "missing/1.png"}).empty());
}
