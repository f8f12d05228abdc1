#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

// The app model of the portfolio scan: plain values, copied freely, compared field by field.

enum class Platform { android, ios };
std::string_view toString(Platform value);
std::optional<Platform> platformFromString(std::string_view text);
inline constexpr std::array<Platform, 2> allPlatforms = {Platform::android, Platform::ios};

enum class QuestionnaireStatus { empty, drafting, ready, submitted };
std::string_view toString(QuestionnaireStatus value);
std::optional<QuestionnaireStatus> questionnaireStatusFromString(std::string_view text);

enum class Track { internal, alpha, beta, production, none, unknown };
std::string_view toString(Track value);
std::optional<Track> trackFromString(std::string_view text);
inline constexpr std::array<Track, 6> allTracks = {Track::internal,   Track::alpha, Track::beta,
                                                   Track::production, Track::none,  Track::unknown};

enum class IosTrack { testflight, review, live, none, unknown };
std::string_view toString(IosTrack value);
std::optional<IosTrack> iosTrackFromString(std::string_view text);
inline constexpr std::array<IosTrack, 5> allIosTracks = {IosTrack::testflight, IosTrack::review, IosTrack::live,
                                                         IosTrack::none, IosTrack::unknown};

// Where `AppSummary::track` came from; `deployNotes` is written "deploy_notes".
enum class TrackSource { play, deployNotes, none };
std::string_view toString(TrackSource value);
std::optional<TrackSource> trackSourceFromString(std::string_view text);

// The two values of CODE_SIGN_STYLE in an Xcode project: "Automatic" and "Manual".
enum class CodeSignStyle { automatic, manual };
std::string_view toString(CodeSignStyle value);
std::optional<CodeSignStyle> codeSignStyleFromString(std::string_view text);

struct PlatformHealth {
  bool fastlane = false;
  bool signing = false;
  bool firebase = false;
  bool admob = false;
  QuestionnaireStatus questionnaires = QuestionnaireStatus::empty;
  std::int64_t questionnairesCount = 0;
  std::int64_t questionnairesTotal = 0;

  bool operator==(const PlatformHealth&) const = default;
};

struct HealthFlags {
  bool privacy = false;
  PlatformHealth android;
  PlatformHealth ios;

  bool operator==(const HealthFlags&) const = default;
};

// What the stored Google Play state says about one app.
struct PlayReleaseSummary {
  Track track = Track::none;
  bool live = false;
  std::optional<std::string> latestStatus;
  std::optional<double> userFraction;
  std::vector<std::int64_t> versionCodes;      // ascending
  std::vector<std::int64_t> liveVersionCodes;  // ascending
  std::optional<std::int64_t> highestVersionCode;
  std::optional<Instant> fetchedAt;

  bool operator==(const PlayReleaseSummary&) const = default;
};

// Signing readiness of one platform; fields that do not apply to the platform stay absent.
struct SigningStatus {
  Platform platform = Platform::android;
  std::optional<bool> keyPropertiesPresent;
  std::optional<bool> releaseSigningWired;
  std::optional<bool> storeFileResolvable;
  std::optional<std::string> alias;
  std::optional<std::string> teamId;
  std::optional<std::string> bundleId;
  std::optional<CodeSignStyle> codeSignStyle;
  std::optional<std::string> provisioningProfile;
  std::optional<bool> ascApiKeyConfigured;

  bool operator==(const SigningStatus&) const = default;
};

// One Flutter app of the portfolio; `id` is the project folder's name.
struct AppSummary {
  std::string id;
  std::string path;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> androidApplicationId;
  std::string versionLocal;
  std::string versionName;
  std::int64_t buildNumber = 0;
  std::optional<std::string> iosBundleId;
  std::optional<std::string> iosVersionName;
  std::optional<std::int64_t> iosBuildNumber;
  std::optional<std::int64_t> versionPlay;
  Track track = Track::unknown;
  IosTrack iosTrack = IosTrack::unknown;
  std::optional<std::string> lastDeploy;
  std::optional<std::string> rootId;     // set by the scanner
  std::optional<std::string> rootLabel;  // set by the scanner
  HealthFlags health;
  std::vector<std::string> locales;
  std::vector<std::string> androidLocales;
  std::vector<std::string> iosLocales;
  std::vector<Platform> platforms;
  std::optional<std::string> privacyPolicyUrl;
  std::string glyph;
  std::string iconTint;
  std::optional<std::string> iconPath;
  std::optional<double> iconMtime;  // seconds since 1970
  std::string iosSetupLabel;
  bool iosSetupMissing = false;
  std::optional<std::string> iosTrackDetail;
  TrackSource trackSource = TrackSource::none;
  std::optional<std::string> trackDetail;
  std::optional<PlayReleaseSummary> playRelease;

  bool operator==(const AppSummary&) const = default;
};

// One portfolio scan; lives in memory only.
struct ScanResult {
  std::vector<AppSummary> apps;
  std::vector<std::string> warnings;
  bool missingRoot = false;

  bool operator==(const ScanResult&) const = default;
};

}  // namespace tw
