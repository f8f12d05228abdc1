// The single-review reply model without a display, over a real project folder: the agent's skill
// is a test that writes the hand-off files, the hand-off service records starts in a variable.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "Tidewell/Container/AppServices.hpp"
#include "tests/Window/Screens/Reviews/ReviewReplyFixture.hpp"

namespace tw::testing {
namespace {

using Kind = CSHandoffPhase::Kind;

class ReviewReplyModelTest : public ::testing::Test, public ReviewReplyFixture {};

TEST_F(ReviewReplyModelTest, ThePlatformFollowsTheAppAndANewOneDropsTheReviewId) {
  EXPECT_EQ(make(Platform::ios)->platform(), Platform::ios);
  app_.platforms = {Platform::android};
  EXPECT_EQ(make(Platform::ios)->platform(), Platform::android);
  app_.platforms = {};
  EXPECT_EQ(make(Platform::ios)->platform(), Platform::android);

  auto model = make();
  model->setReviewId("gp:123");
  model->setPlatform(Platform::android);
  EXPECT_EQ(model->reviewId(), "gp:123");
  model->setPlatform(Platform::ios);
  EXPECT_FALSE(model->reviewId());
}

TEST_F(ReviewReplyModelTest, StartValidatesAndSendsOnlyTheGivenFields) {
  auto model = make(Platform::ios);
  model->setReviewText(" \n  \n");
  model->start();
  EXPECT_EQ(model->validationMessage(), "Paste a review first.");
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(model->phase().kind, Kind::input);

  model->setReviewText("  Crashes on launch \n");
  model->setReviewerName("  Ada \n");
  model->setReviewId("");
  model->setRating(2);
  EXPECT_EQ(model->validationMessage(), "Paste a review first.");  // typing leaves it
  holdWork_ = true;
  model->start();
  model->start();  // the first start is still in flight
  for (auto& job : held_) job();
  ASSERT_EQ(requests_.size(), 1u);
  const auto& params = requests_[0].params;
  EXPECT_EQ(requests_[0].feature, "cs_review_reply");
  EXPECT_TRUE(requests_[0].inject && requests_[0].openPanel && requests_[0].evict && !requests_[0].restart);
  EXPECT_EQ(params.at("text"), JSONValue("Crashes on launch"));
  EXPECT_EQ(params.at("platform"), JSONValue("ios"));
  EXPECT_EQ(params.at("rating"), JSONValue(2));
  EXPECT_EQ(params.at("reviewerName"), JSONValue("Ada \n"));
  EXPECT_FALSE(params.count("reviewId"));
  EXPECT_FALSE(model->validationMessage());
  EXPECT_EQ(model->phase().kind, Kind::waiting);
  EXPECT_FALSE(model->starting());

  model->reset();
  model->setReviewText("x");
  model->setReviewerName("   ");
  holdWork_ = false;
  model->start();
  EXPECT_FALSE(requests_.back().params.count("reviewerName"));
  EXPECT_FALSE(requests_.back().params.count("rating"));
}

TEST_F(ReviewReplyModelTest, TheSkillsReplyIsTakenWhenItsDoneMarkerLands) {
  auto model = make();
  model->setReviewText("Great app");
  model->start();
  pass(std::chrono::seconds(10));
  EXPECT_EQ(model->elapsedSec(), 10);
  skillAnswers("\n   Thank you so much!\n\n\n");
  pass(std::chrono::milliseconds(1500));
  EXPECT_EQ(model->phase().kind, Kind::ready);
  EXPECT_EQ(model->reply(), "Thank you so much!");
  ASSERT_EQ(model->history().size(), 1u);
  EXPECT_TRUE(model->historyLoaded());
  pass(std::chrono::seconds(5));
  EXPECT_LE(model->elapsedSec(), 11);

  model->copyReply();
  EXPECT_EQ(clipboard_, "Thank you so much!");
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0].title, "Copied to clipboard");
  EXPECT_EQ(toasts_[0].detail, "18 chars");
}

TEST_F(ReviewReplyModelTest, UnreadableMarkersTimeoutsAndAnotherSheetsHandoffEndInErrors) {
  auto model = make();
  model->setReviewText("Great app");
  model->start();
  store().writeMarkdown(CSMarkerKind::reviewReply, std::string(CSMarkerStore::maxMarkdownBytes + 1, 'x'));
  store().writeDone(CSMarkerKind::reviewReply, "review-reply", "now", {});
  pass(std::chrono::milliseconds(1500 + 4 * 500));
  EXPECT_EQ(model->phase().kind, Kind::error);
  EXPECT_NE(model->phase().message.find("The done marker landed but latest.md could not be read"), std::string::npos);

  model->backToInput();
  model->start();
  pass(ReviewReplyModel::timeout + std::chrono::seconds(2));
  EXPECT_EQ(model->phase(), CSHandoffPhase::error("Timed out waiting for the reply — copy it from the terminal and paste it below."));
  EXPECT_GE(model->elapsedSec(), 899);
  EXPECT_LE(model->elapsedSec(), 900);

  // A second sheet on the project starts its own hand-off: this one must not take its reply.
  model->backToInput();
  model->start();
  auto other = make();
  other->setReviewText("Other review");
  other->start();
  skillAnswers("Reply to the other review");
  pass(std::chrono::milliseconds(1500));
  EXPECT_EQ(model->phase(), CSHandoffPhase::error("another review-reply hand-off took over"));
  EXPECT_EQ(other->reply(), "Reply to the other review");

  // Only the sheet whose hand-off is the latest clears the files when it closes.
  model->close();
  EXPECT_TRUE(std::filesystem::exists(store().directory(CSMarkerKind::reviewReply) / "latest.done"));
  other->close();
  EXPECT_FALSE(std::filesystem::exists(store().directory(CSMarkerKind::reviewReply) / "latest.done"));
}

TEST_F(ReviewReplyModelTest, AHandPastedReplyEndsTheWatchAndABlankOneLetsTheMarkerStillWin) {
  auto model = make();
  model->setReviewText("Great app");
  model->start();
  model->useManualReply();
  EXPECT_EQ(model->phase(), CSHandoffPhase::error("Paste the reply from the terminal first."));
  skillAnswers("From the skill");
  pass(std::chrono::milliseconds(1500));
  EXPECT_EQ(model->reply(), "From the skill");

  model->backToInput();
  model->start();
  model->setManualText("  Pasted by hand \n");
  model->useManualReply();
  EXPECT_EQ(model->reply(), "Pasted by hand");
  skillAnswers("Too late");
  pass(std::chrono::seconds(3));
  EXPECT_EQ(model->reply(), "Pasted by hand");
}

TEST_F(ReviewReplyModelTest, DeclinedTakeoverIsSilentAndFailuresShowTheirText) {
  auto model = make();
  model->setReviewText("Great app");
  keepRunning_ = true;
  model->start();
  EXPECT_EQ(model->phase().kind, Kind::input);
  EXPECT_FALSE(model->starting());
  keepRunning_ = false;
  failure_ = "the review text is required";
  model->start();
  EXPECT_EQ(model->phase(), CSHandoffPhase::error("the review text is required"));
  EXPECT_EQ(model->reviewText(), "Great app");
  EXPECT_FALSE(model->isWatching());

  // Caps count scalars; reset keeps the platform and the validation message.
  const std::pair<Platform, std::int64_t> caps[] = {{Platform::android, 350}, {Platform::ios, 5970}};
  for (const auto& [platform, cap] : caps) EXPECT_EQ(ReviewReplyModel::capFor(platform), cap);
  model->setReviewText("");
  model->start();
  model->reset();
  EXPECT_EQ(model->validationMessage(), "Paste a review first.");
  EXPECT_EQ(model->phase().kind, Kind::input);
}

}  // namespace
}  // namespace tw::testing
