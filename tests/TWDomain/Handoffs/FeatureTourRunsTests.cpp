#include <gtest/gtest.h>

#include "TWCore/TWError.hpp"
#include "TWDomain/Handoffs/FeatureTourRuns.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeText;

std::vector<std::string> timestampsOf(const std::vector<FeatureTourRun>& runs) {
  std::vector<std::string> names;
  for (const FeatureTourRun& run : runs) names.push_back(run.timestamp);
  return names;
}

TEST(FeatureTourRuns, AMissingFolderOrAFileInItsPlaceGivesNoRuns) {
  TempDir project;
  EXPECT_TRUE(FeatureTourRuns::list(project.path).empty());
  writeText(project.path / "screenshots/feature-tour", "not a folder");
  EXPECT_TRUE(FeatureTourRuns::list(project.path).empty());
  EXPECT_EQ(FeatureTourRuns::listJSON(project.path), JSONValue::array());
}

TEST(FeatureTourRuns, ListsTimestampFoldersNewestFirstWithTheirPngsByName) {
  TempDir project;
  const fs::path tours = FeatureTourRuns::folder(project.path);
  fs::create_directories(tours / "2025-06-01T10:15:30Z");
  fs::create_directories(tours / "notes");
  fs::create_directories(tours / std::string(33, '1'));
  fs::create_directories(tours / std::string(32, '2'));
  const fs::path run = tours / "2025-06-02T08:00:00Z";
  for (const char* name : {"10.png", "2.png", "01.PNG", "readme.txt", ".png"}) writeText(run / name, "x");
  fs::create_directories(run / "x.png");

  const std::vector<FeatureTourRun> runs = FeatureTourRuns::list(project.path);
  EXPECT_EQ(timestampsOf(runs),
            (std::vector<std::string>{std::string(32, '2'), "2025-06-02T08:00:00Z", "2025-06-01T10:15:30Z"}));
  const std::string prefix = "screenshots/feature-tour/2025-06-02T08:00:00Z/";
  EXPECT_EQ(runs[1], (FeatureTourRun{"2025-06-02T08:00:00Z", 3, {prefix + "01.PNG", prefix + "10.png", prefix + "2.png"}}));
  EXPECT_EQ(runs[2], (FeatureTourRun{"2025-06-01T10:15:30Z", 0, {}}));
  EXPECT_EQ(runs[1].toJSON().encoded(),
            R"({"pngCount":3,"pngPaths":[")" + prefix + R"(01.PNG",")" + prefix + R"(10.png",")" + prefix +
                R"(2.png"],"timestamp":"2025-06-02T08:00:00Z"})");
}

TEST(FeatureTourRuns, CutsToTheNewestTwentyRunsAndTheFirstHundredPngs) {
  TempDir project;
  const fs::path tours = FeatureTourRuns::folder(project.path);
  for (int day = 1; day <= 25; ++day) fs::create_directories(tours / ("2025-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day)));
  for (int shot = 0; shot < 150; ++shot) writeText(tours / "2025-01-25" / (std::to_string(1000 + shot) + ".png"), "x");

  const std::vector<FeatureTourRun> runs = FeatureTourRuns::list(project.path);
  ASSERT_EQ(runs.size(), 20u);
  EXPECT_EQ(runs.front().timestamp, "2025-01-25");
  EXPECT_EQ(runs.back().timestamp, "2025-01-06");
  EXPECT_EQ(runs.front().pngCount, 100);
  EXPECT_EQ(runs.front().pngPaths.back(), "screenshots/feature-tour/2025-01-25/1099.png");
}

TEST(FeatureTourRuns, SymbolicLinksAreNeverFollowed) {
  TempDir project;
  TempDir elsewhere;
  fs::create_directories(elsewhere.path / "2025-01-01");
  writeText(elsewhere.path / "2025-01-01/secret.png", "x");
  writeText(elsewhere.path / "outside.png", "x");

  // A linked tour folder is not read at all.
  fs::create_directories(project.path / "screenshots");
  fs::create_directory_symlink(elsewhere.path, project.path / "screenshots/feature-tour");
  EXPECT_TRUE(FeatureTourRuns::list(project.path).empty());

  // Inside a real tour folder, a linked run and a linked PNG are skipped.
  fs::remove(project.path / "screenshots/feature-tour");
  const fs::path run = FeatureTourRuns::folder(project.path) / "2025-02-01";
  fs::create_directories(run);
  writeText(run / "a.png", "x");
  fs::create_symlink(elsewhere.path / "outside.png", run / "b.png");
  fs::create_directory_symlink(elsewhere.path / "2025-01-01", FeatureTourRuns::folder(project.path) / "2025-01-01");
  const std::vector<FeatureTourRun> runs = FeatureTourRuns::list(project.path);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].pngPaths, std::vector<std::string>{"screenshots/feature-tour/2025-02-01/a.png"});
}

TEST(FeatureTourRuns, PngURLChecksTimestampThenNameThenContainment) {
  TempDir project;
  const fs::path tours = FeatureTourRuns::folder(project.path);
  EXPECT_EQ(FeatureTourRuns::pngURL(project.path, "2025-06-01T10:15:30Z", "01.png"),
            tours / "2025-06-01T10:15:30Z" / "01.png");
  struct Case {
    std::string timestamp, fileName, message;
  };
  const std::vector<Case> cases{
      {"..", "shot.png", "path escapes feature-tour directory"},
      {"2025/06", "shot.png", "malformed feature-tour timestamp"},
      {"", "shot.png", "malformed feature-tour timestamp"},
      {"2025/06", "bad name.png", "malformed feature-tour timestamp"},
      {"2025-06-01", "bad name.png", "malformed filename"},
      {"2025-06-01", "../x.png", "malformed filename"},
      {"2025-06-01", std::string(129, 'a'), "malformed filename"},
  };
  for (const Case& c : cases) {
    try {
      FeatureTourRuns::pngURL(project.path, c.timestamp, c.fileName);
      ADD_FAILURE() << c.timestamp << " " << c.fileName << " was accepted";
    } catch (const TWError& error) {
      EXPECT_EQ(error.detail(), c.message) << c.timestamp << " " << c.fileName;
    }
  }
}

}  // namespace
}  // namespace tw
