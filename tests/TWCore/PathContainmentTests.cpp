#include "TWCore/PathContainment.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TWCore/PathGlob.hpp"
#include "TWCore/TWError.hpp"
#include "tests/support/TestFiles.hpp"

namespace fs = std::filesystem;
using tw::PathContainment;
using tw::PathGlob;
using tw::TWError;

namespace {

using tw::testsupport::TempDir;

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

bool escapes(const fs::path& root, const fs::path& candidate) {
  try {
    PathContainment::resolve(root, candidate, "path escapes allowed root");
    return false;
  } catch (const TWError& e) {
    EXPECT_EQ(e, TWError::pathEscapes("path escapes allowed root"));
    return true;
  }
}

}  // namespace

TEST(PathContainment, ContainmentIsDecidedAfterCanonicalisation) {
  TempDir tmp;
  const fs::path r = tmp.path / "r";
  fs::create_directory(r);
  fs::create_directory(tmp.path / "s");
  fs::create_directory(tmp.path / "rs");
  fs::create_directory_symlink("/etc", r / "l");

  EXPECT_EQ(PathContainment::resolve(r, r, "x"), r);
  EXPECT_EQ(PathContainment::resolve(r, r / "a/b/c", "x"), r / "a/b/c");  // nothing below r exists
  EXPECT_EQ(PathContainment::resolve(r, r / "a/./b/../c", "x"), r / "a/c");
  EXPECT_TRUE(escapes(r, r / "../s"));
  EXPECT_TRUE(escapes(r, tmp.path / "rs"));
  EXPECT_TRUE(escapes(r, r / "l/passwd"));
  EXPECT_TRUE(escapes(r, r / "a/../../s"));  // ".." after missing components
}

TEST(PathContainment, RootAndCandidateAreCanonicalisedAlike) {
  // Like /tmp -> /private/tmp: a root given through a link still contains its children.
  TempDir tmp;
  fs::create_directories(tmp.path / "private/r");
  fs::create_directory_symlink(tmp.path / "private", tmp.path / "alias");
  EXPECT_EQ(PathContainment::resolve(tmp.path / "alias/r", tmp.path / "alias/r/x", "x"), tmp.path / "private/r/x");
  EXPECT_EQ(PathContainment::resolve(tmp.path / "private/r", tmp.path / "alias/r/x", "x"),
            tmp.path / "private/r/x");
}

TEST(PathContainment, DanglingAndRelativeLinksAreFollowed) {
  TempDir tmp;
  const fs::path r = tmp.path / "r";
  fs::create_directories(r / "sub");
  // A dangling link pointing out of the root must not let a later create land outside.
  fs::create_symlink(tmp.path / "outside/new.txt", r / "dangling");
  EXPECT_EQ(PathContainment::canonicalize(r / "dangling"), tmp.path / "outside/new.txt");
  EXPECT_TRUE(escapes(r, r / "dangling"));
  // Relative targets are joined to the link's folder.
  fs::create_symlink("../sub/file", r / "sub/rel");
  EXPECT_EQ(PathContainment::canonicalize(r / "sub/rel"), r / "sub/file");
  fs::create_symlink("../../elsewhere", r / "sub/up");
  EXPECT_TRUE(escapes(r, r / "sub/up"));
}

TEST(PathContainment, LongLinkChainsEndInThePlatformResolution) {
  TempDir tmp;
  touch(tmp.path / "target");
  // l0 -> l1 -> ... -> l8 -> target: nine links, eight followed by hand, the rest by realpath.
  for (int i = 0; i < 9; ++i) {
    fs::path next = i == 8 ? fs::path("target") : fs::path("l" + std::to_string(i + 1));
    fs::create_symlink(next, tmp.path / ("l" + std::to_string(i)));
  }
  EXPECT_EQ(PathContainment::canonicalize(tmp.path / "l0"), tmp.path / "target");
  // A loop ends the following and leaves the path as it is.
  fs::create_symlink("loop-b", tmp.path / "loop-a");
  fs::create_symlink("loop-a", tmp.path / "loop-b");
  EXPECT_EQ(PathContainment::canonicalize(tmp.path / "loop-a/x").parent_path().parent_path(), tmp.path);
}

TEST(PathContainment, RelativeCandidatesAreTakenFromTheWorkingFolder) {
  TempDir tmp;
  fs::path before = fs::current_path();
  fs::current_path(tmp.path);
  EXPECT_EQ(PathContainment::canonicalize("a/b"), tmp.path / "a/b");
  EXPECT_EQ(PathContainment::canonicalize("a/b/"), tmp.path / "a/b");
  fs::current_path(before);
}

TEST(PathGlob, MatchesAreSortedAndNoMatchIsEmpty) {
  TempDir tmp;
  fs::create_directories(tmp.path / "k");
  touch(tmp.path / "k/b.json");
  touch(tmp.path / "k/a.json");
  touch(tmp.path / "k/c.txt");
  touch(tmp.path / "k/{x}.json");

  const char* oldHome = std::getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", tmp.path.c_str(), 1);
  auto found = PathGlob::matches("~/k/*.json");
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");

  const std::string k = (tmp.path / "k").string();
  EXPECT_EQ(found, (std::vector<std::string>{k + "/a.json", k + "/b.json", k + "/{x}.json"}));
  EXPECT_TRUE(PathGlob::matches(k + "/*.yaml").empty());
  EXPECT_TRUE(PathGlob::matches(k + "/nothing").empty());
  // No brace expansion; a backslash quotes.
  EXPECT_EQ(PathGlob::matches(k + "/{x}.json"), (std::vector<std::string>{k + "/{x}.json"}));
  EXPECT_TRUE(PathGlob::matches(k + "/{a,b}.json").empty());
  EXPECT_EQ(PathGlob::matches(k + "/\\a.json"), (std::vector<std::string>{k + "/a.json"}));
  // Folders come back without a trailing "/".
  EXPECT_EQ(PathGlob::matches(tmp.path.string() + "/*"), (std::vector<std::string>{k}));
}
