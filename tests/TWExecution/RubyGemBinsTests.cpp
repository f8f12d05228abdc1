#include "TWExecution/RubyGemBins.hpp"

#include <gtest/gtest.h>

#include "TestSupport.hpp"

namespace tw {
namespace {

TEST(RubyGemBinsTests, VersionComponents) {
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(RubyGemBins::versionComponents("3.3.0"), (V{3, 3, 0}));
  EXPECT_EQ(RubyGemBins::versionComponents("3"), (V{3}));
  EXPECT_EQ(RubyGemBins::versionComponents("+3.-1"), (V{3, -1}));
  for (auto bad : {"", "3.", "3..0", "3.3.0-preview1", "specifications", ".3", "3.+", "99999999999999999999"})
    EXPECT_TRUE(RubyGemBins::versionComponents(bad).empty()) << bad;

  EXPECT_TRUE(RubyGemBins::compareVersions("3.3.5", "3.3.0"));
  EXPECT_FALSE(RubyGemBins::compareVersions("3.3", "3.4"));
  EXPECT_FALSE(RubyGemBins::compareVersions("3", "3.0"));
  EXPECT_TRUE(RubyGemBins::compareVersions("x", ""));
}

TEST(RubyGemBinsTests, GemDirVersion) {
  EXPECT_EQ(RubyGemBins::gemDirVersion("/gems/3.3.0/bin"), "3.3.0");
  EXPECT_EQ(RubyGemBins::gemDirVersion("/opt/homebrew/lib/ruby/gems/3.3.0/bin/"), "3.3.0");
  EXPECT_EQ(RubyGemBins::gemDirVersion("/gem/3.3.0/bin"), std::nullopt);
  EXPECT_EQ(RubyGemBins::gemDirVersion("/gems/latest/bin"), std::nullopt);
  EXPECT_EQ(RubyGemBins::gemDirVersion("3.3.0/bin"), std::nullopt);
}

TEST(RubyGemBinsTests, ListsBinFoldersNewestFirst) {
  test::TempDir dir;
  auto first = dir / "first" / "gems";
  auto second = dir / "second" / "gems";
  for (auto name : {"3.2.0", "3.3.0", "3.3.0-preview1", "2.7"}) std::filesystem::create_directories(first / name / "bin");
  std::filesystem::create_directories(first / "3.5.0");  // no bin folder
  test::writeFile(first / "3.4.0", "a file");
  std::filesystem::create_directories(second / "3.3.0" / "bin");
  auto third = dir / "third" / "gems";
  std::filesystem::create_directories(third / "3.3" / "bin");

  auto bins = RubyGemBins::binDirectories(
      {first.string(), (dir / "missing").string(), third.string(), second.string()});
  // Identical versions follow their roots; 3.3 and 3.3.0 are not ordered against each other.
  EXPECT_EQ(bins, (std::vector<std::string>{(first / "3.3.0/bin").string(), (third / "3.3/bin").string(),
                                            (second / "3.3.0/bin").string(), (first / "3.2.0/bin").string(),
                                            (first / "2.7/bin").string()}));
  EXPECT_TRUE(RubyGemBins::binDirectories({}).empty());
}

TEST(RubyGemBinsTests, CandidatesPutTheRubysSeriesFirst) {
  std::vector<std::string> folders{"/r/gems/3.2.0/bin", "/r/gems/3.3.0/bin", "/usr/bin"};
  EXPECT_EQ(RubyGemBins::candidates(folders, "3.3.5"),
            (std::vector<std::string>{"/r/gems/3.3.0/bin", "/r/gems/3.2.0/bin", "/usr/bin"}));
  EXPECT_EQ(RubyGemBins::candidates(folders, "3"), folders);
  EXPECT_EQ(RubyGemBins::candidates(folders, std::nullopt), folders);
  EXPECT_EQ(RubyGemBins::candidates(folders, "2.7.1"), folders);
}

TEST(RubyGemBinsTests, ProbesAndCachesTheRubyVersion) {
  test::TempDir dir;
  auto counter = dir / "calls";
  auto ruby = test::writeScript(dir / "ruby", "echo run >> " + counter.string() + "\n[ \"$1\" = -e ] || exit 9\n"
                                                                                  "[ \"$LANG\" = C.UTF-8 ] || exit 8\n"
                                                                                  "printf ' 3.3.5\\n'\n");
  auto word = test::writeScript(dir / "word-ruby", "echo ruby");
  auto failing = test::writeScript(dir / "failing-ruby", "echo 3.3.5; exit 1");
  std::map<std::string, std::string> env{{"HOME", dir.str()}, {"PATH", "/usr/bin:/bin"}, {"SECRET", "x"}};

  RubyGemBins::resetCache();
  Instant now = std::chrono::system_clock::now();
  EXPECT_EQ(RubyGemBins::rubyVersion(ruby.string(), now, env), "3.3.5");
  EXPECT_EQ(RubyGemBins::rubyVersion(ruby.string(), now + std::chrono::seconds(299), env), "3.3.5");
  EXPECT_EQ(test::readFile(counter), "run\n");
  EXPECT_EQ(RubyGemBins::rubyVersion(ruby.string(), now + std::chrono::seconds(300), env), "3.3.5");
  EXPECT_EQ(test::readFile(counter), "run\nrun\n");

  EXPECT_EQ(RubyGemBins::rubyVersion(word.string(), now, env), std::nullopt);
  EXPECT_EQ(RubyGemBins::rubyVersion(failing.string(), now, env), std::nullopt);
  EXPECT_EQ(RubyGemBins::rubyVersion("ruby", now, env), std::nullopt);

  // An absent answer is cached too: the script changed since, but is not asked again.
  test::writeScript(word, "echo 3.1.0");
  EXPECT_EQ(RubyGemBins::rubyVersion(word.string(), now + std::chrono::seconds(10), env), std::nullopt);
  RubyGemBins::resetCache();
  EXPECT_EQ(RubyGemBins::rubyVersion(word.string(), now, env), "3.1.0");
}

}  // namespace
}  // namespace tw
