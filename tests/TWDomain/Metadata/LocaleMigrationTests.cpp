#include <gtest/gtest.h>

#include "MetadataTestSupport.hpp"
#include "TWDomain/LocaleMap.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;

// The migration of a project's iOS locale folders never follows a symbolic link out of the
// project: a linked locale folder is moved as the link itself, and nothing is merged through a
// link.
namespace {

struct MigrationProject {
  TempDir dir;
  fs::path root = dir / "app";
  fs::path outside = dir / "outside";
  fs::path metadata = root / "ios/fastlane/metadata";
  MigrationProject() {
    fs::create_directories(metadata);
    fs::create_directories(outside);
  }
};

bool isLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

}  // namespace

TEST(LocaleMigrationLinks, LinkedLocaleFolderMovesAsALink) {
  MigrationProject project;
  writeFile(project.outside / "ko-data/name.txt", "outside");
  fs::create_directory_symlink(project.outside / "ko-data", project.metadata / "ko-KR");

  auto renamed = LocaleMap::migrateIosFolders(project.root);
  EXPECT_EQ(renamed, (std::map<std::string, std::string>{{"ko-KR", "ko"}}));
  EXPECT_TRUE(isLink(project.metadata / "ko"));
  EXPECT_EQ(fs::read_symlink(project.metadata / "ko"), project.outside / "ko-data");
  EXPECT_EQ(readFile(project.outside / "ko-data/name.txt"), "outside");
  EXPECT_FALSE(pathExists(project.metadata / "ko-KR"));
}

TEST(LocaleMigrationLinks, NothingIsMergedThroughALink) {
  MigrationProject project;
  // The destination is a link out of the project.
  fs::create_directories(project.outside / "ja");
  fs::create_directory_symlink(project.outside / "ja", project.metadata / "ja");
  writeFile(project.metadata / "ja-JP/description.txt", "local");
  // A linked source next to an existing destination.
  writeFile(project.outside / "zh/name.txt", "outside");
  fs::create_directory_symlink(project.outside / "zh", project.metadata / "zh-CN");
  writeFile(project.metadata / "zh-Hans/name.txt", "kept");

  LocaleMap::migrateIosFolders(project.root);
  EXPECT_TRUE(fs::is_empty(project.outside / "ja"));
  EXPECT_EQ(readFile(project.metadata / "ja-JP/description.txt"), "local");
  EXPECT_EQ(readFile(project.outside / "zh/name.txt"), "outside");
  EXPECT_TRUE(isLink(project.metadata / "zh-CN"));
  EXPECT_EQ(readFile(project.metadata / "zh-Hans/name.txt"), "kept");
  EXPECT_FALSE(pathExists(project.metadata / "zh-Hans/name.txt.premigration"));
}

TEST(LocaleMigrationLinks, NestedLinkedFolderIsNotMergedInto) {
  MigrationProject project;
  fs::create_directories(project.outside / "shots");
  fs::create_directories(project.metadata / "ja");
  fs::create_directory_symlink(project.outside / "shots", project.metadata / "ja/extra");
  writeFile(project.metadata / "ja-JP/extra/notes.txt", "local");
  writeFile(project.metadata / "ja-JP/name.txt", "name");

  LocaleMap::migrateIosFolders(project.root);
  EXPECT_TRUE(fs::is_empty(project.outside / "shots"));
  EXPECT_EQ(readFile(project.metadata / "ja/name.txt"), "name");
  EXPECT_EQ(readFile(project.metadata / "ja/extra.premigration/notes.txt"), "local");
}

TEST(LocaleMigrationLinks, TreeLinkedOutOfTheProjectIsLeftAlone) {
  MigrationProject project;
  fs::remove(project.metadata);
  writeFile(project.outside / "meta/ko-KR/name.txt", "outside");
  fs::create_directory_symlink(project.outside / "meta", project.metadata);

  EXPECT_TRUE(LocaleMap::migrateIosFolders(project.root).empty());
  EXPECT_TRUE(pathExists(project.outside / "meta/ko-KR/name.txt"));
  EXPECT_FALSE(pathExists(project.outside / "meta/ko"));
}
