#pragma once
// The notices the two store pull models keep (a pull done, with its undo; a pull refused or
// failed, with its log) and the locale scope a pull control offers.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tw {

struct PullToastItem {
  struct Success {
    std::optional<std::string> snapshotID;  // none: nothing to undo
    std::int64_t count = 0;                 // files written
    std::vector<std::string> skipped;       // pull targets left out
    std::optional<std::string> note;
    bool operator==(const Success&) const = default;
  };
  struct Failure {
    std::string message;
    std::optional<std::string> logID;
    bool operator==(const Failure&) const = default;
  };
  using Kind = std::variant<Success, Failure>;

  std::int64_t id = 0;
  Kind kind;
  bool operator==(const PullToastItem&) const = default;
};

enum class PullLocaleScope { current, all };

// "current" and "all"; any other text gives none.
std::optional<PullLocaleScope> pullLocaleScopeFromRaw(const std::string& raw);
const char* rawValue(PullLocaleScope scope);

}  // namespace tw
