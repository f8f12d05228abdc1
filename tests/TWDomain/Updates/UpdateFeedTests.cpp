#include <gtest/gtest.h>

#include "TWDomain/Updates/UpdateFeed.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::LoopbackServer;
using FeedKind = UpdateFeedFailure::Kind;

std::size_t fileCount(const fs::path& folder) {
  std::error_code missing;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder, missing), fs::directory_iterator()));
}

const std::string kRecord = R"({"version": "2.1", "build": 42, "size": 10, "sha256": ")" + std::string(64, 'a') +
                            R"(", "publishedAt": "2026-01-02T03:04:05Z"})";

TEST(UpdateFeedTest, AnswersReachTheUpdaterAndFailuresChangeNothing) {
  testsupport::TempFolder folder;
  const fs::path answers = folder / "updates";
  std::mutex mutex;
  LoopbackServer::Reply reply{200, kRecord};
  std::vector<std::size_t> arrivingAnswers;  // the feed's files in its folder as each reply is sent
  LoopbackServer server([&](const LoopbackServer::Seen&) {
    std::lock_guard guard(mutex);
    arrivingAnswers.push_back(fileCount(answers));
    return reply;
  });
  const auto answer = [&](LoopbackServer::Reply next) {
    std::lock_guard guard(mutex);
    reply = std::move(next);
  };
  UpdateFeed feed({server.root() + "/feed/", server.certificatePEM(), std::chrono::minutes(5), answers});
  std::vector<std::optional<std::int64_t>> announced;
  feed.setOnRelease([&](const std::optional<UpdateRelease>& release) {
    announced.push_back(release ? std::optional(release->build) : std::nullopt);
  });
  EXPECT_FALSE(feed.releaseCheckedAt());
  ASSERT_TRUE(feed.checkNow());
  EXPECT_EQ(feed.latestRelease()->build, 42);
  EXPECT_EQ(server.seen().back().path, "/feed/latest.json");

  for (const LoopbackServer::Reply& failure : {LoopbackServer::Reply{429, "{}", "application/json", {{"Retry-After", "120"}}},
                                               LoopbackServer::Reply{500, "oops"}, LoopbackServer::Reply{200, "not json"}}) {
    answer(failure);
    EXPECT_FALSE(feed.checkNow());
    EXPECT_EQ(feed.latestRelease()->build, 42);
  }
  answer({200, R"({"version": "2.1", "build": 0})"});  // fails the reader: nothing published
  EXPECT_TRUE(feed.checkNow());
  EXPECT_FALSE(feed.latestRelease());
  answer({204});
  EXPECT_TRUE(feed.checkNow());
  EXPECT_EQ(announced, (std::vector<std::optional<std::int64_t>>{42, std::nullopt, std::nullopt}));

  answer({429, "{}", "application/json", {{"Retry-After", "120"}}});
  try {
    feed.fetchRelease();
    ADD_FAILURE() << "a refusal answered";
  } catch (const UpdateFeedFailure& refusal) {
    EXPECT_EQ(refusal.kind, FeedKind::rateLimited);
    EXPECT_EQ(refusal.retryAfter, 120);
  }
  std::lock_guard guard(mutex);
  EXPECT_EQ(arrivingAnswers, std::vector<std::size_t>(arrivingAnswers.size(), 1));
  EXPECT_TRUE(fs::is_empty(answers));  // each answer was read and removed
}

// A zero interval would have the checker ask again at once, over and over, with a log line each.
TEST(UpdateFeedTest, PeriodicChecksNeverRunBackToBack) {
  for (auto given : {std::chrono::seconds(0), std::chrono::seconds(-5)})
    EXPECT_EQ(UpdateFeed({"https://127.0.0.1:1/feed", std::nullopt, given, {}}).interval(), std::chrono::minutes(30));
  EXPECT_EQ(UpdateFeed({"https://127.0.0.1:1/feed", std::nullopt, std::chrono::minutes(5), {}}).interval(),
            std::chrono::minutes(5));
}

}  // namespace
}  // namespace tw
