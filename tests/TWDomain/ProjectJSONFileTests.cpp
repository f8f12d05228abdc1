// The JSON files the application keeps in a project, read through their own services: a file
// too large to be one is reported the same way everywhere and never replaced by a save.
#include "TWDomain/ProjectJSONFile.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "DomainTestSupport.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Assets/StoreAssetRenderer.hpp"
#include "TWDomain/Competitors/CompetitorStore.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(ProjectJSONFile, AnOversizedFileIsReportedByEveryReaderAndNeverReplaced) {
  test::TempDir dir;
  const fs::path project = dir.path();
  const fs::path competitors = project / ".tovrik/competitors.json";
  const fs::path renderConfig = project / "store-assets/.skill-config.json";
  struct Case {
    const char* name;
    fs::path file;
    std::function<void()> use;
  };
  const std::vector<Case> cases = {
      {"competitor list", competitors, [&] { CompetitorStore::read(project); }},
      {"competitor save", competitors, [&] { CompetitorsService().save("tides", project, SaveCompetitorsRequest{}); }},
      {"saved render config", renderConfig, [&] { StoreAssetRenderer::loadSavedConfig(project); }},
      {"render config save", renderConfig,
       [&] { StoreAssetRenderer::saveConfig(JSONValue::object(), project, std::chrono::system_clock::now()); }},
      {"Play answers", project / "answers.json", [&] { AnswersIO::readAndroid(project); }},
  };
  constexpr std::uintmax_t kSize = 300u * 1024 * 1024;
  for (const auto& c : cases) {
    fs::create_directories(c.file.parent_path());
    test::writeFile(c.file, "{");
    fs::resize_file(c.file, kSize);  // sparse: nothing is written
    try {
      c.use();
      ADD_FAILURE() << c.name << " took the file for a missing one";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.file.filename().string() +
                                               " could not be read: larger than 33554432 bytes"),
                std::string::npos)
          << c.name << ": " << error.what();
    }
    EXPECT_EQ(fs::file_size(c.file), kSize) << c.name;
    fs::remove(c.file);
  }
  EXPECT_EQ(ProjectJSONFile::read(competitors), std::nullopt);
}

}  // namespace
}  // namespace tw
