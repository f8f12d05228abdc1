#include <gtest/gtest.h>

#include "TWDomain/Privacy/PrivacyMarkerStore.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::TempFolder;
using testsupport::writeText;

TEST(PrivacyMarkerStoreTests, WrittenMarkerReadsBack) {
  TempFolder project;
  const auto time = std::chrono::system_clock::from_time_t(1772355900);  // 2026-03-01T09:05:00Z
  PrivacyMarkerStore::write(project.root(), "# P \u2014 x\n", "en", "English", "A \"b\"", "tovrik-deterministic", time);
  EXPECT_EQ(testsupport::readText(project / ".tovrik/privacy-policy.done"),
            "{\"writtenAt\": \"2026-03-01T09:05:00Z\", \"locale\": \"en\", \"language\": \"English\", \"skill\": "
            "\"tovrik-deterministic\", \"appName\": \"A \\\"b\\\"\", \"bytes\": 10}");
  const auto marker = PrivacyMarkerStore::read(project.root());
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->bytes, 10);
  EXPECT_EQ(marker->appName, "A \"b\"");
  PrivacyMarkerStore::clear(project.root());
  EXPECT_FALSE(PrivacyMarkerStore::read(project.root()));
  PrivacyMarkerStore::clear(project / "missing");
}

TEST(PrivacyMarkerStoreTests, AgentWrittenMarkersAreReadLeniently) {
  TempFolder project;
  writeText(project / ".tovrik/privacy-policy.md", "abc");
  const std::vector<std::pair<std::string, bool>> markers{{"[]", false}, {"\"x\"", false}, {"{}", true}};
  for (const auto& [text, readable] : markers) {
    writeText(project / ".tovrik/privacy-policy.done", text);
    EXPECT_EQ(PrivacyMarkerStore::read(project.root()).has_value(), readable) << text;
  }
  writeText(project / ".tovrik/privacy-policy.done",
            R"({"bytes": -5, "locale": "", "skill": null, "appName": 42, "language": true})");
  const auto marker = PrivacyMarkerStore::read(project.root());
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->bytes, 3);
  EXPECT_EQ(marker->locale, std::nullopt);
  EXPECT_EQ(marker->skill, std::nullopt);
  EXPECT_EQ(marker->appName, "42");
  EXPECT_EQ(marker->language, "true");

  writeText(project / ".tovrik/privacy-policy.md", std::string(200000, 'a'));
  EXPECT_TRUE(PrivacyMarkerStore::read(project.root()));
  writeText(project / ".tovrik/privacy-policy.md", std::string(199999, 'a') + "\u00e9");
  EXPECT_FALSE(PrivacyMarkerStore::read(project.root()));
}

}  // namespace
}  // namespace tw
