#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "agent-protocol/catalogue/ResourceCatalog.hpp"

namespace tw {
namespace {

using Target = ResourceCatalog::Target;
using Kind = Target::Kind;

TEST(ResourceCatalog, ParsesEveryNamedURI) {
  struct Case {
    std::string uri;
    std::optional<Target> expected;
  };
  const std::vector<Case> cases{
      {"tw://guide/get-started", Target{Kind::getStarted, {}}},
      {"tw://guide/first-app", Target{Kind::firstApp, {}}},
      {"tw://guide/extras", Target{Kind::extras, {}}},
      {"tw://setup/status", Target{Kind::setupStatus, {}}},
      {"tw://setup/extras", Target{Kind::extrasStatus, {}}},
      {"tw://skills", Target{Kind::skillsIndex, {}}},
      {"tw://skills/", Target{Kind::skillsIndex, {}}},
      {"tw://skills/kel-app-to-stores", Target::skill("kel-app-to-stores")},
      {"tw://skills/my_skill2", Target::skill("my_skill2")},
      {"tw://skills/\xed\x95\x9c\xea\xb8\x80-\xd9\xa3", Target::skill("\xed\x95\x9c\xea\xb8\x80-\xd9\xa3")},  // 한글-٣
      // Nothing that could leave the skills folder or needs decoding.
      {"tw://skills/../config", std::nullopt},
      {"tw://skills/a/b", std::nullopt},
      {"tw://skills/a.md", std::nullopt},
      {"tw://skills/a%20b", std::nullopt},
      {"tw://skills/a b", std::nullopt},
      {"tw://skills/a?x=1", std::nullopt},
      {"tw://skills/a#top", std::nullopt},
      {"tw://skills/\xff\xfe", std::nullopt},
      {"TW://guide/get-started", std::nullopt},
      {"tw://guide/get-started/", std::nullopt},
      {"tw://guide/get-started?x=1", std::nullopt},
      {"tw://guide", std::nullopt},
      {"tw://skillsx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Target::fromURI(c.uri), c.expected) << c.uri;
  }
  // A string with an embedded NUL, built with its length.
  EXPECT_EQ(Target::fromURI(std::string("tw://skills/a\0b", 15)), std::nullopt);
}

TEST(ResourceCatalog, ListsSixResourcesAndOneTemplate) {
  const auto& resources = ResourceCatalog::resources();
  ASSERT_EQ(resources.size(), 6u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"tw://guide/get-started", "text/markdown"}, {"tw://guide/first-app", "text/markdown"},
      {"tw://setup/status", "application/json"},   {"tw://guide/extras", "text/markdown"},
      {"tw://setup/extras", "application/json"},   {"tw://skills", "application/json"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(resources[i].uri, expected[i].first);
    EXPECT_EQ(resources[i].mimeType, expected[i].second);
    EXPECT_TRUE(Target::fromURI(resources[i].uri).has_value()) << resources[i].uri;
  }
  EXPECT_EQ(resources[2].name, "setup-status");
  EXPECT_EQ(resources[0].title, "Get started: from an idea to Google Play and the App Store");

  ASSERT_EQ(ResourceCatalog::templates().size(), 1u);
  EXPECT_EQ(ResourceCatalog::templates()[0].uriTemplate, "tw://skills/{name}");
  EXPECT_EQ(ResourceCatalog::templates()[0].mimeType, "text/markdown");

  EXPECT_EQ(ResourceCatalog::skillURI("kel-tidewell-extras"), "tw://skills/kel-tidewell-extras");
  EXPECT_EQ(Target::fromURI(ResourceCatalog::skillURI(ResourceCatalog::getStartedSkill)),
            Target::skill(std::string(ResourceCatalog::getStartedSkill)));
}

}  // namespace
}  // namespace tw
