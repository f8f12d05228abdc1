#pragma once
// The fix hint the window shows under a review fetch that failed: what the user can do to give
// Tidewell its access back.
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct ReviewAccessHint {
  ReviewAccessHint() = delete;

  enum class Store { play, appStore };

  // A hint for the access problems the error text shows, or none. Pure.
  static std::optional<std::string> hint(std::string_view errorText, Store store,
                                         const std::optional<std::string>& packageName = std::nullopt);
};

}  // namespace tw
