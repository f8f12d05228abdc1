#pragma once
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Metadata/MetadataField.hpp"

namespace tw {

// One Android locale of the listing, as one read found it.
struct AndroidLocaleMetadata {
  std::string locale;
  MetadataField title;
  MetadataField shortDescription;  // key `short`
  MetadataField full;
  MetadataField video;
  std::map<std::string, MetadataField> changelogs;  // "default" or the version code

  bool operator==(const AndroidLocaleMetadata&) const = default;
};

// One iOS locale; `locale` is the code the caller asked for, not the folder it mapped to.
struct IosLocaleMetadata {
  std::string locale;
  MetadataField name;
  MetadataField subtitle;
  MetadataField description;
  MetadataField keywords;
  MetadataField promotionalText;
  MetadataField releaseNotes;
  MetadataField supportUrl;
  MetadataField marketingUrl;
  // Keys whose missing files this read seeded from the defaults, ascending.
  std::vector<std::string> backfilledFields;

  IosLocaleMetadata() = default;
  IosLocaleMetadata(std::string locale, MetadataField name, MetadataField subtitle, MetadataField description,
                    MetadataField keywords, MetadataField promotionalText, MetadataField releaseNotes,
                    MetadataField supportUrl, MetadataField marketingUrl, std::vector<std::string> backfilledFields);

  bool operator==(const IosLocaleMetadata&) const = default;
};

// A locale of either store.
struct LocaleMetadata {
  std::variant<AndroidLocaleMetadata, IosLocaleMetadata> value;

  Platform platform() const { return value.index() == 0 ? Platform::android : Platform::ios; }
  const AndroidLocaleMetadata* android() const { return std::get_if<AndroidLocaleMetadata>(&value); }
  const IosLocaleMetadata* ios() const { return std::get_if<IosLocaleMetadata>(&value); }

  bool operator==(const LocaleMetadata&) const = default;
};

struct IosGlobalMetadata {
  MetadataField copyright;

  bool operator==(const IosGlobalMetadata&) const = default;
};

// The App Review contact and demo account.
struct IosReviewInformation {
  MetadataField firstName;
  MetadataField lastName;
  MetadataField phoneNumber;
  MetadataField emailAddress;
  MetadataField demoAccountRequired;
  MetadataField demoUser;
  MetadataField demoPassword;
  MetadataField notes;

  bool operator==(const IosReviewInformation&) const = default;

  // The fields keyed by their review keys, for agents and logs: the demo password masked.
  JSONValue outputJSON() const;
};

}  // namespace tw
