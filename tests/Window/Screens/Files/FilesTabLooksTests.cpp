// The Files tab's display helpers, without a display: file-type symbols and tints, the
// placeholders' shapes, the tree row's relative path and the search summary.
#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Screens/Files/FileNamingSheet.hpp"
#include "Tidewell/Window/Screens/Files/FileTreeView.hpp"
#include "Tidewell/Window/Screens/Files/FileTypeIcons.hpp"
#include "Tidewell/Window/Screens/Files/FilesSidebarLists.hpp"
#include "Tidewell/Window/Screens/Files/FilesSkeletons.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

TEST(FilesTabLooks, FileTypesGoByTheLowerCasedLastExtension) {
  struct Case {
    const char* name;
    const char* symbol;
    std::optional<NamedColour> tint;
  };
  const std::vector<Case> cases{
      {"Main.DART", "chevron.left.forwardslash.chevron.right", NamedColour::blue},
      {"lib/src/app.dart", "chevron.left.forwardslash.chevron.right", NamedColour::blue},
      {"Makefile", "doc", std::nullopt},
      {"archive.tar.gz", "doc.zipper", std::nullopt},
      {"release.mobileprovision", "key.fill", NamedColour::red},
      {"upload.p8", "key.fill", NamedColour::red},
      {"App.java", "chevron.left.forwardslash.chevron.right", std::nullopt},
      {"plugin.swift", "chevron.left.forwardslash.chevron.right", NamedColour::orange},
      {"icon.svg", "chevron.left.slash.chevron.right", std::nullopt},
      {"style.scss", "chevron.left.slash.chevron.right", NamedColour::purple},
      {"config.plist", "curlybraces", std::nullopt},
      {"pubspec.yaml", "curlybraces", NamedColour::yellow},
      {"app_en.arb", "curlybraces", NamedColour::yellow},
      {".env", "doc", std::nullopt},
  };
  testing::offscreenApplication();
  for (const auto& c : cases) {
    EXPECT_STREQ(fileTypeSymbol(c.name), c.symbol) << c.name;
    EXPECT_EQ(fileTypeTintName(c.name), c.tint) << c.name;
    EXPECT_FALSE(symbolIcon(fileTypeSymbol(c.name)).isNull()) << c.name;
  }
}

TEST(FilesTabLooks, PlaceholdersHaveTheirFixedShapes) {
  const auto& depths = treeSkeletonDepths();
  EXPECT_EQ(depths, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 0, 0, 0, 0, 0}));
  std::vector<int> names;
  std::vector<int> folders;
  for (int i = 0; i < 8; ++i) {
    names.push_back(skeletonNameBarWidth(i));
    folders.push_back(skeletonFolderBarWidth(i));
  }
  EXPECT_EQ(names, (std::vector<int>{50, 110, 95, 80, 65, 50, 110, 95}));
  EXPECT_EQ(folders, (std::vector<int>{40, 56, 72, 88, 40, 56, 72, 88}));
  EXPECT_EQ(fileTreeSkeletonRows(depths, false).size(), 17u * 2);
  EXPECT_EQ(fileTreeSkeletonRows(std::vector<int>(8, 0), true).size(), 8u * 3);
  EXPECT_TRUE(fileTreeSkeletonRows({}, false).empty());
  // A depth-3 row starts its badge 42 further in than a depth-0 row.
  EXPECT_DOUBLE_EQ(fileTreeSkeletonRow(0, 3, false, 0)[0].rect.left() - fileTreeSkeletonRow(0, 0, false, 0)[0].rect.left(), 42);
  // One summary bar, five headers of four pieces, twelve match rows of two.
  EXPECT_EQ(searchResultsSkeleton(300).size(), 1u + 5 * 4 + 12 * 2);
}

TEST(FilesTabLooks, TextsMadeFromPathsAndCounts) {
  EXPECT_EQ(AXID::stableHash("abc"), "885c8b");
  EXPECT_EQ(FileTreeView::relativePath("/p/app/lib/a.dart", "/p/app"), "lib/a.dart");
  EXPECT_EQ(FileTreeView::relativePath("/p/app/lib/a.dart", "/p/ap"), "a.dart");
  using Kind = FilesTabModel::NamingAction::Kind;
  EXPECT_EQ(FileNamingSheet::folderLine({Kind::rename, "/p/app/lib/main.dart"}, "/p/app"), "lib/main.dart");
  EXPECT_EQ(FileNamingSheet::folderLine({Kind::newFile, "/p/my_app"}, "/p/my_app"), "in my_app");
  EXPECT_EQ(FileNamingSheet::folderLine({Kind::newFolder, "/p/app/lib/src"}, "/p/app"), "in lib/src");
  EXPECT_EQ(FileNamingSheet::folderLine({Kind::newFile, "/tmp/x"}, "/p/app"), "in x");
  EXPECT_FALSE(FileNamingSheet::isValid("  \t"));
  EXPECT_FALSE(FileNamingSheet::isValid("a/b"));
  EXPECT_TRUE(FileNamingSheet::isValid(" a b "));
  EXPECT_EQ(SearchResultsListModel::summaryText(1, 1, false), "1 match in 1 file");
  EXPECT_EQ(SearchResultsListModel::summaryText(3, 1, false), "3 matches in 1 file");
  EXPECT_EQ(SearchResultsListModel::summaryText(5, 2, false), "5 matches in 2 files");
  EXPECT_EQ(SearchResultsListModel::summaryText(500, 40, true), "first 500 matches · narrow the query for the rest");
}

}  // namespace
}  // namespace tw
