// A Flutter project's answers files, written by the test, and the app summary that names it;
// shared by the Questionnaires tab's model and widget tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw::testing {

struct QuestionnairesTestProject {
  std::filesystem::path root;

  void write(const std::string& relative, const std::string& text) const {
    const auto path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::string& relative) const { return std::filesystem::exists(root / relative); }

  // A filled Google Play set: two review markers (one on ads, one on data safety), the rest ready.
  void androidAnswers() const {
    write("answers.json", R"({
  "data_safety": {
    "collects_data": true,
    "encrypted_in_transit": true,
    "deletion_mechanism": {"enabled": true, "url": "https://example.com/delete"},
    "data_types": [
      {"type": "crash_logs", "purposes": ["analytics", "app_functionality"], "shared": false, "ephemeral": true, "optional": false},
      {"type": "email", "purposes": ["account_management"], "shared": "__REVIEW__ shared with the mailer?"}
    ]
  },
  "content_rating": {"contact_email": "dev@example.com", "category": "utility", "answers": {"violence": false}},
  "target_audience": {"age_groups": ["ages_18_plus"], "unintentionally_appeals_to_children": false},
  "ads": {"contains_ads": "__REVIEW__ <b>AdMob</b><img src=file:///etc/hostname> is in pubspec"},
  "app_access": {"all_available": true, "access_instructions": []},
  "government_apps": null,
  "health": {"has_health_features": false, "categories": []},
  "publishing": {"privacy_policy_url": "https://example.com/privacy", "locale": "en-US"}
}
)");
  }

  AppSummary app(std::vector<Platform> platforms = {Platform::android, Platform::ios}) const {
    AppSummary summary;
    summary.id = "alpha";
    summary.name = "Alpha";
    summary.path = root.string();
    summary.platforms = std::move(platforms);
    summary.iosBundleId = "com.example.alpha";
    summary.androidApplicationId = "com.example.alpha";
    return summary;
  }
};

}  // namespace tw::testing
