#include "TWDomain/Metadata/LocaleMetadata.hpp"

namespace tw {

IosLocaleMetadata::IosLocaleMetadata(std::string locale, MetadataField name, MetadataField subtitle,
                                     MetadataField description, MetadataField keywords,
                                     MetadataField promotionalText, MetadataField releaseNotes,
                                     MetadataField supportUrl, MetadataField marketingUrl,
                                     std::vector<std::string> backfilledFields)
    : locale(std::move(locale)),
      name(std::move(name)),
      subtitle(std::move(subtitle)),
      description(std::move(description)),
      keywords(std::move(keywords)),
      promotionalText(std::move(promotionalText)),
      releaseNotes(std::move(releaseNotes)),
      supportUrl(std::move(supportUrl)),
      marketingUrl(std::move(marketingUrl)),
      backfilledFields(std::move(backfilledFields)) {}

JSONValue IosReviewInformation::outputJSON() const {
  return JSONValue::object({{"first_name", firstName.toJSON()},
                            {"last_name", lastName.toJSON()},
                            {"phone_number", phoneNumber.toJSON()},
                            {"email_address", emailAddress.toJSON()},
                            {"demo_account_required", demoAccountRequired.toJSON()},
                            {"demo_user", demoUser.toJSON()},
                            {"demo_password", demoPassword.masked().toJSON()},
                            {"notes", notes.toJSON()}});
}

}  // namespace tw
