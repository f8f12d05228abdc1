#pragma once
// One unanswered store review as the review sweep, the inbox hand-off and the reply drafting see it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

struct ReviewInboxItem {
  std::string reviewId;
  std::optional<std::string> author;
  std::optional<std::int64_t> rating;  // 1 to 5
  std::optional<std::string> locale;
  std::string body;
  std::vector<std::string> variations;
  bool operator==(const ReviewInboxItem&) const = default;

  // Every key, null for an absent optional value.
  JSONValue jsonValue() const;
  // The inbox reading rules: none for anything that breaks them.
  static std::optional<ReviewInboxItem> fromInboxJSON(const JSONValue& json);
};

}  // namespace tw
