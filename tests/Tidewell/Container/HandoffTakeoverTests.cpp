#include <gtest/gtest.h>

#include <vector>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/HandoffTakeover.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::testing {
namespace {

AgentError pendingRefusal(JSONValue startedBy, JSONValue startedAt) {
  return AgentError::conflict("a privacy_policy handoff is already pending for weather_now", "handoff_pending",
                              JSONValue::Object{{"startedBy", std::move(startedBy)}, {"startedAt", std::move(startedAt)}});
}

struct Question {
  std::string feature;
  std::optional<std::string> starter;
  std::optional<Instant> startedAt;
};

class TakeoverStartTest : public ::testing::Test {
 protected:
  std::optional<HandoffService::Started> start(bool answer) {
    return HandoffTakeover::start(
        request,
        [this](const HandoffService::Request& attempt) {
          restarts.push_back(attempt.restart);
          if (!refusals.empty()) {
            AgentError next = refusals.front();
            refusals.erase(refusals.begin());
            throw next;
          }
          HandoffService::Started started;
          started.feature = attempt.feature;
          return started;
        },
        [this, answer](const std::string& feature, const std::optional<std::string>& starter,
                       const std::optional<Instant>& startedAt) {
          questions.push_back({feature, starter, startedAt});
          return answer;
        });
  }

  HandoffService::Request request{std::string("weather_now"), false, "privacy_policy", {}, true,
                                  std::nullopt,               std::nullopt, false, true, false};
  std::vector<AgentError> refusals;
  std::vector<bool> restarts;
  std::vector<Question> questions;
};

TEST_F(TakeoverStartTest, APendingHandOffIsReplacedOnlyAfterTheUserChoseToTakeItOver) {
  // The caller asked for restart: the first try still goes without it.
  refusals = {pendingRefusal("gui", "2026-03-01T10:20:30Z")};
  ASSERT_TRUE(start(true));
  EXPECT_EQ(restarts, (std::vector<bool>{false, true}));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].feature, "privacy_policy");
  EXPECT_EQ(questions[0].starter, "you");
  EXPECT_EQ(questions[0].startedAt, ISODate::parsePlain("2026-03-01T10:20:30Z"));

  restarts.clear();
  refusals = {pendingRefusal(JSONValue(), "2026-03-01T10:20:30.123456+00:00")};
  EXPECT_FALSE(start(false));
  EXPECT_EQ(restarts, std::vector<bool>{false});
  EXPECT_EQ(questions[1].starter, std::nullopt);
  EXPECT_EQ(questions[1].startedAt, std::nullopt);  // fractional seconds do not read
  EXPECT_STREQ(AppServices::HandoffTakeoverDeclined("privacy_policy").what(),
               "Kept the privacy_policy handoff that was already running.");
}

TEST_F(TakeoverStartTest, OtherRefusalsAndASecondRefusalPassOnWithoutAQuestion) {
  const std::vector<AgentError> others = {
      AgentError::conflict("busy", "lane_busy"),
      AgentError(AgentError::Code::conflict, "no reason"),
      AgentError::notFound("app", "weather_now"),
  };
  for (const AgentError& other : others) {
    SCOPED_TRACE(other.message);
    refusals = {other};
    EXPECT_THROW(start(true), AgentError);
  }
  EXPECT_TRUE(questions.empty());

  refusals = {pendingRefusal("cli", JSONValue()), pendingRefusal("cli", JSONValue())};
  EXPECT_THROW(start(true), AgentError);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].starter, "CLI");
}

}  // namespace
}  // namespace tw::testing
