// The Play pull engine with its outside operations faked: text staging, images, deletions,
// promotion behind a snapshot and restore; and the pull request readers.
#include <gtest/gtest.h>

#include <fstream>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/StoreSync/PlayPull.hpp"
#include "TWDomain/StoreSync/PullServiceSupport.hpp"
#include "TWDomain/StoreSync/PullTempSweeper.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testing {
namespace {
namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class PlayPullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-playpull-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    project_ = home_ / "app";
    runtime_ = home_ / "data";
    key_ = home_ / "key.json";
    write(key_, "{}");
    fs::create_directories(project_);
  }
  void TearDown() override { fs::remove_all(home_); }

  fs::path listing(const std::string& rest) const { return project_ / "android/fastlane/metadata/android" / rest; }

  // supply writes the store text, the client lists two phone screenshots and an icon.
  PlayPull engine(int supplyExit = 0) {
    PlayPull::Deps deps;
    deps.runSupplyDownload = [supplyExit](const fs::path&, const fs::path& work, const fs::path& logs,
                                                const std::string&, const std::string&, const std::string& track) {
      const fs::path locale = work / "metadata" / "android" / "en-US";
      write(locale / "title.txt", "Store title");
      write(locale / "short_description.txt", "");
      write(locale / "changelogs" / "9.txt", "nine");
      write(locale / "changelogs" / "10.txt", "ten");
      write(locale / "changelogs" / "default.txt", "default");
      PullDownloads::SupplyDownloadResult result;
      result.exitCode = supplyExit;
      result.logPath = logs / "2026-01-05T07-08-09Z-1a2b3c4d.log";
      write(result.logPath, "# supply init (track=" + track + ") exit=0\n");
      return result;
    };
    deps.fetchListingImages = [](const std::string&, const std::vector<std::string>&, const std::vector<std::string>&) {
      PlayPull::ImageListing listing;
      listing["en-US"]["phoneScreenshots"] = {{"s1", "https://img/1", "h1"}, {"", "", std::nullopt}, {"../s3", "https://img/3", "h3"}};
      listing["en-US"]["icon"] = {{"i1", "https://img/icon", "h1"}};
      return listing;
    };
    deps.downloadImage = [this](const std::string& url) {
      ++downloads_;
      return "bytes of " + url;
    };
    return PlayPull(std::move(deps));
  }

  fs::path home_, project_, runtime_, key_;
  int downloads_ = 0;
};

TEST_F(PlayPullTest, AFullPullWritesTheFastlaneTreeBehindARestorableSnapshot) {
  write(listing("en-US/title.txt"), "Local title");
  write(listing("en-US/short_description.txt"), "Local short");
  for (const char* old : {"1.png", "2.png", "3.png", "old.jpg"}) write(listing(std::string("en-US/images/phoneScreenshots/") + old), "old");
  write(listing("en-US/images/icon.jpg"), "old icon");

  const PlayPullSpec spec{PlayPullLocales::list({"en-US"}), std::vector<std::string>{"title", "short", "changelog", "video"},
                          std::vector<std::string>{"icon", "phoneScreenshots"}};
  const PlayPullResult result = engine().run(project_, runtime_, "com.example.tides", spec, {}, key_.string(), "beta");

  EXPECT_EQ(read(listing("en-US/title.txt")), "Store title");
  EXPECT_EQ(read(listing("en-US/short_description.txt")), "Local short");  // an empty store text never blanks
  EXPECT_EQ(read(listing("en-US/changelogs/default.txt")), "ten");
  EXPECT_EQ(read(listing("en-US/images/phoneScreenshots/1.png")), "bytes of https://img/icon");
  EXPECT_EQ(read(listing("en-US/images/phoneScreenshots/2.png")), "bytes of https://img/3");
  EXPECT_FALSE(fs::exists(listing("en-US/images/phoneScreenshots/3.png")));
  EXPECT_FALSE(fs::exists(listing("en-US/images/phoneScreenshots/old.jpg")));
  EXPECT_EQ(read(listing("en-US/images/icon.png")), "bytes of https://img/icon");  // the icon comes first; the same hash is copied
  EXPECT_FALSE(fs::exists(listing("en-US/images/icon.jpg")));
  EXPECT_EQ(downloads_, 2);
  EXPECT_EQ(result.logID, "2026-01-05T07-08-09Z-1a2b3c4d");
  EXPECT_EQ(result.skippedTargets, (std::vector<std::string>{"metadata:short (en-US) — store empty, kept local",
                                                            "metadata:video (en-US)"}));
  ASSERT_TRUE(result.snapshotID);
  EXPECT_FALSE(fs::exists(runtime_ / "play-pull-temp" / "x"));
  EXPECT_TRUE(fs::is_empty(runtime_ / "play-pull-temp"));

  const PullRestoreResult restored =
      PullServiceSupport::restoreSnapshot(runtime_, PlayPull::backupsFolder, project_, *result.snapshotID);
  EXPECT_FALSE(restored.restoredFiles.empty());
  EXPECT_EQ(read(listing("en-US/title.txt")), "Local title");
  EXPECT_EQ(read(listing("en-US/images/icon.jpg")), "old icon");
  EXPECT_EQ(read(listing("en-US/images/phoneScreenshots/old.jpg")), "old");
  EXPECT_FALSE(fs::exists(listing("en-US/images/icon.png")));
  EXPECT_FALSE(fs::exists(listing("en-US/changelogs/default.txt")));
}

TEST_F(PlayPullTest, FailuresBeforePromotionLeaveTheProjectUntouched) {
  write(listing("en-US/title.txt"), "Local title");
  const PlayPullSpec text{PlayPullLocales::list({"en-US"}), std::vector<std::string>{"title"}, std::nullopt};
  try {
    engine(1).run(project_, runtime_, "com.example.tides", text, {}, key_.string(), "internal");
    ADD_FAILURE() << "ran";
  } catch (const PullFailedError& error) {
    EXPECT_EQ(error.message, "fastlane supply init exited 1");
    ASSERT_TRUE(error.logPath);
  }
  EXPECT_THROW(engine().run(project_, runtime_, "p", text, {}, std::nullopt, "internal"), PullFailedError);
  const PlayPullSpec all{PlayPullLocales::all(), std::vector<std::string>{"title"}, std::nullopt};
  EXPECT_THROW(engine().run(project_, runtime_, "p", all, {"../evil", "."}, key_.string(), "internal"), PullFailedError);
  EXPECT_EQ(read(listing("en-US/title.txt")), "Local title");
}

TEST_F(PlayPullTest, ImageOnlyPullsNeedNoKeyAndKeepStoreNamesInsideTheWorkFolder) {
  const PlayPullSpec images{PlayPullLocales::list({"en-US"}), std::nullopt, std::vector<std::string>{"phoneScreenshots"}};
  const PlayPullResult result = engine().run(project_, runtime_, "p", images, {}, std::nullopt, "internal");
  EXPECT_EQ(result.logID, "no-log");
  EXPECT_EQ(result.writtenFiles.size(), 2u);
  EXPECT_EQ(PlayPull::safeNamePart("../s3/x"), ".._s3_x");
}

TEST_F(PlayPullTest, LogsAndSnapshotsAreFoundOnlyByWellFormedIds) {
  write(runtime_ / "play-pull-logs" / "run-1.log", "token ya29.a0AfH6SMBsecretsecretsecret\n");
  EXPECT_EQ(PullServiceSupport::readLog(runtime_, "play-pull-logs", "run-1").find("secretsecret"), std::string::npos);
  for (const char* bad : {"../x", "a.b", ""}) {
    try {
      PullServiceSupport::readLog(runtime_, "play-pull-logs", bad);
      ADD_FAILURE() << bad;
    } catch (const PullServiceError& error) {
      EXPECT_EQ(error.message, "invalid log id");
    }
  }
  fs::create_symlink("/etc/hostname", runtime_ / "play-pull-logs" / "link.log");
  EXPECT_THROW(PullServiceSupport::readLog(runtime_, "play-pull-logs", "link"), PullServiceError);
  try {
    PullServiceSupport::restoreSnapshot(runtime_, "play-pull-backups", project_, "2026-01-05T07-08-09Z-1a2b3c4d");
    ADD_FAILURE();
  } catch (const PullServiceError& error) {
    EXPECT_EQ(error.message, "snapshot not found");
  }
}

TEST_F(PlayPullTest, TheSweeperRemovesOnlyOldRunFolders) {
  const fs::path temp = runtime_ / "play-pull-temp";
  write(temp / "oldrun" / "f", "x");
  write(temp / "old.txt", "x");
  write(home_ / "outside" / "keep", "x");
  fs::create_directory_symlink(home_ / "outside", temp / "link");
  const auto later = std::chrono::system_clock::now() + std::chrono::hours(24 * 8);
  EXPECT_EQ(PullTempSweeper::sweep(runtime_, later), 1);
  EXPECT_FALSE(fs::exists(temp / "oldrun"));
  EXPECT_TRUE(fs::exists(temp / "old.txt"));
  EXPECT_TRUE(fs::exists(home_ / "outside" / "keep"));
  EXPECT_EQ(PullTempSweeper::sweep(runtime_, std::chrono::system_clock::now()), 0);
}

TEST(PullRequestsTest, ChecksAndReadersRefuseBadRequests) {
  AscPullSpec nothing{"editable", PlayPullLocales::all(), std::nullopt, std::nullopt, false};
  try {
    AscPullSpec::validate(nothing);
    ADD_FAILURE();
  } catch (const PullSpecError& error) {
    EXPECT_EQ(error.message, "must specify at least one of fields, device_classes, or pull_icon");
  }
  nothing.pullIcon = true;
  EXPECT_NO_THROW(AscPullSpec::validate(nothing));
  AscPullSpec both{"nope", PlayPullLocales::list({}), std::vector<std::string>{"bogus"}, std::nullopt, true};
  EXPECT_THROW(AscPullSpec::validate(both), PullSpecError);

  const JSONValue all("all"), caps("ALL"), empty = JSONValue::array(), number(5);
  EXPECT_EQ(PlayPullLocales::parse(&all, std::nullopt), PlayPullLocales::all());
  EXPECT_EQ(PlayPullLocales::parse(&caps, std::nullopt), PlayPullLocales::list({"ALL"}));
  EXPECT_EQ(PlayPullLocales::parse(nullptr, std::string("de-DE")), PlayPullLocales::list({"de-DE"}));
  EXPECT_THROW(PlayPullLocales::parse(&empty, std::nullopt), AgentError);
  EXPECT_THROW(PlayPullLocales::parse(&number, std::nullopt), AgentError);

  EXPECT_THROW(AscPullSpec::singleField(PullPresets::Preset::full, std::string("name"), PlayPullLocales::all(), "live", {}),
               AgentError);
  EXPECT_EQ(AscPullSpec::singleField(PullPresets::Preset::full, std::string("name"), PlayPullLocales::list({"en-US"}),
                                     "live", {})
                .source,
            "editable");
  const JSONValue request = JSONValue::object({{"fields", JSONValue::array({"name", 7})}, {"pullIcon", "true"}});
  const AscPullSpec parsed = AscPullSpec::parse(*request.objectValue(), std::nullopt, "live", {});
  EXPECT_EQ(parsed.fields, std::vector<std::string>{"name"});
  EXPECT_FALSE(parsed.pullIcon);
  EXPECT_FALSE(PullPresets::presetFromString("fieldsOnly"));
}

}  // namespace
}  // namespace tw::testing
