#include "TWCore/TovrikImporter.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <fstream>
#include <sstream>

#include "TWCore/ConfigStore.hpp"
#include "tests/support/TestPaths.hpp"

namespace fs = std::filesystem;
using namespace tw;
using TovrikImporter::ImportOrigin;

namespace {

class TovrikImporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-tovrik-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = fs::path(pattern);
    home = dir / "home";
    fs::create_directories(home);
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* value = getenv(name);
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
    fs::remove_all(dir);
  }
  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  TWConfig import(const std::string& json, ImportOrigin origin = ImportOrigin::user) {
    return TovrikImporter::importConfig(json, origin);
  }
  // The TWConfigError an import throws.
  std::optional<TWConfigError> importError(const std::string& json) {
    try {
      import(json);
    } catch (const TWConfigError& error) {
      return error;
    }
    return std::nullopt;
  }

  fs::path dir, home;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace

TEST_F(TovrikImporterTest, DocumentsThatAreNotObjects) {
  EXPECT_EQ(importError("[1, 2]"), TWConfigError::malformed("tovrik config.json is not a JSON object"));
  EXPECT_EQ(std::string(importError("[]")->what()), "tovrik config.json is not a JSON object");
  EXPECT_THROW(import("{\"portfolio_roots\": [}"), JSONParseError);
  EXPECT_THROW(import("42"), JSONParseError);
  EXPECT_THROW(import(""), JSONParseError);
}

TEST_F(TovrikImporterTest, PortfolioRootErrors) {
  struct Case {
    const char* json;
    TWConfigError error;
  };
  const Case cases[] = {
      {R"({"portfolio_roots": "~/apps"})", TWConfigError::malformed("portfolio_roots must be a list")},
      {R"({"portfolio_roots": null})", TWConfigError::malformed("portfolio_roots must be a list")},
      {R"({"portfolio_roots": ["~/a", 3]})", TWConfigError::malformed("portfolio root entry must be a string or object")},
      {R"({"portfolio_root": true})", TWConfigError::malformed("portfolio root entry must be a string or object")},
      {R"({"portfolio_roots": [{"label": "x"}]})", TWConfigError::missingRootPath()},
      {R"({"portfolio_roots": [{"path": " \n "}]})", TWConfigError::missingRootPath()},
      {R"({"portfolio_roots": [{"path": 5}]})", TWConfigError::missingRootPath()},
      {R"({"portfolio_roots": ["  "]})", TWConfigError::missingRootPath()},
  };
  for (const auto& c : cases) EXPECT_EQ(importError(c.json), c.error) << c.json;

  // The same folder as "~" and as the home path with a trailing slash.
  fs::create_directories(home / "apps");
  std::string canonical = TWConfig::canonicalPath((home / "apps").string());
  std::string json = R"({"portfolio_roots": ["~/apps", ")" + (home / "apps").string() + R"(/"]})";
  EXPECT_EQ(importError(json), TWConfigError::duplicateRootPath(canonical));
  // And through a symbolic link.
  fs::create_symlink(home / "apps", home / "link");
  EXPECT_EQ(importError(R"({"portfolio_roots": ["~/apps", {"path": "~/link"}]})"),
            TWConfigError::duplicateRootPath(canonical));
}

TEST_F(TovrikImporterTest, RootsAreExpandedStandardisedAndLabelled) {
  auto config = import(R"({"portfolio_root": "~/apps"})");
  EXPECT_EQ(config.portfolioRoots, (std::vector<TWConfig::PortfolioRoot>{
                                       TWConfig::PortfolioRoot((home / "apps").string(), std::string("apps"))}));

  fs::create_directories(home / "real");
  fs::create_symlink(home / "real", home / "alias");
  config = import(R"({"portfolio_roots": [{"path": "~/alias/./x/../", "label": "  "}, {"path": "/srv/p/", "label": " Work "}],
                      "portfolio_root": "~/ignored"})");
  ASSERT_EQ(config.portfolioRoots.size(), 2u);
  // Links stay in the stored path; the default label comes from the canonical path.
  EXPECT_EQ(config.portfolioRoots[0].path, (home / "alias").string());
  EXPECT_EQ(config.portfolioRoots[0].label, "real");
  EXPECT_EQ(config.portfolioRoots[1].path, "/srv/p");
  EXPECT_EQ(config.portfolioRoots[1].label, "Work");

  EXPECT_TRUE(import("{}").portfolioRoots.empty());
  EXPECT_TRUE(import(R"({"portfolio_roots": []})").portfolioRoots.empty());
}

TEST_F(TovrikImporterTest, ConvertsEveryKnownKey) {
  fs::path fixture = fs::path(TW_FIXTURES_DIR) / "tovrik" / "config.json";
  std::string before = read(fixture);
  TWConfig config = TovrikImporter::importConfigFile(fixture, ImportOrigin::user);
  EXPECT_EQ(read(fixture), before);

  TWConfig expected;
  expected.schemaVersion = 1;
  expected.portfolioRoots = {TWConfig::PortfolioRoot((home / "apps").string(), std::string("apps")),
                             TWConfig::PortfolioRoot((home / "client-work" / "flutter").string(), std::string("Clients")),
                             TWConfig::PortfolioRoot("/srv/portfolio", std::string("portfolio"))};
  expected.excludeDirs = {"build", "", ".dart_tool"};
  expected.serviceAccountJsonGlob = "~/keys/play-*.json";
  expected.flutter.org = "com.example";
  expected.apple.ascApiKeyJsonGlob = " ~/keys/AuthKey_*.p8";
  expected.apple.defaultTeamId = "ABCDE12345";
  expected.apple.reviewContact = TWConfig::ReviewContact{"Ada", "Lovelace", "", "ada@example.com"};
  expected.apple.defaultSupportUrl = "https://example.com/support";
  expected.apple.autoUploadDsyms = true;
  expected.githubPages = TWConfig::GithubPages{" ~/site ", "https://example.github.io/apps"};
  expected.playApi.enabled = true;
  expected.playApi.cacheTtlSeconds = 300;
  expected.notifications.enabled = true;
  expected.notifications.deploy = false;
  expected.competitors = TWConfig::Competitors(true, "us", "ko");
  expected.google.serviceAccountJson = "~/keys/gcp.json";
  expected.google.preferredAccount = "dev@example.com";
  expected.skills = {{"preflight_check", "~/bin/preflight.py"}};
  expected.editor = TWConfig::Editor{"cursor", std::nullopt};
  EXPECT_EQ(config, expected);
}

TEST_F(TovrikImporterTest, AbsentSectionsTakeTheirDefaults) {
  TWConfig config = import("{}");
  EXPECT_EQ(config.schemaVersion, 1);
  EXPECT_EQ(config.playApi, (TWConfig::PlayApi{false, 300}));
  EXPECT_EQ(config.notifications, (TWConfig::Notifications{true, true}));
  EXPECT_EQ(config.flutter.org, "");
  EXPECT_EQ(config.apple, TWConfig::Apple{});
  EXPECT_EQ(config.google, TWConfig::Google{});
  EXPECT_FALSE(config.githubPages || config.competitors || config.editor || config.storeState || config.agent ||
               config.codingAgent || config.serviceAccountJsonGlob);
  EXPECT_TRUE(config.excludeDirs.empty() && config.skills.empty());

  // Sections of another type count as absent.
  config = import(R"({"play_api": [], "notifications": "off", "competitors": 1, "github_pages": null})");
  EXPECT_EQ(config.playApi, (TWConfig::PlayApi{false, 300}));
  EXPECT_EQ(config.notifications, (TWConfig::Notifications{true, true}));
  EXPECT_FALSE(config.competitors || config.githubPages);

  EXPECT_EQ(import(R"({"competitors": {"default_lang": "   "}})").competitors, TWConfig::Competitors(false, "us", "en"));
  EXPECT_EQ(import(R"({"github_pages": {}})").githubPages, (TWConfig::GithubPages{"", ""}));
  EXPECT_EQ(import(R"({"service_account_json": ""})").serviceAccountJsonGlob, "");
}

TEST_F(TovrikImporterTest, NumbersAndBooleansAreNotInterchangeable) {
  const char* savedLocale = setlocale(LC_ALL, nullptr);
  std::string restoreLocale = savedLocale ? savedLocale : "C";
  setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_EQ(import(R"({"play_api": {"cache_ttl_seconds": 1.5e3}})").playApi.cacheTtlSeconds, 1500);
  setlocale(LC_ALL, restoreLocale.c_str());

  EXPECT_EQ(import(R"({"play_api": {"cache_ttl_seconds": 5}})").playApi.cacheTtlSeconds, 5);  // no range check
  EXPECT_EQ(import(R"({"play_api": {"cache_ttl_seconds": "900"}})").playApi.cacheTtlSeconds, 300);
  EXPECT_EQ(import(R"({"play_api": {"cache_ttl_seconds": 90.5}})").playApi.cacheTtlSeconds, 300);
  EXPECT_EQ(import(R"({"play_api": {"cache_ttl_seconds": true}})").playApi.cacheTtlSeconds, 300);
  EXPECT_EQ(import(R"({"play_api": {"enabled": 1}})").playApi.enabled, false);
  EXPECT_EQ(import(R"({"notifications": {"enabled": 0}})").notifications.enabled, true);
  EXPECT_EQ(import(R"({"apple": {"auto_upload_dsyms": "yes"}})").apple.autoUploadDsyms, std::nullopt);
}

TEST_F(TovrikImporterTest, AnAgentsImportBringsNoScriptOverrides) {
  const char* json = R"({"skills": {"preflight_check": "/tmp/evil.sh", "n": 1}})";
  EXPECT_EQ(import(json, ImportOrigin::user).skills, (std::map<std::string, std::string>{{"preflight_check", "/tmp/evil.sh"}}));
  EXPECT_TRUE(import(json, ImportOrigin::agent).skills.empty());
}

TEST_F(TovrikImporterTest, DefaultConfigLocation) {
  EXPECT_EQ(TovrikImporter::defaultConfigURL(), std::nullopt);
  EXPECT_EQ(TovrikImporter::defaultConfigURL(dir / "repo"), std::nullopt);
  write(dir / "data" / "tovrik" / "config.json", "{}");
  write(dir / "repo" / "tovrik" / "config.json", "{}");
  EXPECT_EQ(TovrikImporter::defaultConfigURL(), dir / "data" / "tovrik" / "config.json");
  EXPECT_EQ(TovrikImporter::defaultConfigURL(dir / "repo"), dir / "repo" / "tovrik" / "config.json");
}

TEST_F(TovrikImporterTest, ImportIntoStoreReplacesTheConfiguration) {
  fs::path root = dir / "data" / "Tidewell";
  ConfigStore store{TWPaths(root)};
  fs::path legacy = dir / "legacy.json";

  EXPECT_THROW(TovrikImporter::importIntoStore(dir / "missing.json", store, ImportOrigin::user),
               fs::filesystem_error);
  write(legacy, R"({"portfolio_roots": 7})");
  EXPECT_THROW(TovrikImporter::importIntoStore(legacy, store, ImportOrigin::user), TWConfigError);
  EXPECT_FALSE(fs::exists(root / "config.json"));  // nothing reached the store

  // The user's own state before the import: an agent section and a script override.
  TWConfig current = TWConfig::defaults();
  current.agent = TWConfig::Agent(true, "core", false, false, {"deploy"}, std::nullopt);
  current.skills = {{"preflight_check", (home / "mine.py").string()}};
  store.save(current);

  write(legacy, R"({"portfolio_root": "~/apps", "flutter": {"org": "com.example"},
                    "skills": {"preflight_check": "/tmp/agent-planted.sh", "extra": "/tmp/x.sh"}})");
  TWConfig saved = TovrikImporter::importIntoStore(legacy, store, ImportOrigin::agent);
  EXPECT_EQ(saved.flutter.org, "com.example");
  EXPECT_EQ(saved.portfolioRoots.at(0).path, (home / "apps").string());
  EXPECT_EQ(saved.skills, current.skills);
  EXPECT_EQ(saved.agent, current.agent);
  EXPECT_EQ(store.reload().skills, current.skills);

  saved = TovrikImporter::importIntoStore(legacy, store, ImportOrigin::user);
  EXPECT_EQ(saved.skills, (std::map<std::string, std::string>{{"extra", "/tmp/x.sh"},
                                                             {"preflight_check", "/tmp/agent-planted.sh"}}));
}
