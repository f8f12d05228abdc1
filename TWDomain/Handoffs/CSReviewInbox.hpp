#pragma once
// The review-inbox hand-off of one project: the staged inbox.json the review-reply skill drafts
// into, its done marker, and the history of submitted reply batches.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWDomain/Handoffs/CSMarkerStore.hpp"
#include "TWDomain/Handoffs/ReviewInboxItem.hpp"

namespace tw {

struct ReviewInbox {
  std::string platform = "android";
  std::vector<ReviewInboxItem> reviews;
  bool operator==(const ReviewInbox&) const = default;
};

struct CSReviewInbox {
  explicit CSReviewInbox(std::filesystem::path projectRoot)
      : projectRoot(projectRoot), markers{std::move(projectRoot)} {}

  std::filesystem::path projectRoot;
  CSMarkerStore markers;

  std::optional<ReviewInbox> load() const;
  bool isDone() const;
  void stage(const std::string& platform, const std::vector<ReviewInboxItem>& reviews) const;
  // Keeps the drafts of reviews that are still unanswered on the same platform.
  void merge(const std::string& platform, const std::vector<ReviewInboxItem>& reviews) const;
  void clearDoneMarker() const;
  void clear() const;
  // Reviews of the platform whose replies a store accepted in any submitted batch.
  std::set<std::string> handledReviewIDs(const std::string& platform) const;
  std::filesystem::path inboxURL() const;
  void writeDone(const std::string& writtenAt) const;
  void appendHistory(const JSONValue::Object& record) const;
};

}  // namespace tw
