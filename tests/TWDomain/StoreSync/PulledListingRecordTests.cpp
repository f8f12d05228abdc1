#include <gtest/gtest.h>

#include "PulledListingTestSupport.hpp"
#include "TWCore/ISODate.hpp"
#include "TWDomain/StoreSync/PulledListingRecord.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;

namespace {
Instant at(const char* text) { return *ISODate::parse(text); }
}  // namespace

TEST(AscPullLastStore, MergesPullsAndKeepsUntouchedValues) {
  TempDir dir;
  const std::string bundle = "com.example/odd";
  AscPullLastStore::write(dir.path(), bundle, "live", {{"en-US", {{"name", "A"}}}}, at("2026-03-01T09:15:42.120Z"));

  const fs::path file = dir / "caches/asc-pull-last/com.example_odd.json";
  EXPECT_EQ(AscPullLastStore::fileURL(dir.path(), bundle), file);
  EXPECT_EQ(readFile(file),
            R"({"bundleId":"com.example/odd","localeSources":{"en-US":"live"},"pulledAt":"2026-03-01T09:15:42.120Z",)"
            R"("source":"live","values":{"en-US":{"name":"A"}}})");

  AscPullLastStore::write(dir.path(), bundle, "editable", {{"en-US", {{"subtitle", "B"}}}, {"de-DE", {{"name", "C"}}}},
                          at("2026-03-02T10:00:00Z"));
  const auto record = AscPullLastStore::read(dir.path(), bundle);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->bundleId, bundle);
  EXPECT_EQ(record->source, "editable");
  EXPECT_EQ(record->pulledAt, at("2026-03-02T10:00:00Z"));
  EXPECT_EQ(record->values, (AscPullLast::Values{{"en-US", {{"name", "A"}, {"subtitle", "B"}}}, {"de-DE", {{"name", "C"}}}}));
  EXPECT_EQ(record->localeSources, (std::map<std::string, std::string>{{"en-US", "editable"}, {"de-DE", "editable"}}));

  // An empty pull only moves the time and the source.
  AscPullLastStore::write(dir.path(), bundle, "live", {}, at("2026-03-03T00:00:00Z"));
  const auto third = AscPullLastStore::read(dir.path(), bundle);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->values, record->values);
  EXPECT_EQ(third->localeSources, record->localeSources);
  EXPECT_EQ(third->source, "live");
}

TEST(AscPullLastStore, OldAndDamagedFiles) {
  TempDir dir;
  const fs::path file = AscPullLastStore::fileURL(dir.path(), "com.a");
  writeFile(file, R"({"bundleId":"com.a","pulledAt":"2026-01-01T00:00:00Z","source":"editable","values":{"ja":{"name":"X"}}})");
  auto old = AscPullLastStore::read(dir.path(), "com.a");
  ASSERT_TRUE(old);
  EXPECT_FALSE(old->localeSources);
  EXPECT_EQ(old->sourceForLocale("ja"), "editable");

  AscPullLastStore::write(dir.path(), "com.a", "live", {}, at("2026-01-02T00:00:00Z"));
  EXPECT_NE(readFile(file).find(R"("localeSources":{})"), std::string::npos);

  writeFile(file, R"({"bundleId":"com.other","pulledAt":"yesterday","source":"live","values":{}})");
  EXPECT_FALSE(AscPullLastStore::read(dir.path(), "com.a"));
  AscPullLastStore::write(dir.path(), "com.a", "live", {{"ja", {{"name", "Y"}}}}, at("2026-01-03T00:00:00Z"));
  const auto fresh = AscPullLastStore::read(dir.path(), "com.a");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->bundleId, "com.a");
  EXPECT_EQ(fresh->values, (AscPullLast::Values{{"ja", {{"name", "Y"}}}}));
  EXPECT_EQ(fresh->sourceForLocale("fr-FR"), "live");
}

TEST(AscPullLastStore, GatherReadsOnlyListedLocalesAndKnownFilesUntrimmed) {
  TempDir dir;
  const fs::path meta = dir / "fastlane/metadata";
  writeFile(meta / "en-US/description.txt", "Tides.\n");
  writeFile(meta / "en-US/privacy_url.txt", "https://x.example/privacy");
  writeFile(meta / "en-US/notes.txt", "ignored");
  writeFile(meta / "de-DE/other.txt", "ignored");
  fs::create_directories(meta / "de-DE/name.txt.d");
  writeFile(meta / "fr-FR/name.txt", "not asked for");

  EXPECT_EQ(AscPullLastStore::gatherValues(dir.path(), {"en-US", "de-DE", "ja"}),
            (AscPullLast::Values{{"en-US", {{"description", "Tides.\n"}, {"privacy_url", "https://x.example/privacy"}}}}));
}

TEST(AscPullLastStore, TimestampWrittenInUTCUnderGermanLocaleAndBerlinTime) {
  GermanLocaleScope german;
  TempDir dir;
  AscPullLastStore::write(dir.path(), "com.a", "live", {}, at("2026-07-01T22:30:00.5Z"));
  EXPECT_NE(readFile(AscPullLastStore::fileURL(dir.path(), "com.a")).find(R"("pulledAt":"2026-07-01T22:30:00.500Z")"),
            std::string::npos);
}
