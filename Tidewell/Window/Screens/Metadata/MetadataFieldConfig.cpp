#include "Tidewell/Window/Screens/Metadata/MetadataFieldConfig.hpp"

#include <map>
#include <set>

#include "TWCore/Localization.hpp"

namespace tw {

std::string MetadataFieldConfig::displayName() const {
  static const std::map<std::string, const char*> titles = {
      {"title", "App name"},
      {"name", "App name"},
      {"short", "Short description"},
      {"full", "Full description"},
      {"description", "Full description"},
      {"changelog", "What's new"},
      {"release_notes", "What's new"},
      {"subtitle", "Subtitle"},
      {"keywords", "Keywords"},
      {"promotional_text", "Promotional text"},
      {"support_url", "Support URL"},
      {"marketing_url", "Marketing URL"},
      {"copyright", "Copyright"},
      {"last_name", "Last name"},
      {"first_name", "First name"},
      {"phone_number", "Phone number"},
      {"email_address", "Email"},
      {"demo_account_required", "Sign-in required"},
      {"demo_user", "Demo account user name"},
      {"demo_password", "Demo account password"},
      {"notes", "Notes for the reviewer"},
  };
  if (auto it = titles.find(key); it != titles.end()) return localized(it->second);
  return label;
}

const std::vector<MetadataFieldConfig>& MetadataFieldConfig::playFields() {
  static const std::vector<MetadataFieldConfig> table = {
      {"title", "title.txt", localized("App name on Google Play (≤30)"), 1, "title", "title", 30},
      {"short", "short_description.txt", localized("Shown on the app's Play Store card"), 2, "short",
       "short_description", 80},
      {"full", "full_description.txt", localized("Long description. Supports simple line breaks."), 10, "full",
       "full_description", 4000},
      {"changelog", "changelogs/default.txt", localized("Shown as 'What's new' on the store for this release"), 4,
       "changelog", "changelog", 500},
  };
  return table;
}

const std::vector<MetadataFieldConfig>& MetadataFieldConfig::appStoreFields() {
  static const std::vector<MetadataFieldConfig> table = {
      {"name", "name.txt", localized("App name on the App Store (≤30)"), 1, "name", "ios_name", 30},
      {"subtitle", "subtitle.txt", localized("Shown under the name (≤30)"), 1, "subtitle", "ios_subtitle", 30},
      {"description", "description.txt",
       localized("Long description (≤4000). App Store 2.3.7: no emoji, no all-caps, no symbol runs."), 10,
       "description", "ios_description", 4000},
      {"keywords", "keywords.txt", localized("Comma-separated, no spaces after commas (≤100 total)"), 2, "keywords",
       "ios_keywords", 100},
      {"promotional_text", "promotional_text.txt", localized("Editable without a new build (≤170)"), 3,
       "promotional_text", "ios_promotional_text", 170},
      {"release_notes", "release_notes.txt", localized("What's New for the next version (≤4000)"), 4,
       "release_notes", "ios_release_notes", 4000},
      {"support_url", "support_url.txt", localized("Public URL where users can get help (required by ASC)"), 1,
       "support_url", std::nullopt, 255},
      {"marketing_url", "marketing_url.txt", localized("Optional marketing site"), 1, "marketing_url", std::nullopt,
       255},
  };
  return table;
}

const std::vector<MetadataFieldConfig>& MetadataFieldConfig::fields(Platform platform) {
  return platform == Platform::ios ? appStoreFields() : playFields();
}

const MetadataFieldConfig& MetadataFieldConfig::copyright() {
  static const MetadataFieldConfig config = {
      "copyright", "copyright.txt", localized("Rights holder, no year needed (≤100)"), 1, "copyright",
      std::nullopt, 100};
  return config;
}

bool MetadataFieldConfig::monospaced(const std::string& key) {
  static const std::set<std::string> keys = {"keywords",      "support_url", "marketing_url", "phone_number",
                                             "email_address", "demo_user",   "demo_password"};
  return keys.contains(key);
}

std::string platformWord(Platform platform) { return platform == Platform::ios ? "ios" : "android"; }

std::string metadataEditKey(Platform platform, const std::string& locale, const std::string& field) {
  return platformWord(platform) + "-" + locale + "-" + field;
}

}  // namespace tw
