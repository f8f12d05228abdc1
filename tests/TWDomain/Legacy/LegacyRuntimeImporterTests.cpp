#include <gtest/gtest.h>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Legacy/LegacyRuntimeImporter.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using Outcome = LegacyRuntimeImporter::Outcome;
using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

std::vector<std::pair<Outcome, std::string>> outcomes(const LegacyRuntimeImporter::Report& report) {
  std::vector<std::pair<Outcome, std::string>> list;
  for (const auto& row : report.rows) list.emplace_back(row.outcome, row.detail);
  return list;
}

TEST(LegacyRuntimeImporterTests, EmptyFolderReportsEveryFileAbsent) {
  TempFolder source, target;
  const auto report = LegacyRuntimeImporter::importAll(source.root(), target.root(), {});
  ASSERT_EQ(report.rows.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(report.rows[i].file, LegacyRuntimeImporter::files()[i]);
    EXPECT_EQ(report.rows[i].outcome, Outcome::absent);
    EXPECT_EQ(report.rows[i].detail, "");
  }
  EXPECT_TRUE(report.updatedAggregators.empty());
}

TEST(LegacyRuntimeImporterTests, AdoptsNewerStateOnceAndKeepsTidewellsOwnKeys) {
  TempFolder source, target;
  writeText(source / "notify-state.json", R"({"seen_crash_ids": ["a", "b", 7], "seen_low_star_review_ids": ["r"]})");
  writeText(target / "notify-state.json", R"({"seen_crash_ids": ["a"], "review_platforms": ["ios"]})");
  writeText(source / "crash-aggregator-state.json", R"({"schema_version": 2})");
  writeText(source / "dau-state.json", R"({"app1": {"provisioned_at": 20}, "app2": {"provisioned_at": 5}})");
  writeText(target / "dau-state.json", R"({"app2": {"provisioned_at": 9}, "mine": {"provisioned_at": 1}})");
  writeText(source / "admob-state.json", R"({"schema_version": 2, "apps": {}})");
  writeText(source / "play-insights-state.json", R"({"schema_version": 1, "last_validated_at": 10})");
  writeText(source / "quota-state.json", "[]");
  int merges = 0;
  LegacyRuntimeImporter::Deps deps;
  deps.mergeQuota = [&](const APICounter::QuotaFilePayload&) { return ++merges > 0; };

  const auto first = LegacyRuntimeImporter::importAll(source.root(), target.root(), deps);
  const std::vector<std::pair<Outcome, std::string>> expected{
      {Outcome::imported, "2 new seen-ids merged"},
      {Outcome::skippedSchemaMismatch, "schema_version 2 \u2260 1"},
      {Outcome::absent, ""},
      {Outcome::imported, "1 app entries adopted"},
      {Outcome::absent, ""},
      {Outcome::unchanged, "source has no account/apps"},
      {Outcome::imported, "bucket recorded"},
      {Outcome::absent, ""},
      {Outcome::skippedCorrupt, "not a JSON object"}};
  EXPECT_EQ(outcomes(first), expected);
  const JSONValue notify = JSONValue::parse(readText(target / "notify-state.json"));
  EXPECT_EQ(*notify["review_platforms"], JSONValue::array({"ios"}));
  EXPECT_EQ(*notify["seen_crash_ids"], JSONValue::array({"a", "b"}));
  const JSONValue dau = JSONValue::parse(readText(target / "dau-state.json"));
  EXPECT_TRUE(dau["mine"] && dau["app1"]);
  EXPECT_EQ(*(*dau["app2"])["provisioned_at"], JSONValue(9));

  const auto second = LegacyRuntimeImporter::importAll(source.root(), target.root(), deps);
  for (const auto& row : second.rows) EXPECT_NE(row.outcome, Outcome::imported) << row.file;
  EXPECT_EQ(readText(source / "notify-state.json"),
            R"({"seen_crash_ids": ["a", "b", 7], "seen_low_star_review_ids": ["r"]})");  // never written
}

}  // namespace
}  // namespace tw
