#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/AppSummary.hpp"

namespace tw {

struct PlayState;

// Stateless readers of one Flutter project folder. Readers never fail: a missing, unreadable or
// malformed file gives the reader's default. Only the strict read of the state file and its
// update report errors.
struct ProjectReader {
  ProjectReader() = delete;
  using Path = std::filesystem::path;
  // A JSON object held as a map from keys to values.
  using Dictionary = JSONValue::Object;

  // ---- What a scan passes in ----
  struct ScanContext {
    std::optional<std::string> ascApiKeyGlob;
    std::optional<Path> ascCacheDir;
    std::optional<Path> playCacheDir;

    bool operator==(const ScanContext&) const = default;
  };

  // The whole summary of one project; rootId and rootLabel stay absent. Blocks on file reads.
  static AppSummary readSummary(const Path& project, const ScanContext& context);

  // ---- The per-project state file (.tovrik-state.json) ----

  // A state file that exists, is not empty and cannot be used.
  class StateSidecarCorrupt : public std::exception {
   public:
    explicit StateSidecarCorrupt(std::string path);
    const std::string& path() const { return path_; }
    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const StateSidecarCorrupt& other) const { return path_ == other.path_; }

   private:
    std::string path_;
    std::string message_;
  };

  // Held by every read-modify-write of any project's state file in this process.
  static std::mutex& stateFileLock();

  static Path stateFilePath(const Path& project);
  static Dictionary readProjectState(const Path& project);
  // Throws StateSidecarCorrupt for a damaged, non-empty state file.
  static Dictionary readProjectStateStrict(const Path& project);
  static Dictionary androidProjectState(const Path& project);
  static Dictionary iosProjectState(const Path& project);
  // Locked read-modify-write; throws the mutation's error, StateSidecarCorrupt, or the write error.
  static void updateProjectState(const Path& project, const std::function<void(Dictionary&)>& mutation);
  // Writes a whole state without the lock.
  static void writeProjectState(const Path& project, const Dictionary& state);

  // ---- Patterns and package sets, compiled once ----
  static const Regex& applicationIdPattern();
  static const Regex& pubspecVersionPattern();
  static const Regex& releaseSigningPattern();
  static const Regex& buildSettingsPattern();
  static const Regex& runnerInfoPlistPattern();
  static const Regex& bundleIdPattern();
  static const Regex& developmentTeamPattern();
  static const Regex& codeSignStylePattern();
  static const Regex& provisioningProfilePattern();
  static const Regex& admobManifestKeyPattern();
  static const Regex& admobManifestIdPattern();
  static const Regex& admobPlistKeyPattern();
  static const Regex& admobPlistIdPattern();
  static const Regex& iosPlatformCheckPattern();
  static const Regex& androidPlatformCheckPattern();
  static const Regex& adUnitIdPattern();
  static const Regex& lanePattern();
  static const Regex& laneStartPattern();
  static const Regex& submitForReviewPattern();
  static const Regex& androidFastfileVersionPattern();
  static const Regex& iosFastfileVersionPattern();

  static const std::set<std::string>& firebasePackages();
  static const std::set<std::string>& admobPackages();
  static const std::set<std::string>& livePlayStatuses();
  // Folders of a fastlane deliver metadata tree that are not locales.
  static const std::set<std::string>& nonLocaleMetadataFolders();

  // ---- Single-file readers ----
  struct PubspecInfo {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::set<std::string> dependencyNames;

    bool operator==(const PubspecInfo&) const = default;
  };

  struct PubspecVersion {
    std::string versionLocal;
    std::string versionName;
    std::int64_t buildNumber = 0;

    bool operator==(const PubspecVersion&) const = default;
  };

  static std::optional<PubspecInfo> readPubspec(const Path& project);
  static PubspecVersion pubspecVersion(const Path& project);
  static std::optional<std::string> androidApplicationId(const Path& project);
  static std::optional<std::string> pbxprojBundleId(const Path& project);
  static std::optional<std::string> iosBundleId(const Path& project);
  // (version name, build number) from the Runner target's Info.plist, with the pubspec as fallback.
  static std::pair<std::optional<std::string>, std::optional<std::int64_t>> iosVersion(const Path& project);
  static std::vector<Platform> platforms(const Path& project);
  // (Android, iOS) AdMob application ids.
  static std::pair<std::optional<std::string>, std::optional<std::string>> admobAppIds(const Path& project);
  // The default project of .firebaserc, else the project of the first Firebase configuration file
  // (google-services.json, then GoogleService-Info.plist) that names a plausible one.
  static std::optional<std::string> firebaseProjectId(const Path& project);
  // The PROJECT_ID text of a GoogleService-Info.plist; none when the file holds none.
  static std::optional<std::string> googleServiceInfoProjectId(const Path& file);
  // The Firebase configuration files of a project: the plain one, then one per flavor
  // (android/app/src/<flavor>/google-services.json, ios/Runner/<flavor>/GoogleService-Info.plist),
  // flavors in name order.
  static std::vector<Path> androidFirebaseConfigs(const Path& project);
  static std::vector<Path> iosFirebaseConfigs(const Path& project);

  // "android" or "ios".
  static std::optional<std::string> fastfileText(const Path& project, std::string_view platformFolder);
  static bool hasAndroidFastfile(const Path& project);
  static bool hasIosFastfile(const Path& project);
  static std::optional<std::int64_t> firstIntCapture(const std::optional<std::string>& text, const Regex& pattern);
  static std::optional<std::int64_t> androidFastfileVersion(const Path& project);
  static std::optional<std::int64_t> iosFastfileVersion(const Path& project);
  static std::vector<std::string> fastlaneLanes(const Path& project, std::string_view platformFolder);
  static std::vector<std::string> androidLanes(const Path& project);
  static std::vector<std::string> iosLanes(const Path& project);
  static std::optional<std::string> laneBody(std::string_view text, std::string_view lane);
  static bool iosLaneSubmitsForReview(const Path& project, std::string_view lane);

  // publishing.privacy_policy_url of answers.json, else the privacy_url.txt of the iOS listing.
  static std::optional<std::string> privacyPolicyUrl(const Path& project);
  static bool hasPrivacyPolicyUrl(const Path& project);
  static bool hasAnswersFile(const Path& project);

  static std::optional<std::int64_t> highestPlayVersionCode(const std::optional<PlayState>& state);

  static std::vector<std::string> metadataLocales(const Path& folder);
  static std::vector<std::string> androidMetadataLocales(const Path& project);
  // Lets the metadata store rename Play-style iOS locale folders first.
  static std::vector<std::string> iosMetadataLocales(const Path& project);

  // Group `group` of every match, skipping matches where it did not take part.
  static std::vector<std::string> allCaptures(std::string_view text, std::size_t group, const Regex& pattern);

  static bool androidFirebaseWired(const std::optional<PubspecInfo>& pubspec, const Path& project);
  static bool iosFirebaseWired(const std::optional<PubspecInfo>& pubspec, const Path& project);
  static bool androidAdmobWired(const std::optional<PubspecInfo>& pubspec, const Path& project);
  static bool iosAdmobWired(const std::optional<PubspecInfo>& pubspec, const Path& project);
  static bool dartUsesIosAds(const Path& folder);
  // How deep dartUsesIosAds walks below its folder.
  static constexpr int dartWalkMaxDepth = 64;

  // ---- Signing ----
  static SigningStatus androidSigningStatus(const Path& project);
  static std::optional<SigningStatus> iosSigningStatus(const Path& project, bool keyConfigured, bool useXcconfigTeam);

  // ---- Questionnaires ----
  static constexpr std::string_view reviewMarker = "__REVIEW__";
  static const std::vector<std::string>& androidQuestionnaireKeys();
  static const std::vector<std::string>& iosQuestionnaireKeys();
  // The status and the number of answered sections.
  static std::pair<QuestionnaireStatus, std::int64_t> questionnaireStatus(const Path& project,
                                                                          std::string_view answersFile,
                                                                          const std::vector<std::string>& keys,
                                                                          const Dictionary& section);
  static std::pair<QuestionnaireStatus, std::int64_t> androidQuestionnaireStatus(const Path& project);
  static std::pair<QuestionnaireStatus, std::int64_t> iosQuestionnaireStatus(const Path& project);
  static bool containsReviewMarker(const JSONValue& value);

  // ---- Matching helpers: a match that hits a limit counts as no match ----
  static std::optional<Regex::Match> firstMatch(const Regex& pattern, std::string_view text, std::size_t offset = 0);
  static std::optional<std::string> firstCapture(const Regex& pattern, std::string_view text, std::size_t group = 1);
};

}  // namespace tw
