#include <gtest/gtest.h>

#include "TWDomain/Onboarding/SetupTask.hpp"

namespace tw {
namespace {

TEST(SetupTaskTests, AgentTaskIdsParseForgivingly) {
  const std::vector<std::pair<std::string, std::optional<SetupTask>>> cases = {
      {"  tools.xcode\n", SetupTask::developerTools},
      {"tools.", SetupTask::developerTools},
      {"PLAY_KEY", SetupTask::playKey},
      {"BuildApp", SetupTask::buildApp},
      {"playaccess", std::nullopt},
      {"playAccess", SetupTask::playKey},
      {"ascAccess", SetupTask::ascKey},
      {"check_on_apps", std::nullopt},
      {"", std::nullopt},
      {"nonsense", std::nullopt},
  };
  for (const auto& [text, task] : cases) EXPECT_EQ(SetupTasks::fromTaskID(text), task) << text;

  ASSERT_EQ(SetupTasks::allCases().size(), 37u);
  for (SetupTask task : SetupTasks::allCases()) {
    EXPECT_EQ(SetupTasks::fromRawValue(SetupTasks::rawValue(task)), task);
    EXPECT_EQ(SetupTasks::fromTaskID(SetupTasks::rawValue(task)), task);
  }
}

TEST(SetupTaskTests, ScopesSourcesAndStepMaps) {
  EXPECT_TRUE(SetupTasks::needsApp(SetupTask::release));
  EXPECT_FALSE(SetupTasks::needsApp(SetupTask::analytics));
  EXPECT_TRUE(SetupTasks::takesApp(SetupTask::analytics));
  EXPECT_EQ(SetupTasks::toString(SetupTasks::scope(SetupTask::landingPages)), "account_or_app");
  EXPECT_EQ(SetupTasks::statusSource(SetupTask::playKey),
            (SetupTasks::StatusSource{SetupTasks::StatusSource::Kind::account, "play_key"}));
  EXPECT_EQ(SetupTasks::statusSource(SetupTask::getStarted).id, "");

  EXPECT_EQ(SetupTasks::fromReleaseStep("playAccess"), SetupTask::playKey);
  EXPECT_EQ(SetupTasks::fromReleaseStep("ascAccess"), SetupTask::ascKey);
  EXPECT_EQ(SetupTasks::fromReleaseStep("buildApp"), std::nullopt);
  EXPECT_EQ(SetupTasks::fromReleaseStep("iosRelease"), std::nullopt);
  EXPECT_EQ(SetupTasks::fromManualStep(SetupTasks::ManualStepKind::ascCreateApp), SetupTask::iosStoreRecord);
}

TEST(SetupTaskTests, AgentPromptsCarryTheAppOnlyWhereTheTaskTakesOne) {
  const SetupTasks::PromptApp app{"plant_care", "Plant Care"};
  EXPECT_EQ(SetupTasks::agentPrompt(SetupTask::identity, app),
            "Set my developer identity in Tidewell: the app ID prefix and the developer name.\n\nUse Tidewell for "
            "this. First call its setup_guide tool with task \"identity\" — it has the exact steps. Then do as much as "
            "you can yourself, one step at a time, and tell me exactly what to do whenever you need me.");
  const std::string replies = SetupTasks::agentPrompt(SetupTask::reviewReplies, app);
  EXPECT_NE(replies.find("task \"review_replies\" and appId \"plant_care\" —"), std::string::npos);
  EXPECT_EQ(replies.find("Plant Care"), std::string::npos);
  EXPECT_EQ(SetupTasks::askPrompt(SetupTask::buildApp, std::nullopt),
            "Help me build the first version of my app “my app”.");
}

}  // namespace
}  // namespace tw
