#pragma once
// What the SDK detector found in a project: data categories with the SDKs and permissions behind
// them, and the SDKs it could not classify.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct DetectedAttribution {
  std::string kind;  // "sdk" or "permission"
  std::string name;
  std::optional<std::string> source;
  bool operator==(const DetectedAttribution&) const = default;
};

struct DetectedCategory {
  std::string category;
  bool collected = true;
  bool shared = false;
  bool optional = false;
  bool processedEphemerally = false;
  std::vector<std::string> purposes;
  std::vector<DetectedAttribution> attributions;
  bool operator==(const DetectedCategory&) const = default;
};

struct DetectedDataProfile {
  std::string appId;
  std::string pkg;
  std::vector<DetectedCategory> categories;
  std::vector<std::string> unknownSdks;
  std::vector<std::string> localOnlySdks;
  std::vector<std::string> parseFailures;
  std::chrono::system_clock::time_point detectedAt{};
  bool operator==(const DetectedDataProfile&) const = default;
};

// The detector the privacy generator runs: (project folder, app id, now) -> profile.
using SDKDetectorFunction =
    std::function<DetectedDataProfile(const std::filesystem::path&, const std::string&, std::chrono::system_clock::time_point)>;

// Until the questionnaires' full detector is wired in: the pubspec's dependencies, each SDK the
// processor table knows attributed under "sdk_dependencies", the local-storage ones listed as
// local-only. An unreadable dependency map is reported as a parse failure.
DetectedDataProfile detectPubspecSdks(const std::filesystem::path& projectFolder, const std::string& appId,
                                      std::chrono::system_clock::time_point now);

}  // namespace tw
