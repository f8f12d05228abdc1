#include "TWDomain/Questionnaires/IosAnswersImporter.hpp"

#include <algorithm>
#include <cctype>

#include "TWCore/Localization.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"

namespace tw::IosAnswersImporter {

namespace {

using Object = OrderedJSON::Object;

std::string upperCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string rawFrequency(const AgeRatingDeclaration& declaration, const std::string& key) {
  const auto found = declaration.frequencies.find(key);
  return found == declaration.frequencies.end() ? "NONE" : found->second;
}

bool declaredBoolean(const AgeRatingDeclaration& declaration, const std::string& key) {
  const auto found = declaration.booleans.find(key);
  return found != declaration.booleans.end() && found->second;
}

OrderedJSON optionalText(const std::optional<std::string>& text) { return text ? OrderedJSON(*text) : OrderedJSON(); }

// The first member of that name, or none.
const OrderedJSON* firstMember(const OrderedJSON& object, const std::string& name) {
  const Object* pairs = object.objectPairs();
  if (!pairs) return nullptr;
  for (const auto& [key, value] : *pairs)
    if (key == name) return &value;
  return nullptr;
}

OrderedJSON ascDeclarationObject(const AgeRatingDeclaration& declaration, const std::map<std::string, std::string>& raw) {
  Object asc;
  for (const std::string& key : AgeRatingDeclaration::frequencyKeys()) asc.emplace_back(key, rawFrequency(declaration, key));
  for (const std::string& key : AgeRatingDeclaration::booleanKeys())
    asc.emplace_back(key, declaredBoolean(declaration, key));
  asc.emplace_back("ageRatingOverrideV2", optionalText(declaration.ageRatingOverrideV2));
  asc.emplace_back("koreaAgeRatingOverride", optionalText(declaration.koreaAgeRatingOverride));
  asc.emplace_back("kidsAgeBand", optionalText(declaration.kidsAgeBand));
  for (const char* key : {"ageRatingOverride", "developerAgeRatingInfoUrl", "socialMedia", "socialMediaAgeRestricted"}) {
    const auto found = raw.find(key);
    if (found == raw.end()) continue;
    if (found->second == "true") {
      asc.emplace_back(key, true);
    } else if (found->second == "false") {
      asc.emplace_back(key, false);
    } else {
      asc.emplace_back(key, found->second);
    }
  }
  return OrderedJSON::object(std::move(asc));
}

}  // namespace

std::vector<std::pair<std::string, OrderedJSON>> Sections::pairs() const {
  std::vector<std::pair<std::string, OrderedJSON>> present;
  if (privacyLabels) present.emplace_back("privacy_labels", *privacyLabels);
  if (contentRights) present.emplace_back("content_rights", *contentRights);
  if (ageRating) present.emplace_back("age_rating", *ageRating);
  if (exportCompliance) present.emplace_back("export_compliance", *exportCompliance);
  return present;
}

std::string frequencyLevel(const std::string& raw) {
  const std::string upper = upperCased(raw);
  if (upper == "NONE") return "none";
  if (upper == "INFREQUENT_OR_MILD" || upper == "INFREQUENT") return "infrequent";
  if (upper == "FREQUENT_OR_INTENSE" || upper == "FREQUENT") return "frequent";
  return lowerCased(raw);
}

std::string expectedRating(const AgeRatingDeclaration& declaration) {
  static const std::map<std::string, std::string> overrideLabels{
      {"NINE_PLUS", "9+"},     {"TWELVE_PLUS", "12+"},    {"THIRTEEN_PLUS", "13+"},
      {"SIXTEEN_PLUS", "16+"}, {"SEVENTEEN_PLUS", "17+"}, {"EIGHTEEN_PLUS", "18+"}};
  if (declaration.ageRatingOverrideV2) {
    const auto label = overrideLabels.find(*declaration.ageRatingOverrideV2);
    if (label != overrideLabels.end()) return label->second;
  }
  std::vector<std::string> levels;
  for (const std::string& key : AgeRatingDeclaration::frequencyKeys())
    levels.push_back(frequencyLevel(rawFrequency(declaration, key)));
  const auto any = [&](const char* level) { return std::find(levels.begin(), levels.end(), level) != levels.end(); };
  if (any("frequent") || declaredBoolean(declaration, "gambling")) return "18+ (estimated)";
  if (any("infrequent") || declaredBoolean(declaration, "unrestrictedWebAccess") ||
      declaredBoolean(declaration, "userGeneratedContent"))
    return "13+ (estimated)";
  return "4+ (estimated)";
}

OrderedJSON ageRatingSection(const AgeRatingDeclaration& declaration, const std::map<std::string, std::string>& raw) {
  const auto level = [&](const char* key) { return OrderedJSON(frequencyLevel(rawFrequency(declaration, key))); };
  const auto flag = [&](const char* key) { return OrderedJSON(declaredBoolean(declaration, key)); };
  const auto yes = [&](const char* key) { return OrderedJSON(upperCased(rawFrequency(declaration, key)) != "NONE"); };
  return OrderedJSON::object({
      {"parental_controls", flag("parentalControls")},
      {"age_assurance", flag("ageAssurance")},
      {"unrestricted_web_access", flag("unrestrictedWebAccess")},
      {"user_generated_content", flag("userGeneratedContent")},
      {"messaging_and_chat", flag("messagingAndChat")},
      {"advertising", flag("advertising")},
      {"profanity_or_crude_humor", level("profanityOrCrudeHumor")},
      {"horror_or_fear_themes", level("horrorOrFearThemes")},
      {"alcohol_tobacco_or_drugs", level("alcoholTobaccoOrDrugUseOrReferences")},
      {"medical_or_treatment_info", level("medicalOrTreatmentInformation")},
      {"health_or_wellness_topics", flag("healthOrWellnessTopics")},
      {"mature_or_suggestive_themes", level("matureOrSuggestiveThemes")},
      {"sexual_content_or_nudity", level("sexualContentOrNudity")},
      {"graphic_sexual_content_and_nudity", level("sexualContentGraphicAndNudity")},
      {"violence_cartoon_or_fantasy", level("violenceCartoonOrFantasy")},
      {"violence_realistic", level("violenceRealistic")},
      {"prolonged_graphic_or_sadistic_realistic_violence", level("violenceRealisticProlongedGraphicOrSadistic")},
      {"guns_or_other_weapons", level("gunsOrOtherWeapons")},
      {"gambling_contests", level("contests")},
      {"gambling_simulated", yes("gamblingSimulated")},
      {"contests", yes("contests")},
      {"asc", ascDeclarationObject(declaration, raw)},
      {"expected_rating", expectedRating(declaration)},
      {"_source", sourceAsc},
  });
}

std::optional<OrderedJSON> contentRightsSection(const std::optional<std::string>& declaration) {
  if (!declaration) return std::nullopt;
  if (*declaration == "USES_THIRD_PARTY_CONTENT")
    return OrderedJSON::object({{"contains_third_party_content", true}, {"_source", sourceAsc}});
  if (*declaration == "DOES_NOT_USE_THIRD_PARTY_CONTENT")
    return OrderedJSON::object({{"contains_third_party_content", false}, {"_source", sourceAsc}});
  return std::nullopt;
}

OrderedJSON exportComplianceSection(std::optional<bool> plistAnswer, std::optional<bool> buildAnswer) {
  const std::optional<bool> answer = plistAnswer ? plistAnswer : buildAnswer;
  Object section{{"uses_encryption", true},
                 {"exempt_from_export_compliance", !(answer && *answer)},
                 {"itsAppUsesNonExemptEncryption_value", answer.value_or(false)}};
  if (!answer)
    section.emplace_back("__REVIEW__",
                         "ITSAppUsesNonExemptEncryption is not declared in ios/Runner/Info.plist and no processed build "
                         "reports it — confirm in Export Compliance");
  section.emplace_back("_source", plistAnswer ? sourcePlist : buildAnswer ? sourceAsc : sourceStarter);
  return OrderedJSON::object(std::move(section));
}

std::optional<OrderedJSON> privacyLabelsSection(const std::optional<OrderedJSON>& androidAnswers) {
  if (!androidAnswers) return std::nullopt;
  const OrderedJSON* dataSafety = firstMember(*androidAnswers, "data_safety");
  if (!dataSafety || !dataSafety->objectPairs()) return std::nullopt;
  const OrderedJSON* listed = firstMember(*dataSafety, "data_collected");
  if (!listed) listed = firstMember(*dataSafety, "data_types");
  OrderedJSON::Array entries;
  if (listed && listed->arrayValue()) {
    for (const OrderedJSON& element : *listed->arrayValue()) {
      std::string name;
      if (const std::string* text = element.stringValue()) {
        name = *text;
      } else if (element.objectPairs()) {
        for (const char* key : {"type", "name", "data_type"}) {
          const OrderedJSON* member = firstMember(element, key);
          if (member && member->stringValue()) {
            name = *member->stringValue();
            break;
          }
        }
      }
      if (name.empty()) continue;
      entries.push_back(OrderedJSON::object(
          {{"type", name},
           {"purposes", OrderedJSON::Array{}},
           {"linked_to_user", false},
           {"used_to_track", false},
           {"__REVIEW__", "seeded from answers.json data_safety — set Apple's purposes, linked, tracking"}}));
    }
  }
  return OrderedJSON::object(
      {{"__REVIEW__",
        "Privacy Labels are not readable via the App Store Connect API — seeded from answers.json data_safety; "
        "confirm every entry"},
       {"data_types_collected", std::move(entries)},
       {"data_linked_to_user", false},
       {"data_used_to_track", false},
       {"_source", sourceSeed}});
}

Sections buildSections(const Inputs& inputs) {
  Sections sections;
  if (inputs.appInfo) {
    if (inputs.appInfo->ageRating) {
      sections.ageRating = ageRatingSection(*inputs.appInfo->ageRating, inputs.appInfo->ageRatingRaw);
    } else {
      sections.notes.push_back(TW_L("age rating: the app has no App Information yet (no version)", "ASC import note"));
    }
    sections.contentRights = contentRightsSection(inputs.appInfo->contentRightsDeclaration);
    if (!sections.contentRights)
      sections.notes.push_back(TW_L("content rights: not declared on App Store Connect yet", "ASC import note"));
  }
  sections.exportCompliance =
      exportComplianceSection(inputs.plistNonExemptEncryption, inputs.latestBuildNonExemptEncryption);
  sections.privacyLabels = privacyLabelsSection(inputs.androidAnswers);
  sections.notes.push_back(
      sections.privacyLabels
          ? TW_L("privacy labels: seeded from answers.json data_safety — review the markers", "ASC import note")
          : TW_L("privacy labels: not readable via the API and no answers.json to seed from", "ASC import note"));
  return sections;
}

bool isHandEdited(const std::string& section, const OrderedJSON& document) {
  const OrderedJSON* current = firstMember(document, section);
  if (!current || !current->objectPairs() || current->objectPairs()->empty()) return false;
  if (firstMember(*current, "__REVIEW__")) return false;
  const OrderedJSON* stock = firstMember(AnswersIO::defaultIosTemplate(), section);
  return !(stock && *stock == *current);
}

bool carriesSource(const std::string& section, const OrderedJSON& document) {
  const OrderedJSON* current = firstMember(document, section);
  if (!current || !current->objectPairs()) return false;
  const OrderedJSON* source = firstMember(*current, "_source");
  return source && source->stringValue();
}

OrderedJSON settingMember(const OrderedJSON& object, const std::string& name, OrderedJSON value) {
  Object pairs = object.objectPairs() ? *object.objectPairs() : Object{};
  for (auto& [key, member] : pairs) {
    if (key == name) {
      member = std::move(value);
      return OrderedJSON::object(std::move(pairs));
    }
  }
  pairs.emplace_back(name, std::move(value));
  return OrderedJSON::object(std::move(pairs));
}

MergeResult merge(const std::optional<OrderedJSON>& existing, const Sections& sections, bool overwrite, Instant time) {
  MergeResult result;
  result.document = existing ? *existing : AnswersIO::defaultIosTemplate();
  const bool baseIsObject = result.document.objectPairs() != nullptr;
  for (auto& [name, value] : sections.pairs()) {
    bool apply = overwrite || !baseIsObject;
    if (!apply) {
      const OrderedJSON* current = firstMember(result.document, name);
      apply = !current || (!isHandEdited(name, result.document) &&
                           !(current->objectPairs() && carriesSource(name, result.document)));
    }
    if (apply) {
      result.document = settingMember(result.document, name, value);
      result.applied.push_back(name);
    } else {
      result.skipped.push_back(name);
    }
  }
  const OrderedJSON* oldMeta = firstMember(result.document, "meta");
  OrderedJSON meta = oldMeta && oldMeta->objectPairs() ? *oldMeta : OrderedJSON::object();
  meta = settingMember(meta, "imported_from_asc_at", ISODate::iso8601Fractional(time));
  result.document = settingMember(result.document, "meta", std::move(meta));
  return result;
}

}  // namespace tw::IosAnswersImporter
