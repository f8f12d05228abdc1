// Every family of validated names refuses a value with a line break after it: PCRE's "$" alone
// would match before that final line break, and the name would reach a folder or a request.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TWCore/Regex.hpp"
#include "TWCore/SettingsValidation.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"
#include "TWDomain/Publishing/GitHubPagesPublisher.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "TWDomain/StoreSync/AscListingPull.hpp"
#include "TWDomain/StoreSync/AscPullService.hpp"
#include "TWDomain/StoreSync/PlayPull.hpp"
#include "TWDomain/StoreSync/PlayPullService.hpp"
#include "TWDomain/StoreSync/PullServiceSupport.hpp"

namespace tw {
namespace {

struct Family {
  const char* name;
  std::string valid;
  std::function<bool(const std::string&)> accepts;
};

bool acceptsMetadataLocale(const std::string& code) {
  try {
    MetadataStore::validateLocale(code);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(TrailingLineBreak, EveryValidatedNameRefusesOne) {
  const Family families[] = {
      {"asset locale", "fr-FR", [](const std::string& s) { return AssetStore::isLocaleCode(s); }},
      {"asset filename", "1_fr-FR.png", [](const std::string& s) { return AssetStore::filenameRegex().matches(s); }},
      {"asset indexed name", "1_fr-FR.png", [](const std::string& s) { return AssetStore::parseIndexedName(s).has_value(); }},
      {"metadata locale", "fr-FR", acceptsMetadataLocale},
      {"generation marker locale", "fr-FR", [](const std::string& s) { return MetadataGenMarkerStore::isValidLocale(s); }},
      {"Play pull language", "fr-FR", [](const std::string& s) { return PlayPull::isSafeLocale(s); }},
      {"Play pull request locale", "fr-FR", [](const std::string& s) { return PlayPullService::isPlayLocale(s); }},
      {"App Store pull locale", "fr-FR", [](const std::string& s) { return AscPullService::isAscLocale(s); }},
      {"App Store listing locale", "fr-FR", [](const std::string& s) { return AscPull::isValidLocale(s); }},
      {"pull run id", "2026-01-02T03:04:05", [](const std::string& s) { return PullServiceSupport::isPullID(s); }},
      {"pages slug", "my-app", [](const std::string& s) { return GitHubPagesPublisher::isValidSlug(s); }},
      {"review id", "gp:AOqpTOE", [](const std::string& s) { return ReviewReplyPushService::isWellFormedReviewId(s); }},
      {"settings team id", "ABCDE12345", [](const std::string& s) { return !SettingsValidation::teamIdProblem(s); }},
      {"settings email", "a@b.co", [](const std::string& s) { return !SettingsValidation::emailProblem(s); }},
      {"settings country", "fr", [](const std::string& s) { return !SettingsValidation::countryProblem(s); }},
      {"settings language", "fr-FR", [](const std::string& s) { return !SettingsValidation::languageProblem(s); }},
  };
  for (const Family& family : families) {
    EXPECT_TRUE(family.accepts(family.valid)) << family.name;
    EXPECT_FALSE(family.accepts(family.valid + "\n")) << family.name;
  }
}

}  // namespace
}  // namespace tw
