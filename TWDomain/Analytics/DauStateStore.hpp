#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tw {

// Which Firebase project and GA4 property an app's usage figures come from, kept in
// dau-state.json.
struct DauStateEntry {
  std::optional<std::string> firebaseProjectId;
  std::optional<std::string> ga4PropertyId;
  std::optional<double> provisionedAt;  // seconds since 1970
  bool operator==(const DauStateEntry&) const = default;
};

// dau-state.json in a folder: a map from app id to entry. Reading takes no lock; a missing or
// undecodable file reads as no entry. Writes hold provisioningStateLock().
struct DauStateStore {
  static constexpr const char* fileName = "dau-state.json";
  static std::optional<DauStateEntry> read(const std::filesystem::path& folder, const std::string& appId);
  // Stores the entry with provisionedAt = clock(); an undecodable file is replaced. Throws the
  // file system's error.
  static void write(const std::filesystem::path& folder, const std::string& appId, const DauStateEntry& entry,
                    const std::function<double()>& clock);
};

}  // namespace tw
