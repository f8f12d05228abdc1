#include "TWIntegrations/AppStoreConnect/AgeRatingDeclaration.hpp"

#include <algorithm>

namespace tw {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string oneOf(const std::vector<std::string>& list) {
  std::string text = "one of ";
  for (std::size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + list[i];
  return text;
}

struct Override {
  const char* name;
  const std::vector<std::string>& (*values)();
  std::optional<std::string> AgeRatingDeclaration::*field;
};

const std::vector<Override>& overrides() {
  static const std::vector<Override> list = {
      {"ageRatingOverrideV2", &AgeRatingDeclaration::ageRatingOverrideV2Values, &AgeRatingDeclaration::ageRatingOverrideV2},
      {"koreaAgeRatingOverride", &AgeRatingDeclaration::koreaAgeRatingOverrideValues,
       &AgeRatingDeclaration::koreaAgeRatingOverride},
      {"kidsAgeBand", &AgeRatingDeclaration::kidsAgeBandValues, &AgeRatingDeclaration::kidsAgeBand},
  };
  return list;
}

// Takes one stored member when it fits its list; anything else is skipped.
void takeLeniently(AgeRatingDeclaration& declaration, const std::string& name, const JSONValue& value) {
  if (contains(AgeRatingDeclaration::frequencyKeys(), name)) {
    if (const std::string* level = value.stringPointer(); level && contains(AgeRatingDeclaration::frequencyLevels(), *level)) {
      declaration.frequencies[name] = *level;
    }
    return;
  }
  if (contains(AgeRatingDeclaration::booleanKeys(), name)) {
    if (auto answer = value.boolValue()) declaration.booleans[name] = *answer;
    return;
  }
  for (const auto& item : overrides()) {
    if (name != item.name) continue;
    if (const std::string* text = value.stringPointer(); text && contains(item.values(), *text)) declaration.*item.field = *text;
    return;
  }
}

}  // namespace

const std::vector<std::string>& AgeRatingDeclaration::frequencyLevels() {
  static const std::vector<std::string> list = {"NONE", "INFREQUENT_OR_MILD", "FREQUENT_OR_INTENSE", "INFREQUENT", "FREQUENT"};
  return list;
}

const std::vector<std::string>& AgeRatingDeclaration::ageRatingOverrideV2Values() {
  static const std::vector<std::string> list = {"NONE", "NINE_PLUS", "THIRTEEN_PLUS", "SIXTEEN_PLUS", "EIGHTEEN_PLUS", "UNRATED"};
  return list;
}

const std::vector<std::string>& AgeRatingDeclaration::koreaAgeRatingOverrideValues() {
  static const std::vector<std::string> list = {"NONE", "FIFTEEN_PLUS", "NINETEEN_PLUS"};
  return list;
}

const std::vector<std::string>& AgeRatingDeclaration::kidsAgeBandValues() {
  static const std::vector<std::string> list = {"FIVE_AND_UNDER", "SIX_TO_EIGHT", "NINE_TO_ELEVEN"};
  return list;
}

const std::vector<std::string>& AgeRatingDeclaration::frequencyKeys() {
  static const std::vector<std::string> list = {
      "alcoholTobaccoOrDrugUseOrReferences", "contests", "gamblingSimulated", "gunsOrOtherWeapons", "horrorOrFearThemes",
      "matureOrSuggestiveThemes", "medicalOrTreatmentInformation", "profanityOrCrudeHumor", "sexualContentGraphicAndNudity",
      "sexualContentOrNudity", "violenceCartoonOrFantasy", "violenceRealistic", "violenceRealisticProlongedGraphicOrSadistic",
  };
  return list;
}

const std::vector<std::string>& AgeRatingDeclaration::booleanKeys() {
  static const std::vector<std::string> list = {
      "advertising", "ageAssurance", "gambling", "healthOrWellnessTopics", "lootBox",
      "messagingAndChat", "parentalControls", "unrestrictedWebAccess", "userGeneratedContent",
  };
  return list;
}

JSONValue AgeRatingDeclaration::attributes() const {
  JSONValue object = JSONValue::object();
  for (const auto& name : frequencyKeys()) {
    auto it = frequencies.find(name);
    object.set(name, it == frequencies.end() ? std::string("NONE") : it->second);
  }
  for (const auto& name : booleanKeys()) {
    auto it = booleans.find(name);
    object.set(name, it != booleans.end() && it->second);
  }
  for (const auto& item : overrides()) {
    if (const auto& value = this->*item.field) object.set(item.name, *value);
  }
  return object;
}

AgeRatingDeclaration AgeRatingDeclaration::fromAttributes(const JSONValue& attributes) {
  AgeRatingDeclaration declaration;
  for (const auto& name : frequencyKeys()) {
    const JSONValue* value = attributes[name];
    if (value != nullptr && value->stringPointer() != nullptr) declaration.frequencies[name] = *value->stringPointer();
  }
  for (const auto& name : booleanKeys()) {
    const JSONValue* value = attributes[name];
    if (value == nullptr) continue;
    if (auto answer = value->boolValue()) declaration.booleans[name] = *answer;
  }
  for (const auto& item : overrides()) {
    const JSONValue* value = attributes[item.name];
    if (value != nullptr && value->stringPointer() != nullptr) declaration.*item.field = *value->stringPointer();
  }
  return declaration;
}

AgeRatingDeclaration AgeRatingDeclaration::parseStrict(const JSONValue& input) {
  AgeRatingDeclaration declaration;
  const JSONValue::Object* members = input.objectValue();
  if (members == nullptr) throw AgeRatingInputError("declaration", "an object");
  for (const auto& [name, value] : *members) {
    const std::string field = "declaration." + name;
    if (contains(frequencyKeys(), name)) {
      const std::string* level = value.stringPointer();
      if (level == nullptr || !contains(frequencyLevels(), *level)) throw AgeRatingInputError(field, oneOf(frequencyLevels()));
      declaration.frequencies[name] = *level;
      continue;
    }
    if (contains(booleanKeys(), name)) {
      auto answer = value.boolValue();
      if (!answer) throw AgeRatingInputError(field, "true or false");
      declaration.booleans[name] = *answer;
      continue;
    }
    bool known = false;
    for (const auto& item : overrides()) {
      if (name != item.name) continue;
      known = true;
      if (value.isNull()) {
        declaration.*item.field = std::nullopt;
      } else if (const std::string* text = value.stringPointer(); text && contains(item.values(), *text)) {
        declaration.*item.field = *text;
      } else {
        throw AgeRatingInputError(field, oneOf(item.values()));
      }
    }
    if (!known) throw AgeRatingInputError(field, "not an age-rating attribute");
  }
  return declaration;
}

std::optional<AgeRatingDeclaration> AgeRatingDeclaration::readStored(const std::optional<Members>& asc) {
  if (!asc) return std::nullopt;
  AgeRatingDeclaration declaration;
  for (const auto& [name, value] : *asc) takeLeniently(declaration, name, value);
  return declaration;
}

std::optional<AgeRatingDeclaration> AgeRatingDeclaration::readStored(const JSONValue* asc) {
  if (asc == nullptr || asc->objectValue() == nullptr) return std::nullopt;
  Members members(asc->objectValue()->begin(), asc->objectValue()->end());
  return readStored(std::optional<Members>(std::move(members)));
}

AgeRatingDeclaration::Members AgeRatingDeclaration::writeStored(const std::optional<Members>& current,
                                                                const AgeRatingDeclaration& declaration) {
  Members members = current.value_or(Members{});
  auto set = [&members](const std::string& name, JSONValue value) {
    for (auto& member : members) {
      if (member.first == name) {
        member.second = std::move(value);
        return;
      }
    }
    members.emplace_back(name, std::move(value));
  };
  for (const auto& name : frequencyKeys()) {
    auto it = declaration.frequencies.find(name);
    set(name, it == declaration.frequencies.end() ? std::string("NONE") : it->second);
  }
  for (const auto& name : booleanKeys()) {
    auto it = declaration.booleans.find(name);
    set(name, it != declaration.booleans.end() && it->second);
  }
  for (const auto& item : overrides()) {
    const auto& value = declaration.*item.field;
    set(item.name, value ? JSONValue(*value) : JSONValue());
  }
  return members;
}

}  // namespace tw
