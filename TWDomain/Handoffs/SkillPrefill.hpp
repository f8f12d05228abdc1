#pragma once
// What the set-up skill modals start from: answers derived from the project folder, the
// configuration and preferences the caller hands in, and the portfolio's other apps. Read only;
// nothing here fails: what cannot be read is left empty for the person to fill.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/Regex.hpp"
#include "TWDomain/TWPrefs.hpp"

namespace tw {

struct SkillPrefill {
  SkillPrefill() = delete;

  struct SigningAndroidPrefill {
    static constexpr std::string_view skillId = "signing_android";
    std::string keystorePath{};
    std::string alias = "upload";
    std::vector<std::string> serviceAccountCandidates{};
    TWPrefs::Dname dname{};
    std::vector<std::string> existingKeystores{};
    bool operator==(const SigningAndroidPrefill&) const = default;
  };

  struct AscApiKeyInfo {
    std::string path{};
    std::string filename{};
    std::optional<std::string> keyId{};
    std::optional<std::string> issuerId{};
    bool operator==(const AscApiKeyInfo&) const = default;
  };

  struct SigningIosPrefill {
    static constexpr std::string_view skillId = "signing_ios";
    std::string appleTeamId{};
    std::string bundleId{};
    std::string appleIdEmail{};
    std::vector<AscApiKeyInfo> ascApiKeys{};
    bool operator==(const SigningIosPrefill&) const = default;
  };

  struct FirebasePrefill {
    static constexpr std::string_view skillId = "firebase";
    std::string firebaseProjectId{};
    bool platformAndroid = false;
    bool platformIos = false;
    bool sweepEvents = true;
    bool operator==(const FirebasePrefill&) const = default;
  };

  struct ReviewPromptPrefill {
    static constexpr std::string_view skillId = "review_prompt";
    std::string mode = "detect";
    std::string engagementGate = "after_n_launches";
    std::int64_t launchesN = 5;
    std::string reward{};
    bool operator==(const ReviewPromptPrefill&) const = default;
  };

  struct AdUnitRow {
    std::optional<std::string> format{};
    std::optional<std::string> android{};
    std::optional<std::string> ios{};
    std::string source{};  // project-relative Dart file of the row's first id
    bool operator==(const AdUnitRow&) const = default;
  };

  struct AdUnitFormRow {
    std::optional<std::string> format{};
    std::string android{};
    bool androidReadOnly = false;
    std::string ios{};
    std::string placement{};
    bool operator==(const AdUnitFormRow&) const = default;
  };

  struct AdmobIosPrefill {
    static constexpr std::string_view skillId = "admob_ios";
    static constexpr std::string_view defaultAttUsageDescription =
        "This identifier helps deliver more relevant ads. You can decline.";
    std::string iosAppId{};
    std::string attUsageDescription = std::string(defaultAttUsageDescription);
    std::vector<AdUnitFormRow> adUnits{};
    bool operator==(const AdmobIosPrefill&) const = default;
  };

  struct AdmobFullPrefill {
    static constexpr std::string_view skillId = "admob_full";
    std::string androidAppId{};
    std::string iosAppId{};
    bool useTestIdsInDebug = true;
    std::vector<AdUnitFormRow> adUnits{};
    bool operator==(const AdmobFullPrefill&) const = default;
  };

  static const std::set<std::string>& supportedSkills();

  // ---- Signing, Firebase ----
  static SigningAndroidPrefill signingAndroid(const std::string& appId, const std::string& keystoreDir,
                                              const std::optional<std::string>& serviceAccountGlob,
                                              const TWPrefs& prefs);
  static SigningIosPrefill signingIos(const std::filesystem::path& projectRoot,
                                      const std::optional<std::string>& ascKeyGlob,
                                      const std::optional<std::string>& configTeamId,
                                      const std::optional<std::string>& configAppleIdEmail, const TWPrefs& prefs,
                                      const std::vector<std::filesystem::path>& otherIosProjects);
  static FirebasePrefill firebase(const std::filesystem::path& projectRoot);

  static std::vector<std::string> serviceAccountCandidates(const std::optional<std::string>& glob);
  static std::vector<std::string> existingKeystores(const std::string& folder);
  static std::vector<AscApiKeyInfo> ascApiKeys(const std::optional<std::string>& glob);
  static AscApiKeyInfo ascApiKeyInfo(const std::filesystem::path& file);
  static std::optional<std::string> mostCommonTeamId(const std::vector<std::filesystem::path>& projects);
  static std::optional<std::string> mostCommonAppleId(const std::vector<std::filesystem::path>& projects);
  static std::optional<std::string> firebaseProjectId(const std::filesystem::path& projectRoot);
  static bool isValidEmail(std::string_view text);

  // ---- Shared file operations ----
  // The files of one folder level that a path glob ("~/keys/*.json") names, by path.
  static std::vector<std::filesystem::path> globMatches(const std::optional<std::string>& glob);
  static std::vector<std::filesystem::path> listMatching(const std::filesystem::path& folder,
                                                         std::string_view pattern);
  // "*" and "?" within one path component; everything else literal; case-sensitive.
  static std::optional<Regex> globRegex(std::string_view pattern);
  // The most frequent text; ties go to the one that sorts first.
  static std::optional<std::string> mostCommon(const std::vector<std::string>& values);

  // ---- AdMob ----
  // A folder walk reads no further than this many entries and this many folder levels.
  static constexpr std::size_t maxAdEntries = 10000;
  static constexpr int maxAdFolderDepth = 32;

  static const Regex& adUnitLineRegex();
  static const Regex& adFormatRegex();
  static std::vector<AdUnitRow> detectAdUnits(const std::filesystem::path& projectRoot);
  static AdmobIosPrefill admobIos(const std::filesystem::path& projectRoot);
  static std::string relativePath(const std::filesystem::path& file, const std::string& basePath);
};

}  // namespace tw
