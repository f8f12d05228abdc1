#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "DomainTestSupport.hpp"
#include "TWDomain/ProjectReader.hpp"

using namespace tw;
using tw::test::readFile;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

void setAndroidNote(ProjectReader::Dictionary& state, const std::string& key, JSONValue value) {
  JSONValue section = state.count("android") && state["android"].objectValue() ? state["android"]
                                                                                 : JSONValue::object();
  JSONValue notes = section["notes"] && section["notes"]->objectValue() ? *section["notes"] : JSONValue::object();
  notes.set(key, std::move(value));
  section.set("notes", std::move(notes));
  state["android"] = std::move(section);
}

JSONValue parseFile(const std::filesystem::path& file) { return JSONValue::parse(readFile(file)); }

}  // namespace

TEST(ProjectStateFile, NoFilesReadEmptyAndUpdateCreatesTheFile) {
  TempDir dir;
  EXPECT_TRUE(ProjectReader::readProjectState(dir.path()).empty());
  EXPECT_TRUE(ProjectReader::readProjectStateStrict(dir.path()).empty());
  ProjectReader::updateProjectState(dir.path(), [](auto& state) { state["x"] = JSONValue(1); });
  EXPECT_EQ(parseFile(dir / ".tovrik-state.json"), JSONValue::object({{"x", 1}}));
}

TEST(ProjectStateFile, EarlierFileIsTheAndroidSectionAndIsKept) {
  TempDir dir;
  writeFile(dir / ".play-deploy-state.json", R"({"notes": {"track": "beta"}, "other": true})");
  auto android = ProjectReader::androidProjectState(dir.path());
  ASSERT_TRUE(android.count("notes"));
  EXPECT_EQ(android["notes"]["track"]->stringValue(), "beta");

  ProjectReader::updateProjectState(dir.path(), [](auto& state) { setAndroidNote(state, "aab_version_code", 7); });
  JSONValue written = parseFile(dir / ".tovrik-state.json");
  EXPECT_EQ(written["android"]->operator[]("other")->boolValue(), true);
  EXPECT_EQ((*(*written["android"])["notes"])["track"]->stringValue(), "beta");
  EXPECT_EQ((*(*written["android"])["notes"])["aab_version_code"]->intValue(), 7);
  EXPECT_TRUE(std::filesystem::exists(dir / ".play-deploy-state.json"));
}

TEST(ProjectStateFile, FlatFormAndSections) {
  TempDir dir;
  writeFile(dir / ".tovrik-state.json", R"({"notes": {"track": "alpha"}})");
  EXPECT_EQ(ProjectReader::androidProjectState(dir.path())["notes"]["track"]->stringValue(), "alpha");
  EXPECT_TRUE(ProjectReader::iosProjectState(dir.path()).empty());

  ProjectReader::updateProjectState(dir.path(), [](auto& state) { setAndroidNote(state, "track", "beta"); });
  JSONValue written = parseFile(dir / ".tovrik-state.json");
  EXPECT_TRUE(written["notes"]);  // the old top-level notes stay
  EXPECT_EQ(ProjectReader::androidProjectState(dir.path())["notes"]["track"]->stringValue(), "beta");

  writeFile(dir / ".tovrik-state.json", R"({"ios": {}})");
  EXPECT_TRUE(ProjectReader::androidProjectState(dir.path()).empty());
}

TEST(ProjectStateFile, DamagedFileRefusesUpdatesAndStaysUnchanged) {
  for (std::string content : {std::string("{not json"), std::string("[1, 2]")}) {
    TempDir dir;
    writeFile(dir / ".tovrik-state.json", content);
    EXPECT_TRUE(ProjectReader::readProjectState(dir.path()).empty());
    try {
      ProjectReader::updateProjectState(dir.path(), [](auto& state) { state["x"] = JSONValue(1); });
      FAIL() << "update of a damaged file succeeded";
    } catch (const ProjectReader::StateSidecarCorrupt& error) {
      std::string path = (dir / ".tovrik-state.json").string();
      EXPECT_EQ(error.path(), path);
      EXPECT_EQ(std::string(error.what()),
                path + " is not valid JSON — fix or remove it before the deploy state can be recorded");
    }
    EXPECT_EQ(readFile(dir / ".tovrik-state.json"), content);
  }
}

TEST(ProjectStateFile, EmptyFileIsReplacedAndFailedMutationWritesNothing) {
  TempDir dir;
  writeFile(dir / ".tovrik-state.json", "");
  ProjectReader::updateProjectState(dir.path(), [](auto& state) { state["x"] = JSONValue(1); });
  EXPECT_EQ(parseFile(dir / ".tovrik-state.json"), JSONValue::object({{"x", 1}}));

  EXPECT_THROW(ProjectReader::updateProjectState(dir.path(),
                                                 [](auto& state) {
                                                   state["y"] = JSONValue(2);
                                                   throw std::runtime_error("no");
                                                 }),
               std::runtime_error);
  EXPECT_EQ(parseFile(dir / ".tovrik-state.json"), JSONValue::object({{"x", 1}}));
}

TEST(ProjectStateFile, ForeignMembersSurviveAndPermissionsAreKept) {
  TempDir dir;
  writeFile(dir / ".tovrik-state.json",
            R"({"tool": {"deep": [1, {"a": null}]}, "android": {"extra": "x", "notes": {"keep": 1}}})");
  ::chmod((dir / ".tovrik-state.json").c_str(), 0640);
  ProjectReader::updateProjectState(dir.path(), [](auto& state) { setAndroidNote(state, "track", "beta"); });
  JSONValue written = parseFile(dir / ".tovrik-state.json");
  EXPECT_EQ(*written["tool"], JSONValue::parse(R"({"deep": [1, {"a": null}]})"));
  EXPECT_EQ((*written["android"])["extra"]->stringValue(), "x");
  EXPECT_EQ((*(*written["android"])["notes"])["keep"]->intValue(), 1);
  struct stat info {};
  ::stat((dir / ".tovrik-state.json").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(ProjectStateFile, ConcurrentUpdatesLoseNothing) {
  TempDir dir;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i)
        ProjectReader::updateProjectState(dir.path(), [&](auto& state) {
          state["k" + std::to_string(t) + "_" + std::to_string(i)] = JSONValue(i);
        });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ProjectReader::readProjectState(dir.path()).size(), 80u);
}
