#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw {

// The launcher icons of a Flutter project, derived from one master image among the store images,
// and whether they were installed from the current master.
struct LauncherIcons {
  LauncherIcons() = delete;

  enum class EntryStatus { inSync, stale, missing, unknown };

  struct Source {
    std::string path;  // relative to the project
    std::string sha256;
    std::string thumbB64;
    bool operator==(const Source&) const = default;
  };

  struct Entry {
    std::string group;
    std::string name;
    std::string path;
    std::int64_t dim = 0;
    bool exists = false;
    std::optional<std::string> thumbB64;
    EntryStatus status = EntryStatus::missing;
    bool operator==(const Entry&) const = default;
  };

  struct State {
    Platform platform = Platform::android;
    std::optional<Source> source;
    std::optional<bool> inSync;
    std::vector<Entry> entries;
    std::optional<std::string> note;
    bool operator==(const State&) const = default;
  };

  struct InstallResult {
    std::int64_t installed = 0;
    std::string sha256;
    bool operator==(const InstallResult&) const = default;
  };

  // ---- State ----
  static State state(const std::filesystem::path& projectRoot, Platform platform);
  static std::optional<std::filesystem::path> sourceImage(const std::filesystem::path& projectRoot, Platform platform);
  static std::filesystem::path hashRecordURL(const std::filesystem::path& projectRoot, Platform platform);
  static std::optional<std::string> thumbnail(const std::filesystem::path& image, std::int64_t maxSide);
  static std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& root);
  static std::string groupLabel(const std::string& group);
  // Lower-case hex SHA-256 of the file, or nothing when it cannot be opened.
  static std::optional<std::string> fileDigest(const std::filesystem::path& file);

  // ---- Installation ----
  // Throws AssetError badRequest when the platform has no master.
  static InstallResult install(const std::filesystem::path& projectRoot, Platform platform);
  // Never fails. `android` restricts the work to the Android icons; anything else means all.
  static void generate(const std::filesystem::path& projectRoot, const std::filesystem::path& image,
                       std::optional<Platform> platform, const std::optional<std::filesystem::path>& hashSource);
  static void writeHashRecords(const std::filesystem::path& projectRoot, const std::filesystem::path& file,
                               const std::vector<Platform>& platforms);
  static void renderIcon(const std::filesystem::path& image, const std::filesystem::path& target, std::int64_t size,
                         bool flatten);
  static std::int64_t installedCount(const std::filesystem::path& projectRoot, Platform platform);
};

std::string toString(LauncherIcons::EntryStatus status);

}  // namespace tw
