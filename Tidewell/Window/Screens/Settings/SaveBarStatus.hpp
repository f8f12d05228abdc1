#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace tw {

// The save state of a settings row with its own Save button.
struct SaveBarStatus {
  bool saving = false;
  std::optional<std::chrono::system_clock::time_point> savedAt;

  enum class Badge { none, saving, unsaved, saved };
  // Which badge the row shows: a running save first, then an unsaved edit, then an earlier save.
  Badge badge(bool dirty) const;
  // The badge's text in the current locale with its first letter upper-cased; "" for none.
  static std::string badgeText(Badge badge);
};

}  // namespace tw
