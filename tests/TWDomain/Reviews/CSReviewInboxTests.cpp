#include "TWDomain/Handoffs/CSReviewInbox.hpp"

#include <gtest/gtest.h>

#include "../DomainTestSupport.hpp"
#include "TWCore/TWError.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class HandoffFilesTest : public ::testing::Test {
 protected:
  fs::path folder(CSMarkerKind kind) const { return dir_.path() / ".tovrik/cs" / std::string(toString(kind)); }
  CSMarkerStore store() const { return CSMarkerStore{dir_.path()}; }
  test::TempDir dir_;
};

TEST_F(HandoffFilesTest, MarkerReadFollowsTheBytesRuleAndTheCap) {
  const fs::path reply = folder(CSMarkerKind::reviewReply);
  test::writeFile(reply / "latest.done", "{}");
  EXPECT_TRUE(store().isDone(CSMarkerKind::reviewReply));
  EXPECT_EQ(store().read(CSMarkerKind::reviewReply), std::nullopt);

  test::writeFile(reply / "latest.md", "abc");
  const std::vector<std::pair<std::string, std::int64_t>> bytes{
      {"0", 3}, {"\"\"", 3}, {"\"x\"", 3}, {"true", 3}, {"1e30", 3}, {"\"0\"", 0}, {"-5", -5}, {"12.9", 12}};
  for (const auto& [value, expected] : bytes) {
    test::writeFile(reply / "latest.done", "{\"bytes\": " + value + ", \"writtenAt\": 3, \"metadata\": []}");
    const auto marker = store().read(CSMarkerKind::reviewReply);
    ASSERT_TRUE(marker) << value;
    EXPECT_EQ(marker->bytes, expected) << value;
    EXPECT_EQ(marker->writtenAt, std::nullopt);
    EXPECT_TRUE(marker->metadata.empty());
  }
  test::writeFile(reply / "latest.md", std::string(CSMarkerStore::maxMarkdownBytes, 'a'));
  EXPECT_TRUE(store().read(CSMarkerKind::reviewReply));
  test::writeFile(reply / "latest.md", std::string(CSMarkerStore::maxMarkdownBytes + 1, 'a'));
  EXPECT_FALSE(store().read(CSMarkerKind::reviewReply));
  test::writeFile(reply / "latest.md", "\xff");
  EXPECT_FALSE(store().read(CSMarkerKind::reviewReply));
}

// Marker files come from an agent's skill: links and special files are never followed or read.
TEST_F(HandoffFilesTest, LinksAndSpecialFilesAreRefused) {
  const fs::path outside = dir_.path() / "outside";
  test::writeFile(outside / "secret.md", "secret");
  const fs::path reply = folder(CSMarkerKind::reviewReply);
  test::writeFile(reply / "latest.done", "{}");
  fs::create_symlink(outside / "secret.md", reply / "latest.md");
  EXPECT_FALSE(store().read(CSMarkerKind::reviewReply));
  fs::remove(reply / "latest.md");
  ASSERT_EQ(::mkfifo((reply / "latest.md").c_str(), 0600), 0);
  EXPECT_FALSE(store().read(CSMarkerKind::reviewReply));

  test::TempDir other;
  fs::create_directories(other.path() / "cs");
  fs::remove_all(dir_.path() / ".tovrik");
  fs::create_symlink(other.path(), dir_.path() / ".tovrik");
  EXPECT_FALSE(store().isDone(CSMarkerKind::competitor));
  EXPECT_THROW(store().directory(CSMarkerKind::competitor), TWError);
  EXPECT_THROW(store().appendHistory(CSMarkerKind::reviewInbox, {}), TWError);
}

TEST_F(HandoffFilesTest, ClearStagingAndHistory) {
  const fs::path reply = folder(CSMarkerKind::reviewReply);
  store().stageInput(CSMarkerKind::reviewReply, "text", {{"url", "https://a/b"}, {"appId", "x"}});
  EXPECT_EQ(test::readFile(reply / "input.json"), R"({"appId":"x","url":"https://a/b"})");
  for (const char* line : {R"({"n":"A"})", R"({"n":"B"})", "not json", "", R"({"n":"C"})"})
    test::writeFile(reply / "history.jsonl", test::readFile(reply / "history.jsonl") + line + "\n");
  const auto records = store().history(CSMarkerKind::reviewReply, 2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(*records[0].at("n").stringValue(), "C");
  EXPECT_EQ(*records[1].at("n").stringValue(), "B");
  EXPECT_TRUE(store().history(CSMarkerKind::reviewReply, 0).empty());
  store().clear(CSMarkerKind::reviewReply);
  EXPECT_FALSE(fs::exists(reply / "input.json"));
  EXPECT_TRUE(fs::exists(reply / "history.jsonl"));
}

TEST_F(HandoffFilesTest, InboxLoadingRules) {
  const CSReviewInbox inbox(dir_.path());
  test::writeFile(folder(CSMarkerKind::reviewInbox) / "inbox.json", R"({"platform": "IOS", "reviews": [
    {"reviewId": "a", "body": "", "rating": 5.0, "variations": null},
    {"reviewId": "a", "body": "dup"},
    {"reviewId": "b", "body": "x", "rating": 4.5},
    {"reviewId": "c", "body": "x", "rating": "5"},
    {"reviewId": "d", "body": "x", "variations": [1]},
    {"reviewId": "", "body": "x"},
    {"reviewId": "e", "body": "x", "rating": null, "author": "Ann"}]})");
  const auto loaded = inbox.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->platform, "android");
  ASSERT_EQ(loaded->reviews.size(), 2u);
  EXPECT_EQ(loaded->reviews[0].rating, std::optional<std::int64_t>(5));
  EXPECT_EQ(loaded->reviews[0].body, "");
  EXPECT_EQ(loaded->reviews[1].author, std::optional<std::string>("Ann"));
}

TEST_F(HandoffFilesTest, MergeKeepsDraftsOfReviewsStillUnanswered) {
  const CSReviewInbox inbox(dir_.path());
  inbox.stage("android", {{"A", {}, {}, {}, "a", {"one", "two"}}, {"B", {}, {}, {}, "b", {}}});
  inbox.writeDone("2025-01-01T00:00:00Z");
  inbox.merge("android", {{"A", {}, {}, {}, "a", {}}, {"C", {}, {}, {}, "c", {}}});
  auto loaded = inbox.load();
  ASSERT_EQ(loaded->reviews.size(), 2u);
  EXPECT_EQ(loaded->reviews[0].variations, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(loaded->reviews[1].reviewId, "C");
  EXPECT_TRUE(inbox.isDone());

  inbox.merge("ios", {{"A", {}, {}, {}, "a", {}}});
  EXPECT_FALSE(inbox.isDone());
  EXPECT_TRUE(inbox.load()->reviews[0].variations.empty());
}

TEST_F(HandoffFilesTest, HandledReviewsAreTheAcceptedOnes) {
  const CSReviewInbox inbox(dir_.path());
  inbox.appendHistory({{"platform", "ios"},
                       {"results", JSONValue::array({JSONValue::object({{"reviewId", "r1"}, {"ok", true}}),
                                                     JSONValue::object({{"reviewId", "r2"}, {"ok", false}}),
                                                     JSONValue::object({{"reviewId", ""}, {"ok", true}}),
                                                     JSONValue::object({{"reviewId", "r3"}, {"ok", "true"}})})}});
  EXPECT_EQ(inbox.handledReviewIDs("ios"), (std::set<std::string>{"r1"}));
  EXPECT_TRUE(inbox.handledReviewIDs("android").empty());
}

}  // namespace
}  // namespace tw
