#include <gtest/gtest.h>

#include "PulledListingTestSupport.hpp"
#include "TWDomain/StoreSync/AscListingPull.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;

namespace {

struct MetadataTrees {
  TempDir dir;
  fs::path project = dir / "app";
  fs::path staging = dir / "staging";

  void downloaded(const std::string& locale, const std::string& file, const std::string& text) {
    writeFile(staging / "fastlane/metadata" / locale / file, text);
  }
  void local(const std::string& locale, const std::string& file, const std::string& text) {
    writeFile(project / "ios/fastlane/metadata" / locale / file, text);
  }
  CopyPair pair(const std::string& locale, const std::string& file) const {
    return {staging / "fastlane/metadata" / locale / file, project / "ios/fastlane/metadata" / locale / file};
  }
};

PullDownloads::DeliverDownloadResult outcome(std::string out, std::string err = "", fs::path log = {}) {
  PullDownloads::DeliverDownloadResult result;
  result.exitCode = 1;
  result.stdoutText = std::move(out);
  result.stderrText = std::move(err);
  result.logPath = std::move(log);
  return result;
}

}  // namespace

TEST(AscPullMetadataPlan, StoreTextReplacesLocalButBlankStoreKeepsLocalText) {
  MetadataTrees t;
  t.downloaded("en-US", "name.txt", "Tide Tracker\n");
  t.local("en-US", "name.txt", "Old name");
  t.downloaded("en-US", "description.txt", "  \n\t\r\n");
  t.local("en-US", "description.txt", "Local description");
  t.downloaded("en-US", "subtitle.txt", " \n");  // blank in the store, no local file
  t.downloaded("en-US", "promotional_text.txt", "\n");
  t.local("en-US", "promotional_text.txt", "   ");  // blank on both sides
  t.downloaded("ja", "name.txt", "潮");

  const CopyPlan plan = AscPull::metadataCopyPlan(
      t.project, t.staging, {"en-US", "ja"}, {"name", "description", "subtitle", "promotional_text", "keywords", "icon"});

  EXPECT_EQ(plan.copies, (std::vector<CopyPair>{t.pair("en-US", "name.txt"), t.pair("en-US", "subtitle.txt"),
                                                t.pair("en-US", "promotional_text.txt"), t.pair("ja", "name.txt")}));
  EXPECT_EQ(plan.notes, (std::vector<std::string>{
                            "metadata:description (en-US) — store empty, kept local",
                            "metadata:keywords (en-US)",
                            "metadata:icon (en-US)",
                            "metadata:description (ja)",
                            "metadata:subtitle (ja)",
                            "metadata:promotional_text (ja)",
                            "metadata:keywords (ja)",
                            "metadata:icon (ja)",
                        }));
}

TEST(AscPullMetadataPlan, BlankFileCases) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool blank;
  } cases[] = {
      {"empty", "", true},
      {"spaces and breaks", " \t\r\n \n", true},
      {"unicode spaces", "\xC2\xA0\xE3\x80\x80\n", true},
      {"text", "  x  ", false},
      {"invalid utf-8 is text", "\xFF", false},
  };
  for (const auto& c : cases) {
    writeFile(dir / c.name, c.bytes);
    EXPECT_EQ(AscPull::isBlankFile(dir / c.name), c.blank) << c.name;
  }
  EXPECT_TRUE(AscPull::isBlankFile(dir / "missing"));
  fs::create_directories(dir / "folder");
  EXPECT_TRUE(AscPull::isBlankFile(dir / "folder"));
}

TEST(AscPullDeliverChecks, PhrasesFoundInOutputOrLogInAnyCase) {
  TempDir dir;
  writeFile(dir / "live.log", "[09:00:00]: \x1b[31mCould Not Find A Live Version\x1b[0m of your app\n");
  writeFile(dir / "shots.log", "Couldn't download already existing screenshots from App Store Connect\n");

  EXPECT_TRUE(AscPull::noLiveVersion(outcome("", "ERROR: No Live App Was Found")));
  EXPECT_TRUE(AscPull::noLiveVersion(outcome("nothing here", "", dir / "live.log")));
  EXPECT_FALSE(AscPull::noLiveVersion(outcome("nothing here", "", dir / "missing.log")));
  EXPECT_TRUE(AscPull::noLiveVersion(outcome("No live \x1b[1mapp\x1b[0m was found")));
  EXPECT_FALSE(AscPull::noLiveVersion(outcome("no live version, app was found")));

  EXPECT_TRUE(AscPull::screenshotsAlreadyExist(outcome("", "", dir / "shots.log")));
  EXPECT_TRUE(AscPull::screenshotsAlreadyExist(outcome("COULDN'T DOWNLOAD ALREADY EXISTING SCREENSHOTS")));
  EXPECT_FALSE(AscPull::screenshotsAlreadyExist(outcome("", "", dir / "live.log")));
}

TEST(AscPullDeliverChecks, FailureMessagePrefersTheLogsKeyErrorLine) {
  TempDir dir;
  writeFile(dir / "a.log", "[09:00:00]: Starting\n\x1b[31m[!] Could not   find App\tStore version\x1b[0m\n\n");
  writeFile(dir / "plain.log", "all good\n");

  EXPECT_EQ(AscPull::failureMessage("exited 1", outcome("Error: from output", "", dir / "a.log")),
            "exited 1 — Could not find App Store version");
  EXPECT_EQ(AscPull::failureMessage("exited 1", outcome("", "[10:11:12]: Error: bad key", dir / "plain.log")),
            "exited 1 — [10:11:12]: Error: bad key");
  EXPECT_EQ(AscPull::failureMessage("exited 1", outcome("fine", "still fine", dir / "missing.log")), "exited 1");
}

TEST(AscPullDeliverChecks, KeyErrorLineChoosesRedactsAndCuts) {
  EXPECT_EQ(AscPull::keyErrorLine("error: first\n[!] the bang\nERROR: later"), "the bang");
  EXPECT_EQ(AscPull::keyErrorLine("error: first\nnot: this\n[01:02:03]: ERROR: later\n"), "[01:02:03]: ERROR: later");
  EXPECT_EQ(AscPull::keyErrorLine("Warning: only\nfailed"), std::nullopt);
  EXPECT_EQ(AscPull::keyErrorLine(""), std::nullopt);

  const std::string longLine = "[!] " + std::string(250, 'e');
  const auto cut = AscPull::keyErrorLine(longLine);
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, std::string(199, 'e') + "…");
  EXPECT_EQ(AscPull::keyErrorLine("[!] " + std::string(200, 'e')), std::string(200, 'e'));
  // Scalars, not bytes, are counted.
  const auto wide = AscPull::keyErrorLine("[!] " + [] {
    std::string s;
    for (int i = 0; i < 201; ++i) s += "é";
    return s;
  }());
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->size(), 199 * 2 + std::string("…").size());

  EXPECT_EQ(AscPull::keyErrorLine("[!] request failed: Authorization: Bearer abc.def-123"),
            "request failed: Authorization: Bearer [REDACTED]");
}
