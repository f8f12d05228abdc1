#include <gtest/gtest.h>

#include "TWDomain/Handoffs/CodexSkillSync.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::TempDir;
using testsupport::writeText;
using Names = std::vector<std::string>;

struct SkillPack {
  TempDir home;
  fs::path source = home.path / "share/TWSkills/skills";
  fs::path destination = CodexSkillSync::defaultDestination(home.path);
  CodexSkillSync sync{source, destination};

  void ship(const std::string& name, const std::string& body) { writeText(source / name / "SKILL.md", body); }
};

TEST(CodexSkillSync, InstallsOnceThenChangesNothing) {
  SkillPack pack;
  pack.ship("kel-a", "# A");
  pack.ship("kel-b", "# B");
  writeText(pack.source / "kel-b/.hidden", "h");
  const auto first = pack.sync.sync();
  EXPECT_EQ(first.installed, (Names{"kel-a", "kel-b"}));
  EXPECT_TRUE(first.changed());
  EXPECT_EQ(readText(pack.destination / "kel-b/.hidden"), "h");
  EXPECT_EQ(readText(pack.destination / "kel-a/.tidewell-skill"), CodexSkillSync::folderDigest(pack.source / "kel-a"));

  const auto second = pack.sync.sync();
  EXPECT_EQ(second.unchanged, (Names{"kel-a", "kel-b"}));
  EXPECT_FALSE(second.changed());
  EXPECT_TRUE(second.failed.empty());
}

TEST(CodexSkillSync, ReinstallsChangedSkillsAndRemovesOnlyItsOwnLeftovers) {
  SkillPack pack;
  pack.ship("kel-a", "# A");
  pack.ship("kel-gone", "# old");
  pack.sync.sync();
  writeText(pack.destination / "kel-a/notes.txt", "added by hand");
  pack.ship("kel-a", "# A, changed");
  fs::remove_all(pack.source / "kel-gone");
  // The user's own folders, one with a shipped name, are left alone and the second not reported.
  pack.ship("mine", "# shipped now");
  writeText(pack.destination / "mine/SKILL.md", "# the user's");
  writeText(pack.destination / "scratch/SKILL.md", "# the user's");

  const auto report = pack.sync.sync();
  EXPECT_EQ(report.updated, Names{"kel-a"});
  EXPECT_EQ(report.removed, Names{"kel-gone"});
  EXPECT_EQ(report.skippedUserOwned, Names{"mine"});
  EXPECT_EQ(readText(pack.destination / "kel-a/SKILL.md"), "# A, changed");
  EXPECT_FALSE(fs::exists(pack.destination / "kel-a/notes.txt"));
  EXPECT_FALSE(fs::exists(pack.destination / ".kel-a.installing"));
  EXPECT_EQ(readText(pack.destination / "mine/SKILL.md"), "# the user's");
  EXPECT_TRUE(fs::exists(pack.destination / "scratch/SKILL.md"));

  // A marker with a trailing line break still matches; an empty one does not.
  writeText(pack.destination / "kel-a/.tidewell-skill", CodexSkillSync::folderDigest(pack.source / "kel-a") + "\n");
  EXPECT_EQ(pack.sync.sync().unchanged, (Names{"kel-a"}));
  writeText(pack.destination / "kel-a/.tidewell-skill", "");
  EXPECT_EQ(pack.sync.sync().updated, (Names{"kel-a"}));
}

// A link in the pack, or a linked folder in the destination, never pulls in or deletes what it
// points at.
TEST(CodexSkillSync, NeverFollowsLinks) {
  SkillPack pack;
  TempDir outside;
  writeText(outside.path / "secret.txt", "private");
  writeText(outside.path / CodexSkillSync::markerFileName, "x");
  pack.ship("kel-a", "# A");
  const std::string digest = CodexSkillSync::folderDigest(pack.source / "kel-a");
  fs::create_symlink(outside.path / "secret.txt", pack.source / "kel-a/secret.txt");
  EXPECT_EQ(CodexSkillSync::folderDigest(pack.source / "kel-a"), digest);
  fs::create_directories(pack.destination);
  fs::create_directory_symlink(outside.path, pack.destination / "linked");

  const auto report = pack.sync.sync();
  EXPECT_EQ(report.installed, Names{"kel-a"});
  EXPECT_TRUE(report.removed.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(pack.destination / "kel-a/secret.txt")));
  EXPECT_TRUE(fs::exists(outside.path / "secret.txt"));
}

}  // namespace
}  // namespace tw
