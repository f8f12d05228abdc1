#include <gtest/gtest.h>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/TWConfig.hpp"
#include "tests/TWCore/ConfigTestSupport.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using configtest::ScratchHome;

TWConfig withRoots(std::vector<std::string> paths) {
  TWConfig config;
  for (auto& path : paths) config.portfolioRoots.push_back(TWConfig::PortfolioRoot(path, "x"));
  return config;
}

std::optional<TWConfigError> validationError(const TWConfig& config) {
  try {
    config.validateRoots();
  } catch (const TWConfigError& error) {
    return error;
  }
  return std::nullopt;
}

TEST(TWConfigDefaultsTests, DefaultsWriteTheEmptyGlobAndExcludedFoldersAndReadBackEqual) {
  TWConfig defaults = TWConfig::defaults();
  EXPECT_EQ(defaults.excludeDirs, (std::vector<std::string>{"build", ".dart_tool", "node_modules", ".git"}));
  JSONValue written = defaults.toJSON();
  EXPECT_EQ(*written["serviceAccountJsonGlob"], JSONValue(""));
  EXPECT_EQ(TWConfig::decode(AtomicFile::encodeJSON(written)), defaults);

  // Apart from those two fields the defaults are what an empty file reads as.
  TWConfig empty = TWConfig::decode("{}");
  empty.excludeDirs = defaults.excludeDirs;
  empty.serviceAccountJsonGlob = "";
  EXPECT_EQ(empty, defaults);
}

TEST(TWConfigDefaultsTests, EffectiveViewsFillAbsentSections) {
  TWConfig config;
  EXPECT_EQ(config.effectiveCodingAgent(), "claude");
  EXPECT_EQ(config.effectiveAgent(), TWConfig::Agent(true, "full", true, true, {}, std::nullopt));
  EXPECT_EQ(config.effectiveCompetitors(), TWConfig::Competitors(false, "us", "en"));
  EXPECT_EQ(config.effectiveStoreState(), TWConfig::StoreState(true, 60));
  EXPECT_EQ(config.effectiveEditor(), (TWConfig::Editor{"", std::nullopt}));

  // Absent and empty sections behave alike.
  TWConfig emptySections =
      TWConfig::decode(R"({"agent": {}, "competitors": {}, "storeState": {}, "editor": {}})");
  EXPECT_EQ(emptySections.effectiveAgent(), config.effectiveAgent());
  EXPECT_EQ(emptySections.effectiveCompetitors(), config.effectiveCompetitors());
  EXPECT_EQ(emptySections.effectiveStoreState(), config.effectiveStoreState());
  EXPECT_EQ(emptySections.effectiveEditor(), config.effectiveEditor());

  config.codingAgent = "codex";
  config.storeState = TWConfig::StoreState(false, 5);
  EXPECT_EQ(config.effectiveCodingAgent(), "codex");
  EXPECT_EQ(config.effectiveStoreState(), TWConfig::StoreState(false, 5));
}

TEST(TWConfigDefaultsTests, NormalisationExpandsTildesOnly) {
  ScratchHome scratch;
  const std::string home = scratch.home().string();
  fs::create_directories(scratch.home() / "Apps");

  TWConfig config;
  config.portfolioRoots = {TWConfig::PortfolioRoot("~/Apps", "Mine"), TWConfig::PortfolioRoot("~/a/../b", "B"),
                           TWConfig::PortfolioRoot("relative/dir", " ")};
  TWConfig::PortfolioRoot unlabelled;
  unlabelled.path = "~/Apps/";
  config.portfolioRoots.push_back(unlabelled);
  config.serviceAccountJsonGlob = "~/keys/*.json";
  config.apple.ascApiKeyJsonGlob = "~/asc/*.p8";
  config.githubPages = TWConfig::GithubPages{"~/site", "https://example.github.io//"};
  config.google.serviceAccountJson = "~/g.json";
  config.google.userOauthClientJson = "/abs/o.json";
  config.google.preferredAccount = "~me@example.com";
  config.agent = TWConfig::Agent(true, "full", true, true, {}, std::string("~/tw.sock"));
  config.skills = {{"s", "~/s.sh"}};
  config.excludeDirs = {" build "};

  TWConfig normalized = config.normalized();
  EXPECT_EQ(normalized.portfolioRoots[0].path, home + "/Apps");
  EXPECT_EQ(normalized.portfolioRoots[0].label, "Mine");
  EXPECT_EQ(normalized.portfolioRoots[1].path, home + "/a/../b");
  EXPECT_EQ(normalized.portfolioRoots[2].path, "relative/dir");
  EXPECT_EQ(normalized.portfolioRoots[2].label, " ");
  EXPECT_EQ(normalized.portfolioRoots[3].path, home + "/Apps/");
  EXPECT_EQ(normalized.portfolioRoots[3].label, "Apps");
  EXPECT_EQ(normalized.serviceAccountJsonGlob, home + "/keys/*.json");
  EXPECT_EQ(normalized.apple.ascApiKeyJsonGlob, home + "/asc/*.p8");
  EXPECT_EQ(normalized.githubPages, (TWConfig::GithubPages{home + "/site", "https://example.github.io"}));
  EXPECT_EQ(normalized.google.serviceAccountJson, home + "/g.json");
  EXPECT_EQ(normalized.google.userOauthClientJson, "/abs/o.json");
  EXPECT_EQ(normalized.google.preferredAccount, "~me@example.com");
  EXPECT_EQ(normalized.agent->socketPath, home + "/tw.sock");
  EXPECT_EQ(normalized.skills, config.skills);
  EXPECT_EQ(normalized.excludeDirs, config.excludeDirs);
  EXPECT_EQ(normalized.normalized(), normalized);

  EXPECT_FALSE(TWConfig().normalized().githubPages);
  EXPECT_EQ(TWConfig().normalized().apple.ascApiKeyJsonGlob, "");
}

TEST(TWConfigDefaultsTests, RootValidationRefusesTheSameFolderTwice) {
  ScratchHome scratch;
  fs::create_directories(scratch.home() / "Apps");
  fs::create_directory_symlink(scratch.home() / "Apps", scratch.root() / "AppsLink");
  const std::string apps = (scratch.home() / "Apps").string();

  EXPECT_EQ(validationError(withRoots({"~/Apps", apps + "/"})), TWConfigError::duplicateRootPath(apps));
  EXPECT_EQ(validationError(withRoots({(scratch.root() / "AppsLink").string(), apps})),
            TWConfigError::duplicateRootPath(apps));
  EXPECT_EQ(validationError(withRoots({})), std::nullopt);
  EXPECT_EQ(validationError(withRoots({apps, scratch.home().string()})), std::nullopt);
  // Compared as exact text: different case is a different folder on this file system.
  EXPECT_EQ(validationError(withRoots({"/tw-no-such/Apps", "/tw-no-such/apps"})), std::nullopt);
}

TEST(TWConfigDefaultsTests, RootLookupByIdentifier) {
  TWConfig config = withRoots({"/tw-no-such/one", "/tw-no-such/two"});
  const std::string second = config.portfolioRoots[1].rootId();
  ASSERT_TRUE(config.rootWithId(second));
  EXPECT_EQ(config.rootWithId(second)->path, "/tw-no-such/two");
  EXPECT_FALSE(config.rootWithId("00000000"));
  std::string upper = second;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (upper != second) {
    EXPECT_FALSE(config.rootWithId(upper));
  }
}

TEST(TWConfigDefaultsTests, ServiceAccountLookupNeedsExactlyOneMatch) {
  ScratchHome scratch;
  configtest::writeText(scratch.home() / "keys" / "a.json", "{}");
  configtest::writeText(scratch.home() / "keys" / "b.json", "{}");
  configtest::writeText(scratch.home() / "single" / "only.json", "{}");

  TWConfig config;
  EXPECT_FALSE(config.resolvedServiceAccountJson());
  config.serviceAccountJsonGlob = " \n ";
  EXPECT_FALSE(config.resolvedServiceAccountJson());
  config.serviceAccountJsonGlob = "~/keys/*.json";
  EXPECT_FALSE(config.resolvedServiceAccountJson()) << "an ambiguous pattern picks none";
  config.serviceAccountJsonGlob = "  ~/single/*.json\n";
  EXPECT_EQ(config.resolvedServiceAccountJson(), (scratch.home() / "single" / "only.json").string());
  config.serviceAccountJsonGlob = "~/none/*.json";
  EXPECT_FALSE(config.resolvedServiceAccountJson());
}

}  // namespace
}  // namespace tw
