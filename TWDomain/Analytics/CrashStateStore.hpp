#pragma once
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tw {

// What the crash provisioning found out about one app, kept in crash-state.json.
struct CrashStateEntry {
  std::optional<std::string> firebaseProjectId;
  std::optional<std::string> androidBundleId;
  std::optional<std::string> iosBundleId;
  std::optional<bool> hasAndroidDataset;
  std::optional<bool> hasIosDataset;
  std::optional<double> provisionedAt;  // seconds since 1970
  bool operator==(const CrashStateEntry&) const = default;
};

// The one lock of every read-modify-write of the provisioning link files.
std::mutex& provisioningStateLock();

// crash-state.json in a folder: a map from app id to entry. Reading takes no lock; a missing or
// undecodable file reads as no entry.
struct CrashStateStore {
  static constexpr const char* fileName = "crash-state.json";
  static std::optional<CrashStateEntry> read(const std::filesystem::path& folder, const std::string& appId);
  // Stores the entry with provisionedAt = clock(); an undecodable file is replaced. Throws the
  // file system's error.
  static void write(const std::filesystem::path& folder, const std::string& appId, const CrashStateEntry& entry,
                    const std::function<double()>& clock);
};

}  // namespace tw
