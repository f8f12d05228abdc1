#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// The link to the Play Console reports bucket, kept in play-insights-state.json.
struct PlayInsightsState {
  std::optional<std::int64_t> schemaVersion;
  std::optional<std::string> bucketUri;
  std::optional<std::string> developerAccountId;
  std::optional<double> lastValidatedAt;  // seconds since 1970
  bool operator==(const PlayInsightsState&) const = default;
};

struct PlayInsightsStateStore {
  static constexpr const char* fileName = "play-insights-state.json";
  static constexpr std::int64_t schemaVersion = 1;
  // None for a missing, unreadable or undecodable file, or a schema version other than 1.
  static std::optional<PlayInsightsState> read(const std::filesystem::path& dataRoot);
  // Schema version 1 with the given values, absent ones left out. Throws the file's error.
  static void write(const std::filesystem::path& dataRoot, const std::optional<std::string>& bucketUri,
                    const std::optional<std::string>& developerAccountId, std::optional<double> lastValidatedAt);
  static void save(const std::filesystem::path& dataRoot, const PlayInsightsState& state);
};

}  // namespace tw
