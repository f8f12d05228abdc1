#pragma once
// The one published release the self-updater may offer, as the update feed announces it.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tw {

class JSONValue;

struct UpdateRelease {
  std::string version;
  std::int64_t build = 0;
  std::chrono::system_clock::time_point publishedAt{};
  std::int64_t size = 0;
  std::string sha256;
  std::optional<std::string> minimumOS;
  bool critical = false;
  std::map<std::string, std::string> notes;
  bool operator==(const UpdateRelease&) const = default;

  // The lenient reader of the feed's answer: none when a required field is missing or wrong.
  static std::optional<UpdateRelease> fromFeedJSON(const JSONValue& json);

  // The stored form (the update state file): every key but "minimumOS" written and required,
  // "publishedAt" in whole seconds. fromStoredJSON throws JSONDecodeError.
  JSONValue toStoredJSON() const;
  static UpdateRelease fromStoredJSON(const JSONValue& json);
};

}  // namespace tw
