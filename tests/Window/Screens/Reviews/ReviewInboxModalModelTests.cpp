// The review inbox model without a display: fetching, drafting through the agent's staged inbox,
// the approve and submit rules, and what the close guard reads.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Reviews/ReviewCardText.hpp"
#include "tests/Window/Screens/Reviews/ReviewInboxModelFixture.hpp"

namespace tw::testing {
namespace {

using Phase = ReviewInboxModalModel::Phase;
using Status = ReviewInboxModalModel::ReviewStatus;

class ReviewInboxModalModelTest : public ::testing::Test, public ReviewInboxModelFixture {};

TEST_F(ReviewInboxModalModelTest, ApprovalCountsTrimmedUnicodeScalarsAgainstThePlatformsCap) {
  struct Case {
    const char* platform;
    std::string reply;
    bool approved;
  };
  const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // two regional indicators
  const std::string astral = "\xF0\x9F\x98\x80";                 // one scalar outside the basic plane
  const Case cases[] = {
      {"android", std::string(350, 'a'), true},
      {"android", "  \n" + std::string(350, 'a') + " \n\t", true},
      {"android", std::string(351, 'a'), false},
      {"ios", std::string(5970, 'a'), true},
      {"ios", std::string(5971, 'a'), false},
      {"web", std::string(351, 'a'), false},
      {"android", " \n \t\n", false},
      {"android", std::string(348, 'a') + flag, true},
      {"android", std::string(349, 'a') + flag, false},
      {"android", std::string(349, 'a') + astral, true},
  };
  for (const auto& c : cases) {
    auto model = make(c.platform, {review("r1", "body", {"draft"})});
    model->setEdit("r1", c.reply);
    model->approve("r1");
    EXPECT_EQ(model->status("r1") == Status::approved, c.approved) << c.platform << " " << c.reply.size();
  }
}

TEST_F(ReviewInboxModalModelTest, FetchShowsTheStoresReviewsAndKeepsTheOldOnesWhenTheStoreFails) {
  auto model = make("android", {review("old", "old body", {"v"})});
  EXPECT_EQ(model->phase(), Phase::loaded);
  model->pick("old", 0);
  model->setEdit("old", "mine");
  model->approve("old");

  fetched = {review("r1", "Great app"), review("r2", "Crashes")};
  note = "Only the last week";
  model->fetch();
  EXPECT_EQ(model->phase(), Phase::loaded);
  EXPECT_EQ(model->reviews(), fetched);
  EXPECT_EQ(model->note(), "Only the last week");
  EXPECT_TRUE(model->picked().empty());
  EXPECT_TRUE(model->edits().empty());
  EXPECT_TRUE(model->statuses().empty());
  EXPECT_TRUE(toasts.empty());

  fetchFailure = "no App Store Connect API key";
  model->setEdit("r1", "draft");
  model->fetch();
  EXPECT_EQ(model->phase(), Phase::error);
  EXPECT_EQ(model->error(), "no App Store Connect API key");
  EXPECT_EQ(model->reviews(), fetched);
  EXPECT_TRUE(model->edits().empty());

  fetchFailure.reset();
  fetched.clear();
  note.reset();
  model->fetch();
  EXPECT_EQ(model->phase(), Phase::loaded);
  EXPECT_TRUE(model->reviews().empty());
  EXPECT_FALSE(model->note());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].tone, ToastTone::info);
  EXPECT_EQ(toasts[0].title, "No unanswered reviews");
  EXPECT_EQ(toasts[0].detail, "Google Play's API only returns production reviews with text from the last 7 days.");

  hasRoot = false;
  model->fetch();
  model->generate();
  EXPECT_EQ(model->error(), "app root not found");
  EXPECT_EQ(model->phase(), Phase::error);
  EXPECT_EQ(fetches, 3);
  EXPECT_TRUE(requests.empty());
}

TEST_F(ReviewInboxModalModelTest, DraftsLandOnlyOnTheReviewsShownWithTheirShownText) {
  auto model = make("android", {review("r1", "Love it"), review("r2", "Too many ads")});
  model->setStatus("r2", Status::skipped);
  model->setEdit("r1", "typed");
  model->setStatus("r1", Status::approved);
  model->generate();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.feature, "cs_review_inbox");
  EXPECT_EQ(request.appId, "shop");
  EXPECT_TRUE(request.inject && request.openPanel && request.evict);
  EXPECT_FALSE(request.restart || request.portfolio || request.agent || request.model);
  EXPECT_EQ(request.params.at("platform"), JSONValue("android"));
  const auto* sent = request.params.at("reviews").arrayValue();
  ASSERT_TRUE(sent && sent->size() == 2u);
  EXPECT_TRUE((*sent)[0]["author"]->isNull());
  EXPECT_EQ(model->phase(), Phase::drafting);
  EXPECT_TRUE(model->isPolling());

  pass(std::chrono::milliseconds(3100));  // two looks without a done marker
  EXPECT_EQ(model->phase(), Phase::drafting);
  EXPECT_EQ(model->elapsedSec(), 3);

  // The agent rewrote a body, repeated an id and added a review nobody was shown.
  stageDrafts("ios", {review("r1", "Rewritten by the agent", {"Thanks!", "Glad you like it"}),
                      review("r1", "dup", {"second entry"}), review("r9", "Never fetched", {"Hi"}),
                      review("r2", "Too many ads", {})});
  pass(std::chrono::milliseconds(1500));
  EXPECT_EQ(model->phase(), Phase::ready);
  ASSERT_EQ(model->reviews().size(), 2u);
  EXPECT_EQ(model->reviews()[0].body, "Love it");
  EXPECT_EQ(model->reviews()[0].variations, (std::vector<std::string>{"Thanks!", "Glad you like it"}));
  EXPECT_TRUE(model->reviews()[1].variations.empty());
  EXPECT_EQ(model->picked(), (std::map<std::string, std::int64_t>{{"r1", 0}}));
  EXPECT_EQ(model->status("r1"), Status::idle);
  EXPECT_EQ(model->status("r2"), Status::skipped);
  EXPECT_TRUE(model->edits().empty());
  EXPECT_EQ(model->replyText("r1"), "Thanks!");

  const auto elapsed = model->elapsedSec();
  pass(std::chrono::seconds(5));
  EXPECT_EQ(model->elapsedSec(), elapsed);  // the timer stopped
}

TEST_F(ReviewInboxModalModelTest, DraftingEndsInTimeoutDeclineOrFailureWithoutLateChanges) {
  agentName = "Codex";
  auto model = make("ios", {review("r1", "Love it")});
  model->generate();
  pass(ReviewInboxModalModel::draftTimeout + std::chrono::seconds(2));
  EXPECT_EQ(model->phase(), Phase::error);
  EXPECT_EQ(model->error(), "Timed out waiting for the review drafts — check the Codex panel, then reopen the inbox.");
  EXPECT_TRUE(delayed.empty());

  // The user keeps another starter's hand-off: back to where it was, no error.
  stageDrafts("ios", {review("r1", "Love it", {"Thanks"})});
  fetched = {review("r1", "Love it")};
  model->fetch();
  ASSERT_TRUE(model->existingDraftsAvailable());
  keepRunningHandoff = true;
  model->generate();
  EXPECT_EQ(model->phase(), Phase::loaded);
  EXPECT_TRUE(model->existingDraftsAvailable());
  EXPECT_FALSE(model->error());

  keepRunningHandoff = false;
  handoffFailure = "handoff_pending";
  model->generate();
  EXPECT_EQ(model->phase(), Phase::error);
  EXPECT_EQ(model->error(), "handoff_pending");

  // Drafts that arrive after a new fetch, or after the sheet let go, change nothing.
  handoffFailure.reset();
  std::filesystem::remove_all(root / ".tovrik");
  model->generate();
  model->fetch();
  stageDrafts("ios", {review("r1", "Love it", {"late"})});
  pass(std::chrono::seconds(3));
  EXPECT_EQ(model->phase(), Phase::loaded);
  EXPECT_TRUE(model->reviews()[0].variations.empty());

  std::filesystem::remove_all(root / ".tovrik");
  model->generate();
  model->cancelTasks();
  pass(std::chrono::seconds(3));
  EXPECT_EQ(model->phase(), Phase::drafting);
  EXPECT_FALSE(model->isPolling());
}

TEST_F(ReviewInboxModalModelTest, EarlierDraftsAreOfferedOnlyWhenDoneForThisPlatformAndLoadedFromAny) {
  struct Case {
    const char* platform;
    bool done;
    bool offered;
  };
  for (const Case c : {Case{"android", true, true}, Case{"ios", true, false}, Case{"android", false, false}}) {
    std::filesystem::remove_all(root / ".tovrik");
    stageDrafts(c.platform, {review("r2", "x", {"first"}), review("r2", "x", {"second"})}, c.done);
    auto model = make("android", {review("r1", "a"), review("r2", "b")});
    model->refreshExistingDrafts();
    EXPECT_EQ(model->existingDraftsAvailable(), c.offered) << c.platform << c.done;

    model->setEdit("r1", "mine");
    model->setStatus("r1", Status::skipped);
    model->loadDrafts();
    EXPECT_EQ(model->phase(), Phase::ready);
    EXPECT_EQ(model->reviews()[1].variations, std::vector<std::string>{"first"});
    EXPECT_EQ(model->reviews()[1].body, "b");
    EXPECT_EQ(model->picked(), (std::map<std::string, std::int64_t>{{"r2", 0}}));
    EXPECT_TRUE(model->edits().empty());
    EXPECT_EQ(model->status("r1"), Status::skipped);
    EXPECT_FALSE(model->existingDraftsAvailable());
  }
}

TEST_F(ReviewInboxModalModelTest, PicksEditsAndTheGuardsReadingOfUnsentWork) {
  auto model = make("android", {review("r1", "a", {"one", "two"}), review("r2", "b", {"x"})});
  model->pick("r1", 5);
  EXPECT_EQ(model->replyText("r1"), "");
  model->pick("r1", 1);
  EXPECT_EQ(model->replyText("r1"), "two");
  EXPECT_FALSE(model->hasUnsentWork());

  model->setEdit("r2", "own words");
  model->setStatus("r2", Status::skipped);
  EXPECT_TRUE(model->hasUnsentWork());  // an edit of a skipped review is still unsent
  model->pick("r2", 0);
  EXPECT_FALSE(model->edits().count("r2"));
  EXPECT_FALSE(model->hasUnsentWork());

  model->approve("r1");
  model->pick("r1", 0);
  EXPECT_EQ(model->replyText("r1"), "two");  // an approved reply keeps its variation
  EXPECT_TRUE(model->hasUnsentWork());
  model->setStatus("r1", Status::ok);
  model->setEdit("r1", "after");
  EXPECT_FALSE(model->hasUnsentWork());

}

TEST_F(ReviewInboxModalModelTest, ClosingWaitsOnlyForFetchInjectionAndSubmit) {
  fetched = {review("r1", "a", {"x"})};
  auto model = make("android", fetched);
  holdWork = true;
  const std::pair<std::function<void()>, Phase> steps[] = {
      {[&] { model->fetch(); }, Phase::fetching},
      {[&] { model->generate(); }, Phase::injecting},
      {[&] {
         model->pick("r1", 0);
         model->approve("r1");
         model->submitApproved();
       },
       Phase::submitting},
  };
  for (const auto& [start, phase] : steps) {
    start();
    EXPECT_EQ(model->phase(), phase);
    EXPECT_FALSE(model->canClose());
    release();
    EXPECT_TRUE(model->canClose()) << static_cast<int>(model->phase());
  }
  model->generate();
  release();
  EXPECT_EQ(model->phase(), Phase::drafting);
  EXPECT_TRUE(model->canClose());
}

TEST_F(ReviewInboxModalModelTest, SubmitSendsTheTrimmedApprovedRepliesAndRecordsTheStoresAnswers) {
  auto model = make("android", {review("r1", "a", {" Thanks! \n"}), review("r2", "b", {"Sorry"}),
                                review("r3", "c", {"Fixed"}), review("r4", "d", {"Skipped"})});
  for (const char* id : {"r1", "r2", "r3", "r4"}) {
    model->pick(id, 0);
    model->approve(id);
  }
  model->setStatus("r4", Status::skipped);
  model->setEdit("r3", "   ");  // emptied after approval
  refusals["r2"] = "already answered";
  model->submitApproved();

  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0], (ReviewInboxModalModel::Items{{"r1", "Thanks!"}, {"r2", "Sorry"}}));
  EXPECT_EQ(model->status("r3"), Status::idle);
  EXPECT_EQ(model->submitErrors().at("r3"), "empty reply — not sent");
  EXPECT_EQ(model->status("r1"), Status::ok);
  EXPECT_EQ(model->status("r2"), Status::error);
  EXPECT_EQ(model->submitErrors().at("r2"), "already answered");
  EXPECT_EQ(model->phase(), Phase::done);
  EXPECT_EQ(model->error(), "1 of 2 replies failed to submit — fix and approve again");
  EXPECT_EQ(model->pushedCount(), 1);
  EXPECT_EQ(model->failedCount(), 1);
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0].title, "1 approved reply not sent");
  EXPECT_EQ(toasts[0].detail, "Empty or over the cap — fix and approve again.");
  EXPECT_EQ(toasts[1].tone, ToastTone::warn);
  EXPECT_EQ(toasts[1].title, "Submitted 1/2");
  EXPECT_EQ(toasts[1].detail, "1 failed");

  // Approving again clears the store's reason; a second push that throws keeps the approval.
  model->approve("r2");
  EXPECT_FALSE(model->submitErrors().count("r2"));
  submitFailure = "Play service account lacks permission";
  model->submitApproved();
  EXPECT_EQ(model->phase(), Phase::error);
  EXPECT_EQ(model->status("r2"), Status::approved);
}

TEST_F(ReviewInboxModalModelTest, SubmitWithNothingSendableSaysSoAndStaysPut) {
  auto model = make("android", {review("r1", "a", {"x"}), review("r2", "b", {"y"})});
  for (const char* id : {"r1", "r2"}) {
    model->pick(id, 0);
    model->approve(id);
    model->setEdit(id, std::string(351, 'z'));
  }
  model->submitApproved();
  EXPECT_TRUE(submitted.empty());
  EXPECT_EQ(model->phase(), Phase::loaded);
  EXPECT_EQ(model->submitErrors().at("r1"), "over the 350-character cap — not sent");
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0].title, "2 approved replies not sent");
  EXPECT_EQ(toasts[1].title, "Nothing to submit");

  toasts.clear();
  auto all = make("ios", {review("r1", "a", {"x"})});
  all->pick("r1", 0);
  all->approve("r1");
  all->submitApproved();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].tone, ToastTone::ok);
  EXPECT_EQ(toasts[0].title, "Submitted 1/1");
  EXPECT_EQ(toasts[0].detail, "All approved replies pushed.");
  EXPECT_FALSE(all->error());
}

TEST_F(ReviewInboxModalModelTest, ObserversHearOnlyRealChangesAndWhichReviewChanged) {
  auto model = make("android", {review("r1", "a", {"x"})});
  std::vector<ReviewInboxModalModel::Change> heard;
  model->addObserver([&](const ReviewInboxModalModel::Change& change) { heard.push_back(change); });
  model->setEdit("r1", "typed");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].field, ReviewInboxModalModel::Field::edits);
  EXPECT_EQ(heard[0].reviewId, "r1");
  heard.clear();
  model->refreshExistingDrafts();  // nothing staged: stays false
  model->cancelTasks();
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST(ReviewCardTextTest, StarsIdentifiersAndBadgesReadTheModel) {
  const std::pair<std::optional<std::int64_t>, const char*> stars[] = {
      {std::nullopt, "☆☆☆☆☆"}, {3, "★★★☆☆"}, {7, "★★★★★"}, {-2, "☆☆☆☆☆"}};
  for (const auto& [rating, text] : stars) EXPECT_EQ(ReviewCardText::stars(rating), text);
  EXPECT_EQ(ReviewCardText::author(std::nullopt), "(anonymous)");
  EXPECT_EQ(ReviewCardText::identifier("skip", "abc"), "review-inbox-skip-885c8b");
  EXPECT_EQ(ReviewCardText::identifier("approve", ""), "review-inbox-approve-001505");
  EXPECT_EQ(ReviewCardText::counter(120, 350, true), "120/350 (edited)");
  EXPECT_EQ(ReviewCardText::title("web"), "web Review Inbox");

  ReviewInboxModelFixture fixture;
  auto model = fixture.make("android", {review("r1", "a", {"x"}), review("r2", "b", {"y"}), review("r3", "c", {"z"})});
  EXPECT_EQ(ReviewCardText::phaseBadge(*model).label, "3 unanswered");
  EXPECT_TRUE(ReviewCardText::approveBlocked(*model, "r1"));  // not drafted in this sheet yet
  for (const char* id : {"r1", "r2", "r3"}) {
    model->pick(id, 0);
    model->approve(id);
  }
  fixture.refusals["r3"] = "refused";
  model->submitApproved();
  EXPECT_EQ(ReviewCardText::phaseBadge(*model),
            (ReviewCardText::Badge{"2 submitted · 1 failed", ReviewCardText::Badge::Colour::orange}));
  EXPECT_FALSE(ReviewCardText::approveBlocked(*model, "r3"));
  model->setEdit("r3", " \n ");
  EXPECT_TRUE(ReviewCardText::approveBlocked(*model, "r3"));  // the same trimmed reading as approving
}

}  // namespace
}  // namespace tw::testing
