#pragma once
// Fills the iOS questionnaire sections from what App Store Connect, Info.plist and the Play
// answers already say, without overwriting answers edited by hand. Pure functions.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"

namespace tw::IosAnswersImporter {

inline constexpr const char* sourceAsc = "asc";
inline constexpr const char* sourcePlist = "plist";
inline constexpr const char* sourceStarter = "starter";
inline constexpr const char* sourceSeed = "answers.json (seed — review)";

struct Inputs {
  std::optional<AppInformationSnapshot> appInfo;
  std::optional<bool> plistNonExemptEncryption;
  std::optional<bool> latestBuildNonExemptEncryption;
  std::optional<OrderedJSON> androidAnswers;
};

struct Sections {
  std::optional<OrderedJSON> ageRating;
  std::optional<OrderedJSON> contentRights;
  std::optional<OrderedJSON> exportCompliance;
  std::optional<OrderedJSON> privacyLabels;
  std::vector<std::string> notes;
  bool operator==(const Sections&) const = default;

  // The present sections in their fixed order: privacy_labels, content_rights, age_rating,
  // export_compliance.
  std::vector<std::pair<std::string, OrderedJSON>> pairs() const;
};

struct MergeResult {
  OrderedJSON document;
  std::vector<std::string> applied;
  std::vector<std::string> skipped;
};

Sections buildSections(const Inputs& inputs);
MergeResult merge(const std::optional<OrderedJSON>& existing, const Sections& sections, bool overwrite, Instant time);

OrderedJSON ageRatingSection(const AgeRatingDeclaration& declaration, const std::map<std::string, std::string>& raw);
std::optional<OrderedJSON> contentRightsSection(const std::optional<std::string>& declaration);
OrderedJSON exportComplianceSection(std::optional<bool> plistAnswer, std::optional<bool> buildAnswer);
std::optional<OrderedJSON> privacyLabelsSection(const std::optional<OrderedJSON>& androidAnswers);

std::string frequencyLevel(const std::string& raw);
std::string expectedRating(const AgeRatingDeclaration& declaration);

bool isHandEdited(const std::string& section, const OrderedJSON& document);
bool carriesSource(const std::string& section, const OrderedJSON& document);
OrderedJSON settingMember(const OrderedJSON& object, const std::string& name, OrderedJSON value);

}  // namespace tw::IosAnswersImporter
