#include <gtest/gtest.h>

#include "PulledListingTestSupport.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Metadata/PullDownloads.hpp"
#include "TWDomain/StoreSync/PulledListing.hpp"
#include "TWDomain/StoreSync/PulledListingSnapshots.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;

namespace {

struct SnapshotWorld {
  TempDir dir;
  fs::path project = dir / "app";
  fs::path data = dir / "data";
  fs::path staged = dir / "staged";

  SnapshotWorld() { fs::create_directories(project); }

  fs::path stage(const std::string& name, const std::string& text) {
    writeFile(staged / name, text);
    return staged / name;
  }
  fs::path local(const std::string& relative, const std::string& text) {
    writeFile(project / relative, text);
    return project / relative;
  }
  fs::path snapshotDir(const std::string& id) const { return data / "asc-pull-backups" / id; }
};

}  // namespace

TEST(PullSnapshots, PromoteSnapshotsThenCopiesAndDeletes) {
  SnapshotWorld w;
  const fs::path name = w.local("ios/fastlane/metadata/en-US/name.txt", "old name");
  const fs::path stale = w.local("ios/fastlane/screenshots/en-US/iphone65/9.png", "old shot");
  const fs::path newShot = w.project / "ios/fastlane/screenshots/en-US/iphone65/1.png";

  const auto outcome = PullSnapshots::promote({{w.stage("name", "new name"), name}, {w.stage("shot", "png"), newShot}},
                                              {stale}, w.project, w.data, "asc-pull-backups", std::nullopt);

  EXPECT_EQ(outcome.written, (std::vector<std::string>{"ios/fastlane/metadata/en-US/name.txt",
                                                       "ios/fastlane/screenshots/en-US/iphone65/1.png"}));
  EXPECT_EQ(readFile(name), "new name");
  EXPECT_EQ(readFile(newShot), "png");
  EXPECT_FALSE(present(stale));
  EXPECT_TRUE(present(w.staged / "name"));  // copied, not moved

  ASSERT_TRUE(outcome.snapshotID);
  const fs::path snap = w.snapshotDir(*outcome.snapshotID);
  EXPECT_EQ(readFile(snap / "ios/fastlane/metadata/en-US/name.txt"), "old name");
  EXPECT_EQ(readFile(snap / "ios/fastlane/screenshots/en-US/iphone65/9.png"), "old shot");
  const auto manifest = PullSnapshots::Manifest::decode(readFile(snap / "_manifest.json"));
  EXPECT_EQ(manifest.overwrites, (std::vector<std::string>{"ios/fastlane/metadata/en-US/name.txt",
                                                           "ios/fastlane/screenshots/en-US/iphone65/9.png"}));
  EXPECT_EQ(manifest.created, (std::vector<std::string>{"ios/fastlane/screenshots/en-US/iphone65/1.png"}));
  EXPECT_EQ(manifest.snapshotID, *outcome.snapshotID);
  EXPECT_EQ(manifest.projectRoot, fs::canonical(w.project).string());
  const std::string text = readFile(snap / "_manifest.json");
  EXPECT_LT(text.find("\"overwrites\""), text.find("\"created\""));
  EXPECT_LT(text.find("\"snapshot_id\""), text.find("\"project_root\""));

  // Restoring puts the project back as it was before the pull.
  const auto restored = PullSnapshots::restore(w.project, snap);
  EXPECT_EQ(readFile(name), "old name");
  EXPECT_EQ(readFile(stale), "old shot");
  EXPECT_FALSE(present(newShot));
  EXPECT_EQ(restored.deletedFiles, (std::vector<std::string>{"ios/fastlane/screenshots/en-US/iphone65/1.png"}));
}

TEST(PullSnapshots, NothingToDoTakesNoSnapshot) {
  SnapshotWorld w;
  const auto outcome = PullSnapshots::promote({}, {}, w.project, w.data, "asc-pull-backups", std::nullopt);
  EXPECT_TRUE(outcome.written.empty());
  EXPECT_FALSE(outcome.snapshotID);
  EXPECT_FALSE(present(w.data / "asc-pull-backups"));
}

TEST(PullSnapshots, FailedCopyRestoresAndCountsWhatWasDone) {
  SnapshotWorld w;
  const fs::path a = w.local("ios/fastlane/metadata/en-US/name.txt", "A");
  const fs::path b = w.project / "ios/fastlane/metadata/en-US/subtitle.txt";  // created
  const fs::path c = w.local("ios/fastlane/metadata/en-US/keywords.txt", "C");
  try {
    PullSnapshots::promote({{w.stage("1", "new A"), a}, {w.staged / "vanished", b}, {w.stage("3", "new C"), c}}, {},
                           w.project, w.data, "asc-pull-backups", fs::path("/logs/x.log"));
    FAIL() << "promote succeeded";
  } catch (const PullFailedError& error) {
    EXPECT_EQ(error.message.rfind("pull promote failed after 1 of 3 files: ", 0), 0u) << error.message;
    ASSERT_TRUE(error.snapshotID);
    EXPECT_NE(error.message.find(". Local files were restored from snapshot " + *error.snapshotID + "."),
              std::string::npos);
    EXPECT_EQ(error.logPath, fs::path("/logs/x.log"));
  }
  EXPECT_EQ(readFile(a), "A");
  EXPECT_EQ(readFile(c), "C");
  EXPECT_FALSE(present(b));
}

TEST(PullSnapshots, TargetsOutsideTheProjectAreRefusedBeforeAnythingChanges) {
  SnapshotWorld w;
  const fs::path inside = w.local("ios/fastlane/metadata/en-US/name.txt", "keep");
  const fs::path outsideFolder = w.dir / "elsewhere";
  writeFile(outsideFolder / "victim.txt", "victim");
  fs::create_directories(w.project / "ios/fastlane/screenshots");
  fs::create_symlink(outsideFolder, w.project / "ios/fastlane/screenshots/en-US");

  struct Case {
    const char* name;
    std::vector<PullSnapshots::Move> moves;
    std::vector<fs::path> deletions;
  } cases[] = {
      {"dot-dot target", {{w.stage("x", "x"), w.project / "ios/../../escape.txt"}}, {}},
      {"target through a link", {{w.stage("x", "x"), w.project / "ios/fastlane/screenshots/en-US/victim.txt"}}, {}},
      {"deletion through a link", {}, {w.project / "ios/fastlane/screenshots/en-US/victim.txt"}},
  };
  for (const auto& c : cases) {
    std::vector<PullSnapshots::Move> moves = c.moves;
    moves.insert(moves.begin(), {w.stage("y", "changed"), inside});
    EXPECT_THROW(PullSnapshots::promote(moves, c.deletions, w.project, w.data, "asc-pull-backups", std::nullopt),
                 PullSpecError)
        << c.name;
    EXPECT_EQ(readFile(inside), "keep") << c.name;
    EXPECT_EQ(readFile(outsideFolder / "victim.txt"), "victim") << c.name;
    EXPECT_FALSE(present(w.dir / "escape.txt")) << c.name;
    EXPECT_TRUE(filesUnder(w.data).empty()) << c.name;
  }
}

TEST(PullSnapshots, RestoreRefusesForeignAndManipulatedManifests) {
  SnapshotWorld w;
  const fs::path file = w.local("a.txt", "current");
  writeFile(w.dir / "outside.txt", "outside");
  const fs::path snap = w.dir / "snap";
  writeFile(snap / "a.txt", "from snapshot");

  struct Case {
    const char* name;
    std::string manifest;
    std::string message;
  } cases[] = {
      {"foreign", R"({"overwrites":["a.txt"],"created":[],"snapshot_id":"s1","project_root":"/somewhere/else"})",
       "snapshot s1 was taken from /somewhere/else, not this project — refusing to restore it here"},
      {"absolute", R"({"overwrites":["a.txt","/etc/hosts"],"created":[],"snapshot_id":"s1"})",
       "manifest path must be relative: /etc/hosts"},
      {"escaping", R"({"overwrites":["a.txt"],"created":["../outside.txt"],"snapshot_id":"s1"})",
       "path escapes project root: ../outside.txt"},
  };
  for (const auto& c : cases) {
    writeFile(snap / "_manifest.json", c.manifest);
    try {
      PullSnapshots::restore(w.project, snap);
      ADD_FAILURE() << c.name;
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.name;
    }
    EXPECT_EQ(readFile(file), "current") << c.name;
    EXPECT_EQ(readFile(w.dir / "outside.txt"), "outside") << c.name;
  }

  fs::remove(snap / "_manifest.json");
  EXPECT_THROW(PullSnapshots::restore(w.project, snap), PullFailedError);

  // Without a project root the manifest is accepted; a file missing from the snapshot is deleted.
  w.local("gone.txt", "pulled");
  writeFile(snap / "_manifest.json", R"({"overwrites":["a.txt","gone.txt"],"created":[],"snapshot_id":"s1"})");
  const auto result = PullSnapshots::restore(w.project, snap);
  EXPECT_EQ(result.restoredFiles, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(result.deletedFiles, std::vector<std::string>{"gone.txt"});
  EXPECT_EQ(readFile(file), "from snapshot");
}

TEST(PullSnapshots, SnapshotIDIsUTCWhateverTheLocaleAndZone) {
  GermanLocaleScope german;
  const std::string id = PullSnapshots::makeSnapshotID(*ISODate::parse("2026-01-05T07:08:09Z"));
  EXPECT_TRUE(Regex("^2026-01-05T07-08-09Z-[0-9a-f]{8}$").matches(id)) << id;
}
