#include "TWExecution/FSClassifier.hpp"

#include <gtest/gtest.h>

#include "TestSupport.hpp"

namespace tw {
namespace {

using Scope = FSClassifier::RescanScope;

TEST(FSClassifierTests, KindsOfPaths) {
  FSClassifier c({"/p"}, {});
  struct Case {
    const char* path;
    std::optional<FileEventKind> kind;
  } cases[] = {
      {"/p/app/fastlane/metadata/android/en-US/changelogs/42.txt", FileEventKind::metadata},
      {"/p/app/fastlane/metadata/android/en-US/changelogs/notes", FileEventKind::metadata},
      {"/p/app/fastlane/metadata/android/en-US/images/phoneScreenshots/1.png", FileEventKind::assets},
      {"/p/app/fastlane/metadata/android/en-US/title.TXT", std::nullopt},
      {"/p/app/fastlane/screenshots/en-US/1.png", FileEventKind::assets},
      {"/p/app/ios/fastlane/metadata/review_information/shot.PNG", FileEventKind::assets},
      {"/p/app/ios/fastlane/metadata/review_information/shot.Jpeg", FileEventKind::assets},
      {"/p/app/questionnaires/answers.json", FileEventKind::answers},
      {"/p/app/ios-answers.json", FileEventKind::answers},
      {"/p/app/.tovrik-state.json", FileEventKind::state},
      {"/p/app/.play-deploy-state.json", FileEventKind::state},
      {"/p/app/pubspec.yaml", FileEventKind::pubspec},
      {"/p/app/store-assets", FileEventKind::sourceAssets},
      {"/p/app/store-assets/icon/1024.png", FileEventKind::sourceAssets},
      {"/p/README.md", std::nullopt},
      {"/p/app/lib/main.dart", std::nullopt},
  };
  for (const auto& c2 : cases) EXPECT_EQ(c.kind(c2.path), c2.kind) << c2.path;
}

TEST(FSClassifierTests, AppIdsAndNestedRoots) {
  FSClassifier c({"/p", "/p/inner"}, {});
  EXPECT_EQ(c.rootPaths(), (std::vector<std::string>{"/p/inner", "/p"}));
  EXPECT_EQ(c.appID("/p/inner/app1/pubspec.yaml"), "app1");
  EXPECT_EQ(c.appID("/p/app/pubspec.yaml"), "app");
  EXPECT_EQ(c.appID("/p/pubspec.yaml"), std::nullopt);
  EXPECT_EQ(c.appID("/p/app"), std::nullopt);
  EXPECT_EQ(c.appID("/p/my.app/pubspec.yaml"), std::nullopt);
  EXPECT_EQ(c.appID("/q/app/pubspec.yaml"), std::nullopt);
  EXPECT_EQ(c.appID("/prefix/app/pubspec.yaml"), std::nullopt);
  auto classified = c.classify("/p/pubspec.yaml");
  ASSERT_TRUE(classified);
  EXPECT_EQ(classified->kind, FileEventKind::pubspec);
  EXPECT_EQ(classified->appID, std::nullopt);
  EXPECT_EQ(c.classify("/p/README.md"), std::nullopt);
  EXPECT_EQ(c.classify("/p/a/pubspec.yaml"), (FSClassifier::Classification{FileEventKind::pubspec, "a"}));
}

TEST(FSClassifierTests, RootsReachedThroughALink) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "real");
  std::filesystem::create_symlink(dir / "real", dir / "link");
  FSClassifier c({(dir / "link").string() + "/"}, {"build"});
  auto resolved = std::filesystem::canonical(dir / "real").string();
  EXPECT_EQ(c.rootPaths().size(), 2u);
  EXPECT_EQ(c.appID((dir / "link/app/pubspec.yaml").string()), "app");
  EXPECT_EQ(c.appID(resolved + "/app/pubspec.yaml"), "app");
  EXPECT_TRUE(c.isExcluded(resolved + "/build/x"));
  EXPECT_TRUE(c.isExcluded((dir / "link/build/x").string()));
}

TEST(FSClassifierTests, Exclusions) {
  FSClassifier c({"/p"}, {"build", "archive"});
  EXPECT_TRUE(c.isExcluded("/p/build/x"));
  EXPECT_TRUE(c.isExcluded("/p/buildtools/x"));
  EXPECT_TRUE(c.isExcluded("/p/archive"));
  EXPECT_TRUE(c.isExcluded("/p/app/build/x"));
  EXPECT_TRUE(c.isExcluded("/q/app/.dart_tool/x"));
  EXPECT_TRUE(c.isExcluded("/p/app/node_modules/y/pubspec.yaml"));
  EXPECT_FALSE(c.isExcluded("/p/app/build"));
  EXPECT_FALSE(c.isExcluded("/p/app/pubspec.yaml"));

  FSClassifier none({"/p"}, {});
  EXPECT_TRUE(none.excludePrefixes().empty());
  EXPECT_FALSE(none.isExcluded("/p/build"));
  EXPECT_TRUE(none.isExcluded("/p/x/build/y"));

  FSClassifier top({"/"}, {"tmp"});
  EXPECT_EQ(top.excludePrefixes(), (std::vector<std::string>{"/tmp"}));
  EXPECT_EQ(top.appID("/app/pubspec.yaml"), "app");
}

TEST(FSClassifierTests, RescanScopes) {
  FSClassifier c({"/p", "/p/inner"}, {"build"});
  EXPECT_EQ(c.rescanScope("/p"), Scope::everything());
  EXPECT_EQ(c.rescanScope("/p/"), Scope::everything());
  EXPECT_EQ(c.rescanScope("/"), Scope::everything());
  EXPECT_EQ(c.rescanScope("/p/inner"), Scope::everything());
  EXPECT_EQ(c.rescanScope("/p/app"), Scope::app("app"));
  EXPECT_EQ(c.rescanScope("/p/app/ios/"), Scope::app("app"));
  EXPECT_EQ(c.rescanScope("/p/inner/x/lib"), Scope::app("x"));
  EXPECT_EQ(c.rescanScope("/p/app/node_modules/x"), Scope::nothing());
  EXPECT_EQ(c.rescanScope("/p/build"), Scope::nothing());
  EXPECT_EQ(c.rescanScope("/elsewhere/app"), Scope::nothing());
  EXPECT_EQ(c.rescanScope("/p/my.app"), Scope::nothing());
  EXPECT_NE(Scope::app("a"), Scope::app("b"));
}

}  // namespace
}  // namespace tw
