#include "TWDomain/Metadata/MetadataFieldTables.hpp"

namespace tw {

namespace {

MetadataFieldTables::FileTable keyDotTxt(const std::vector<std::string>& keys) {
  MetadataFieldTables::FileTable table;
  for (const auto& key : keys) table.emplace(key, key + ".txt");
  return table;
}

}  // namespace

const MetadataFieldTables::FileTable& MetadataFieldTables::androidFiles() {
  static const FileTable table = {{"title", "title.txt"},
                                  {"short", "short_description.txt"},
                                  {"full", "full_description.txt"},
                                  {"video", "video.txt"}};
  return table;
}

const MetadataFieldTables::LimitTable& MetadataFieldTables::androidLimits() {
  static const LimitTable table = {
      {"title", 30}, {"short", 80}, {"full", 4000}, {"video", 200}, {"changelog", changelogLimit}};
  return table;
}

const std::vector<std::string>& MetadataFieldTables::iosFieldOrder() {
  static const std::vector<std::string> order = {"name",          "subtitle",    "description",
                                                 "keywords",      "promotional_text", "release_notes",
                                                 "support_url",   "marketing_url"};
  return order;
}

const MetadataFieldTables::FileTable& MetadataFieldTables::iosFiles() {
  static const FileTable table = keyDotTxt(iosFieldOrder());
  return table;
}

const MetadataFieldTables::LimitTable& MetadataFieldTables::iosLimits() {
  static const LimitTable table = {{"name", 30},           {"subtitle", 30},       {"description", 4000},
                                   {"keywords", 100},      {"promotional_text", 170}, {"release_notes", 4000},
                                   {"support_url", 255},   {"marketing_url", 255}};
  return table;
}

const MetadataFieldTables::FileTable& MetadataFieldTables::iosGlobalFiles() {
  static const FileTable table = {{"copyright", "copyright.txt"}};
  return table;
}

const MetadataFieldTables::LimitTable& MetadataFieldTables::iosGlobalLimits() {
  static const LimitTable table = {{"copyright", 100}};
  return table;
}

const std::vector<std::string>& MetadataFieldTables::reviewFieldOrder() {
  static const std::vector<std::string> order = {"first_name",    "last_name",
                                                 "phone_number",  "email_address",
                                                 "demo_account_required", "demo_user",
                                                 "demo_password", "notes"};
  return order;
}

const MetadataFieldTables::FileTable& MetadataFieldTables::reviewFiles() {
  static const FileTable table = keyDotTxt(reviewFieldOrder());
  return table;
}

const MetadataFieldTables::LimitTable& MetadataFieldTables::reviewLimits() {
  // Scalars, not bytes: 254 for the address, 8 for "true" / "false".
  static const LimitTable table = {{"first_name", 100},  {"last_name", 100},          {"phone_number", 50},
                                   {"email_address", 254}, {"demo_account_required", 8}, {"demo_user", 100},
                                   {"demo_password", 100}, {"notes", 4000}};
  return table;
}

const std::vector<std::string>& MetadataFieldTables::androidFieldOrder() {
  static const std::vector<std::string> order = {"title", "short", "full", "video"};
  return order;
}

IosMetadataDefaults IosMetadataDefaults::fromApple(const TWConfig::Apple& apple) {
  IosMetadataDefaults defaults;
  defaults.supportUrl = apple.defaultSupportUrl.value_or("");
  defaults.marketingUrl = apple.defaultMarketingUrl.value_or("");
  defaults.copyrightHolder = apple.copyrightHolder.value_or("");
  if (apple.reviewContact) {
    defaults.reviewFirstName = apple.reviewContact->firstName;
    defaults.reviewLastName = apple.reviewContact->lastName;
    defaults.reviewPhoneNumber = apple.reviewContact->phoneNumber;
    defaults.reviewEmailAddress = apple.reviewContact->emailAddress;
  }
  return defaults;
}

std::map<std::string, std::string> IosMetadataDefaults::reviewSeeds() const {
  return {{"first_name", reviewFirstName},
          {"last_name", reviewLastName},
          {"phone_number", reviewPhoneNumber},
          {"email_address", reviewEmailAddress},
          {"demo_account_required", "false"},
          {"demo_user", ""},
          {"demo_password", ""},
          {"notes", ""}};
}

std::string IosMetadataDefaults::localeSeed(std::string_view key) const {
  if (key == "support_url") return supportUrl;
  if (key == "marketing_url") return marketingUrl;
  return {};
}

}  // namespace tw
