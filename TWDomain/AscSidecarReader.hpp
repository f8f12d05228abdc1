#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw {

// Reads the App Store Connect client's cached state of an app back, without a network call, and
// reduces it to the app's iOS track and a short detail text.
struct AscSidecarReader {
  AscSidecarReader() = delete;

  // The members of the cached App Store Connect state that the reader looks at.
  struct StoredState {
    struct AppStoreVersion {
      std::optional<std::string> versionString;
      std::optional<std::string> appStoreState;
      bool operator==(const AppStoreVersion&) const = default;
    };
    struct TestFlightBuild {
      std::optional<std::string> buildNumber;
      std::optional<std::string> processingState;
      bool operator==(const TestFlightBuild&) const = default;
    };
    std::optional<std::string> error;
    std::vector<AppStoreVersion> appStoreVersions;
    std::vector<TestFlightBuild> testflightBuilds;
    bool cachedFromDisk = false;
    bool operator==(const StoredState&) const = default;
  };

  static const std::vector<std::string>& reviewStates();
  static std::filesystem::path sidecarURL(std::string_view identifier, const std::filesystem::path& folder);
  static std::optional<StoredState> read(std::string_view identifier, const std::filesystem::path& folder);
  static IosTrack iosTrack(const std::optional<StoredState>& state);
  static std::optional<std::string> trackDetail(const std::optional<StoredState>& state);
  static std::optional<std::string> iosTrackDetail(const std::optional<StoredState>& state) {
    return trackDetail(state);
  }

  static constexpr std::size_t maxSidecarBytes = 16 * 1024 * 1024;
};

}  // namespace tw
