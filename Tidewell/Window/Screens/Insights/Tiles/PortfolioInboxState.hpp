#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Handoffs/ReviewInboxItem.hpp"

namespace tw {

// One app's review inbox on one store, with the reviews the portfolio's snapshot holds for it:
// what the portfolio review inbox hands the portfolio screen to open.
struct PortfolioInboxState {
  std::string appId;
  std::string platform;  // "android" or "ios"
  std::vector<ReviewInboxItem> reviews;
  std::optional<std::string> note;

  std::string id() const { return appId + ":" + platform; }
  bool operator==(const PortfolioInboxState&) const = default;
};

}  // namespace tw
