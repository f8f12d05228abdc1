#include <gtest/gtest.h>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Updates/AppUpdateStore.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

TEST(InstalledVersionTest, ReadsVersionAndWholeIntegerBuilds) {
  EXPECT_EQ(InstalledVersion::fromInfo(nullptr), (InstalledVersion{"0", std::nullopt}));
  const JSONValue numericBuild = JSONValue::object({{"CFBundleVersion", 42}});
  EXPECT_EQ(InstalledVersion::fromInfo(&numericBuild).build, std::nullopt);
  const JSONValue noVersion = JSONValue::object({{"CFBundleVersion", "42"}});
  EXPECT_EQ(InstalledVersion::fromInfo(&noVersion), (InstalledVersion{"0", 42}));
  struct Case {
    const char* text;
    std::optional<std::int64_t> build;
  };
  for (const Case& c : {Case{"42", 42}, Case{"+7", 7}, Case{"-3", -3}, Case{"", std::nullopt}, Case{"42.1", std::nullopt},
                        Case{" 42", std::nullopt}, Case{"+-3", std::nullopt}, Case{"99999999999999999999", std::nullopt}}) {
    EXPECT_EQ(InstalledVersion::fromTexts("1.0", c.text).build, c.build) << c.text;
  }
}

AppUpdateRecord fullRecord() {
  UpdateRelease release;
  release.version = "2.3.1";
  release.build = 42;
  release.publishedAt = *ISODate::parse("2026-01-31T09:05:00Z");
  release.size = 1234;
  release.sha256 = std::string(64, 'a');
  release.notes = {{"en", "Fixes"}};
  AppUpdateRecord record;
  record.lastKnownRelease = release;
  record.notifiedBuild = 42;
  record.notifiedAt = *ISODate::parse("2026-02-01T10:00:00Z");
  record.snoozedBuild = 42;
  record.snoozedUntil = *ISODate::parse("2026-02-02T10:00:00Z");
  record.lastRunBuild = 41;
  return record;
}

TEST(AppUpdateStoreTest, SavesAndLoadsTheRecord) {
  TempFolder folder;
  const AppUpdateStore store(folder / "state" / "app-update.json");
  EXPECT_EQ(store.load(), AppUpdateRecord{});
  store.save(fullRecord());
  EXPECT_EQ(store.load(), fullRecord());
  const std::string text = readText(store.url());
  EXPECT_NE(text.find("\"notifiedAt\" : \"2026-02-01T10:00:00Z\""), std::string::npos) << text;
  EXPECT_EQ(text.find("minimumOS"), std::string::npos);

  AppUpdateRecord onlyLastRun;
  onlyLastRun.lastRunBuild = 5;
  store.save(onlyLastRun);
  EXPECT_EQ(JSONValue::parse(readText(store.url())), JSONValue::object({{"lastRunBuild", 5}}));
}

TEST(AppUpdateStoreTest, UndecodableFilesLoadAsAnEmptyRecord) {
  TempFolder folder;
  const AppUpdateStore store(folder / "app-update.json");
  for (const char* body : {R"({"notifiedBuild":"42"})", R"({"snoozedUntil":"2026-01-31T09:05:00.500Z"})",
                           R"({"lastKnownRelease":{"version":"1","build":2}})", "not json", "[]"}) {
    writeText(store.url(), body);
    EXPECT_EQ(store.load(), AppUpdateRecord{}) << body;
  }
  writeText(store.url(), R"({"other":1,"notifiedAt":null,"lastRunBuild":3})");
  AppUpdateRecord expected;
  expected.lastRunBuild = 3;
  EXPECT_EQ(store.load(), expected);
}

}  // namespace
}  // namespace tw
