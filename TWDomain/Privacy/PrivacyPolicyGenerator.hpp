#pragma once
// The built-in privacy policy: English Markdown from the SDKs detected in a Flutter project,
// with no coding agent involved.
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TWDomain/Privacy/DetectedDataProfile.hpp"

namespace tw {

struct PolicySectionFlags {
  bool hasUserProvidedData = false;
  bool hasAutomaticCollection = false;
  bool hasLocation = false;
  bool hasCameraOrPhotos = false;
  bool hasMicrophone = false;
  bool hasContacts = false;
  bool hasCalendar = false;
  bool hasHealth = false;
  bool hasAdvertising = false;
  bool hasAnalytics = false;
  bool hasCrashReporting = false;
  bool hasAuthentication = false;
  bool hasPush = false;
  bool hasPurchases = false;
  bool hasLocalStorage = false;
  bool operator==(const PolicySectionFlags&) const = default;
};

struct ThirdPartyEntry {
  std::string sdkId;
  std::string displayName;
  std::string privacyUrl;
  bool operator==(const ThirdPartyEntry&) const = default;
};

class PrivacyGeneratorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PrivacyPolicyGenerateResult {
  std::string markdown;
  std::string locale;
  std::string language = "English";
  std::string appName;
  std::int64_t bytes = 0;
  std::vector<std::string> sections;
  std::vector<ThirdPartyEntry> thirdParties;
  std::vector<std::string> unknownSdks;
  PolicySectionFlags flags;
  DetectedDataProfile profile;
};

namespace PrivacyPolicyGenerator {

struct Inputs {
  std::string appId;
  std::string appName;
  std::string introParagraph;
  std::string developerName;
  std::string contactEmail;
  std::string effectiveDate;
  std::string locale;
};

const std::set<std::string>& supportedLocales();
bool isSupportedLocale(std::string_view locale);
PolicySectionFlags sectionFlags(const DetectedDataProfile& profile);
std::vector<ThirdPartyEntry> thirdParties(const DetectedDataProfile& profile);
std::vector<std::string> sections(const PolicySectionFlags& flags);
std::string effectiveDateString(std::chrono::system_clock::time_point date);
std::string collapseBlankLines(std::string_view text);
// SDK id -> (display name, privacy address).
const std::map<std::string, std::pair<std::string, std::string>>& thirdPartyTable();
const std::set<std::string>& localStorageSdks();

// Throws PrivacyGeneratorError for an unsupported locale or project files the detector could not read.
PrivacyPolicyGenerateResult generate(const std::filesystem::path& projectFolder, const Inputs& inputs,
                                     const SDKDetectorFunction& detector = SDKDetector::detect);
// The policy for an already detected profile.
PrivacyPolicyGenerateResult generateFromProfile(const DetectedDataProfile& profile, const Inputs& inputs);

}  // namespace PrivacyPolicyGenerator

}  // namespace tw
