#pragma once
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// A declaration member that the strict check refuses: `field` is "declaration.<name>",
// `message` what was expected. The agent layer reports it as its bad-input error.
class AgeRatingInputError : public std::exception {
 public:
  AgeRatingInputError(std::string field, std::string message)
      : field_(std::move(field)), message_(std::move(message)), description_(field_ + ": " + message_) {}
  const std::string& field() const { return field_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::string field_;
  std::string message_;
  std::string description_;
};

// An app's age-rating answers in App Store Connect's vocabulary.
struct AgeRatingDeclaration {
  // JSON object members in document order (the stored answers keep theirs).
  using Members = std::vector<std::pair<std::string, JSONValue>>;

  std::map<std::string, std::string> frequencies;
  std::map<std::string, bool> booleans;
  std::optional<std::string> ageRatingOverrideV2;
  std::optional<std::string> koreaAgeRatingOverride;
  std::optional<std::string> kidsAgeBand;

  static const std::vector<std::string>& frequencyLevels();
  static const std::vector<std::string>& ageRatingOverrideV2Values();
  static const std::vector<std::string>& koreaAgeRatingOverrideValues();
  static const std::vector<std::string>& kidsAgeBandValues();
  static const std::vector<std::string>& frequencyKeys();
  static const std::vector<std::string>& booleanKeys();

  // The attributes of the update request: all 13 frequencies ("NONE" when unanswered), all 9
  // booleans (false when unanswered), and each override only when answered.
  JSONValue attributes() const;
  // App Store Connect's returned attributes: texts and booleans taken as they are, the rest left out.
  static AgeRatingDeclaration fromAttributes(const JSONValue& attributes);
  // An agent's declaration, checked against the lists; throws AgeRatingInputError.
  static AgeRatingDeclaration parseStrict(const JSONValue& declaration);
  // The stored answers ("age_rating.asc"), read leniently in document order; nothing when the
  // value is missing or not an object.
  static std::optional<AgeRatingDeclaration> readStored(const std::optional<Members>& asc);
  static std::optional<AgeRatingDeclaration> readStored(const JSONValue* asc);
  // The new "asc" object: existing members keep their places, the 25 attributes are set in
  // place or appended in list order (unanswered overrides as null).
  static Members writeStored(const std::optional<Members>& current, const AgeRatingDeclaration& declaration);

  bool operator==(const AgeRatingDeclaration&) const = default;
};

}  // namespace tw
