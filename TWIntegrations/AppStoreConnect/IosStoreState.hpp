#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBuildUpload.hpp"

namespace tw {

// One TestFlight build of an app.
struct TestFlightBuild {
  std::optional<std::string> marketingVersion;
  std::string buildId;
  std::optional<std::string> version;
  std::optional<std::string> buildNumber;
  std::optional<std::string> processingState;
  std::optional<Instant> uploadedDate;
  std::optional<Instant> expirationDate;
  std::optional<bool> usesNonExemptEncryption;

  JSONValue toJSON() const;
  // Throws JSONDecodeError ("buildId" missing, a wrong kind, an unreadable date).
  static TestFlightBuild fromJSON(const JSONValue& json);
  bool operator==(const TestFlightBuild&) const = default;
};

// One App Store version of an app.
struct AppStoreVersion {
  std::string versionId;
  std::optional<std::string> versionString;
  std::optional<std::string> appStoreState;
  std::optional<std::string> releaseType;
  std::optional<Instant> createdDate;
  std::optional<Instant> earliestReleaseDate;

  JSONValue toJSON() const;
  static AppStoreVersion fromJSON(const JSONValue& json);
  bool operator==(const AppStoreVersion&) const = default;
};

// An app's App Store Connect state as last seen; also the content of its sidecar file.
struct IosStoreState {
  std::optional<std::string> bundleId;
  std::optional<std::string> appId;
  std::optional<Instant> fetchedAt;
  std::vector<TestFlightBuild> testflightBuilds;
  std::vector<AppStoreVersion> appStoreVersions;
  std::vector<std::string> metadataLocales;
  std::vector<std::string> screenshotDeviceClasses;
  bool cachedFromDisk = false;
  std::optional<Instant> nextSyncAt;
  bool rateLimited = false;
  bool ascApiKeyAvailable = true;
  std::optional<std::string> error;
  std::optional<std::map<std::string, bool>> screenshotOrder;
  std::optional<Instant> screenshotOrderVerifiedAt;
  std::optional<std::string> twSeenStateHash;
  std::optional<std::vector<ASCBuildUpload>> buildUploads;
  std::optional<std::string> buildUploadsError;

  static constexpr std::string_view noKeyMessage = "no ASC API key configured";

  // The state of an app that has none yet: its bundle id, empty lists, and when no key is
  // available the flag cleared and the no-key message as error.
  static IosStoreState placeholder(std::string bundleId, bool ascApiKeyAvailable);

  // Absent fields are left out; the lists and the three flags are always written.
  JSONValue toJSON() const;
  // Every key optional (missing or null gives the default); a wrong kind or unreadable date
  // throws JSONDecodeError and nothing is read.
  static IosStoreState fromJSON(const JSONValue& json);

  // The sidecar form: compact, keys sorted, "/" as is, instants as 2026-03-01T08:15:30.250Z.
  std::string encodedSidecar() const;
  // Throws JSONParseError or JSONDecodeError.
  static IosStoreState decodeSidecar(std::string_view bytes);

  // App Store Connect's screenshot display types and the device classes they stand for.
  static const std::vector<std::pair<std::string, std::string>>& displayTypeTable();
  static std::string normalizeDisplayType(std::string_view displayType);

  bool operator==(const IosStoreState&) const = default;
};

}  // namespace tw
