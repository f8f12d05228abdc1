// The feature-request reply model without a display, over a real project folder: the agent's
// skill is the test writing the hand-off files; starts, toasts and delays are recorded.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Agents/FeatureReplyModel.hpp"
#include "tests/Window/Screens/Reviews/ReviewReplyFixture.hpp"

namespace tw::testing {
namespace {

using Kind = CSHandoffPhase::Kind;

class FeatureReplyModelTest : public ::testing::Test, public ReviewReplyFixture {
 protected:
  std::unique_ptr<FeatureReplyModel> makeFeature() {
    auto deps = this->deps(CSMarkerKind::featureReply);
    return std::make_unique<FeatureReplyModel>(std::move(deps), app_);
  }
  void skillWrites(const std::string& markdown) {
    store().writeMarkdown(CSMarkerKind::featureReply, markdown);
    store().appendHistory(CSMarkerKind::featureReply, {{"ts", JSONValue("2026-12-17T10:00:00Z")}});
    store().writeDone(CSMarkerKind::featureReply, "feature-reply", "2026-12-17T10:00:00Z", {});
  }
};

TEST(FeatureReplySplitTest, TheFirstSeparatorDividesMemoFromReply) {
  const std::string sep = FeatureReplyModel::separator;
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"Feasible in a week.\n" + sep + "\nHi Ada,\nThanks!", "Feasible in a week.", "Hi Ada,\nThanks!"},
      {"memo\n" + sep + "\nreply\n" + sep + "\nmore", "memo", "reply\n" + sep + "\nmore"},
      {"  just a reply \n", "(skill did not emit a feasibility memo)", "just a reply"},
      {sep, "", ""},
  };
  for (const auto& [output, memo, email] : cases) {
    EXPECT_EQ(FeatureReplyModel::split(output), std::make_pair(memo, email)) << output;
  }
}

TEST_F(FeatureReplyModelTest, StartValidatesThenSendsTheTrimmedEmailAndTheUntrimmedSender) {
  auto model = makeFeature();
  model->setEmailBody(" \n ");
  model->start();
  EXPECT_EQ(model->validationMessage(), "Paste the feature-request email first.");
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(model->phase().kind, Kind::input);

  model->setEmailBody("  Please add dark mode.\n");
  holdWork_ = true;
  model->start();
  model->start();
  EXPECT_TRUE(model->starting());
  for (auto& job : held_) job();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].feature, "cs_feature_request_reply");
  EXPECT_TRUE(requests_[0].inject && requests_[0].openPanel && requests_[0].evict && !requests_[0].restart);
  EXPECT_EQ(requests_[0].params, (HandoffService::Params{{"text", JSONValue("Please add dark mode.")}, {"senderName", JSONValue("")}}));
  EXPECT_EQ(model->phase().kind, Kind::waiting);
  EXPECT_FALSE(model->starting());
  EXPECT_FALSE(model->validationMessage());

  keepRunning_ = true;
  holdWork_ = false;
  held_.clear();
  model->reset();
  model->setEmailBody("x");
  model->start();
  EXPECT_EQ(model->phase().kind, Kind::input) << "keeping the running hand-off is no error";
  EXPECT_FALSE(model->starting());
  keepRunning_ = false;
  failure_ = "no agent";
  model->start();
  EXPECT_EQ(model->phase(), CSHandoffPhase::error("no agent"));
}

TEST_F(FeatureReplyModelTest, TheOutputLandsSplitsAndCopiesAndTeardownClearsOnlyItsOwnFiles) {
  auto model = makeFeature();
  model->setEmailBody("Dark mode please");
  model->start();
  pass(std::chrono::seconds(3));
  EXPECT_EQ(model->elapsedSec(), 3);
  skillWrites("Doable.\n" + std::string(FeatureReplyModel::separator) + "\nHi,\nsoon!");
  pass(std::chrono::milliseconds(1500));
  ASSERT_EQ(model->phase().kind, Kind::ready);
  EXPECT_EQ(model->memo(), "Doable.");
  EXPECT_EQ(model->email(), "Hi,\nsoon!");
  EXPECT_EQ(model->history().size(), 1u);
  model->copyEmail();
  EXPECT_EQ(clipboard_, "Hi,\nsoon!");
  ASSERT_FALSE(toasts_.empty());
  EXPECT_EQ(toasts_.back().title, "Copied email reply");
  EXPECT_EQ(toasts_.back().detail, "9 chars");

  model->teardown();
  EXPECT_FALSE(std::filesystem::exists(root_ / ".tovrik/cs/feature-reply/latest.md"));
  EXPECT_TRUE(std::filesystem::exists(root_ / ".tovrik/cs/feature-reply/history.jsonl"));

  // A newer hand-off of the project (another sheet or an agent tool): nothing is removed.
  auto second = makeFeature();
  second->setEmailBody("again");
  second->start();
  skillWrites("only a reply");
  lastStart_ = ReviewReplyModel::Instant(std::chrono::hours(1));
  second->teardown();
  EXPECT_TRUE(std::filesystem::exists(root_ / ".tovrik/cs/feature-reply/latest.md"));
}

TEST_F(FeatureReplyModelTest, UnreadableOutputTimeoutsAndManualPastes) {
  auto model = makeFeature();
  model->setEmailBody("Export to CSV?");
  model->start();
  store().writeMarkdown(CSMarkerKind::featureReply, std::string(CSMarkerStore::maxMarkdownBytes + 1, 'x'));
  store().writeDone(CSMarkerKind::featureReply, "feature-reply", "now", {});
  pass(std::chrono::milliseconds(1500 + 4 * 500));
  EXPECT_NE(model->phase().message.find("The done marker landed but latest.md could not be read"), std::string::npos);

  model->backToInput();
  store().clear(CSMarkerKind::featureReply);
  model->start();
  pass(FeatureReplyModel::timeout + std::chrono::seconds(2));
  EXPECT_EQ(model->phase(), CSHandoffPhase::error("Timed out waiting for the reply — copy it from the terminal and paste it below."));

  model->setManualText(" \n");
  model->useManualOutput();
  EXPECT_EQ(model->phase(), CSHandoffPhase::error("Paste the output from the terminal first."));

  // A paste while still waiting ends the wait; a marker landing later changes nothing.
  model->backToInput();
  model->start();
  model->setManualText("memo\n" + std::string(FeatureReplyModel::separator) + "\nreply");
  model->useManualOutput();
  EXPECT_EQ(model->phase().kind, Kind::ready);
  EXPECT_EQ(model->email(), "reply");
  skillWrites("other");
  pass(std::chrono::seconds(5));
  EXPECT_EQ(model->email(), "reply");
  EXPECT_EQ(model->phase().kind, Kind::ready);

  model->reset();
  EXPECT_TRUE(model->email().empty() && model->emailBody().empty() && model->memo().empty());
  EXPECT_TRUE(model->historyLoaded()) << "the history list stays";
}

}  // namespace
}  // namespace tw::testing
