// The competitors section's model without a display: the draft of the tracked list, the merge
// that keeps other writers' changes on save, and the searches.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Tidewell/Window/Screens/Competitors/CompetitorsSectionModel.hpp"

namespace tw::testing {
namespace {

using Added = CompetitorItem::AddedBy;

CompetitorItem apple(std::string id, std::string name = "App", bool pinned = false) {
  return {CompetitorStoreKind::apple, std::move(id), std::move(name), Added::user, pinned};
}
CompetitorSuggestion suggestion(CompetitorStoreKind store, std::string id, std::string name) {
  CompetitorSuggestion made;
  made.store = store;
  made.id = std::move(id);
  made.name = std::move(name);
  return made;
}
CompetitorItem play(std::string id) { return {CompetitorStoreKind::play, std::move(id), "Play app", Added::user, false}; }

class CompetitorsSectionModelTest : public ::testing::Test {
 protected:
  std::unique_ptr<CompetitorsSectionModel> make() {
    CompetitorsSectionModel::Deps deps;
    deps.list = [this](const std::filesystem::path&) {
      CompetitorListResponse response;
      response.competitors = disk_;
      return response;
    };
    deps.monitor = [this](const std::filesystem::path&, bool refreshing) {
      ++(refreshing ? refreshes_ : loads_);
      CompetitorMonitorResponse response;
      response.status = "ok";
      return response;
    };
    deps.suggest = [this](const std::filesystem::path&, const std::string& term) {
      terms_.push_back(term);
      SuggestResponse response;
      response.status = term.empty() ? "no_category" : "ok";
      return response;
    };
    deps.writeMerged = [this](const std::filesystem::path&, const std::vector<CompetitorItem>& current,
                              const std::vector<CompetitorItem>& base) {
      if (laneTaken_) throw std::runtime_error("the content lane of shop is busy");
      disk_ = CompetitorsSectionModel::mergeDraft(current, base, disk_);
    };
    deps.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts_.push_back(title + " / " + detail.value_or(""));
      EXPECT_EQ(tone, ToastTone::err);
    };
    deps.offGui = [](std::function<std::function<void()>(std::stop_token)> work) {
      if (auto continuation = work(std::stop_token())) continuation();
    };
    AppSummary app;
    app.id = "shop";
    app.path = "/projects/shop";
    return std::make_unique<CompetitorsSectionModel>(std::move(deps), app);
  }

  std::vector<CompetitorItem> disk_;
  bool laneTaken_ = false;
  int loads_ = 0, refreshes_ = 0;
  std::vector<std::string> terms_;
  std::vector<std::string> toasts_;
};

TEST(CompetitorMergeTest, OtherWritersChangesSurviveTheDraft) {
  struct Case {
    const char* what;
    std::vector<CompetitorItem> current, base, disk, expected;
  };
  const Case cases[] = {
      {"another writer added X", {apple("1")}, {apple("1")}, {apple("1"), apple("9")}, {apple("1"), apple("9")}},
      {"another writer removed Y", {apple("1"), apple("2")}, {apple("1"), apple("2")}, {apple("1")}, {apple("1")}},
      {"another writer pinned Z", {apple("1")}, {apple("1")}, {apple("1", "App", true)}, {apple("1", "App", true)}},
      {"the user removed W", {apple("1")}, {apple("1"), apple("2")}, {apple("1"), apple("2")}, {apple("1")}},
      {"both added V", {apple("1"), apple("5", "Mine")}, {apple("1")}, {apple("1"), apple("5", "Theirs")},
       {apple("1"), apple("5", "Mine")}},
      {"store tells ids apart", {apple("1")}, {apple("1")}, {apple("1"), play("1")}, {apple("1"), play("1")}},
      {"first of a repeated disk key", {apple("1")}, {apple("1")}, {apple("1", "First"), apple("1", "Second")},
       {apple("1", "First")}},
  };
  for (const auto& c : cases) EXPECT_EQ(CompetitorsSectionModel::mergeDraft(c.current, c.base, c.disk), c.expected) << c.what;
  EXPECT_EQ(CompetitorsSectionModel::key(apple("123")), "apple|123");
}

TEST_F(CompetitorsSectionModelTest, TheDraftStartsFromTheDiskListAndSavesMerged) {
  disk_ = {apple("1"), apple("2")};
  auto model = make();
  model->appeared();
  EXPECT_EQ(model->diskList(), disk_);
  EXPECT_EQ(loads_, 1);
  EXPECT_FALSE(model->hasUnsavedChanges());

  model->remove(apple("2"));
  model->add(suggestion(CompetitorStoreKind::apple, "1", "Renamed"));
  model->add(suggestion(CompetitorStoreKind::play, "com.other", "Other"));
  EXPECT_EQ(model->draftBase(), (std::vector<CompetitorItem>{apple("1"), apple("2")}));
  ASSERT_TRUE(model->items());
  EXPECT_EQ(model->items()->back().addedBy, Added::suggested);
  EXPECT_EQ((*model->items())[0].name, "Renamed");  // re-added at the end, as suggested

  model->discardDraft();
  EXPECT_FALSE(model->draftBase());
  EXPECT_EQ(model->workingList(), disk_);

  model->setManaging(true);
  model->remove(apple("2"));
  disk_.push_back(apple("7"));  // another writer, while the draft is open
  laneTaken_ = true;
  model->save();
  EXPECT_EQ(toasts_, std::vector<std::string>{"Could not save competitors / the content lane of shop is busy"});
  EXPECT_TRUE(model->hasUnsavedChanges());
  EXPECT_TRUE(model->managing());
  EXPECT_FALSE(model->saving());

  laneTaken_ = false;
  model->save();
  EXPECT_EQ(disk_, (std::vector<CompetitorItem>{apple("1"), apple("7")}));
  EXPECT_EQ(model->diskList(), disk_);
  EXPECT_FALSE(model->hasUnsavedChanges());
  EXPECT_FALSE(model->managing());
  EXPECT_FALSE(model->saving());
  EXPECT_EQ(loads_, 2);
}

TEST_F(CompetitorsSectionModelTest, SearchSendsTheTrimmedTermAndRecheckFetchesFresh) {
  auto model = make();
  model->setSearchTerm(" \t ");
  model->search();
  model->setSearchTerm("  qr scanner\t");
  model->search();
  EXPECT_EQ(terms_, (std::vector<std::string>{"", "qr scanner"}));
  EXPECT_EQ(model->suggestStatus(), "ok");
  model->recheck();
  EXPECT_EQ(refreshes_, 1);
  EXPECT_FALSE(model->isLoading());
}

}  // namespace
}  // namespace tw::testing
