// The push service's collaborators over the Google Play and App Store Connect clients.
#include <filesystem>

#include "TWDomain/Metadata/MetadataPushService.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "TWIntegrations/GooglePlay/PlayErrors.hpp"

namespace tw {

MetadataPushService::Deps MetadataPushService::storeDeps(std::shared_ptr<PlayClient> playClient,
                                                         std::shared_ptr<const ASCClient> ascClient) {
  Deps deps;
  deps.playCredentialsConfigured = [playClient] { return playClient->isServiceAccountConfigured(); };
  deps.androidApplicationId = [](const std::filesystem::path& root) { return ProjectReader::androidApplicationId(root); };
  deps.pushPlayListing = [playClient](const std::string& packageName, const std::string& language,
                                      const std::map<std::string, std::string>& fields) {
    try {
      return playClient->pushListing(packageName, language, fields).id.value_or("");
    } catch (const PlayListingFieldError& error) {
      throw MetadataPushError::playFieldError(error.message());
    }
  };
  deps.ascKeyConfigured = [ascClient] {
    const std::optional<std::string> path = ascClient->resolveKeyPath();
    std::error_code ignored;
    return path && std::filesystem::is_regular_file(*path, ignored);
  };
  deps.iosBundleId = [](const std::filesystem::path& root) { return ProjectReader::pbxprojBundleId(root); };
  deps.pushAscListing = [ascClient](const std::string& bundleId, const std::string& locale,
                                    const std::vector<std::pair<std::string, std::string>>& pairs) {
    // A key that occurs twice keeps its first text.
    std::map<std::string, std::string> fields;
    for (const auto& [key, text] : pairs) fields.emplace(key, text);
    const ASCLocalizationPushOutcome outcome = ascClient->pushLocalization(bundleId, locale, fields);
    AscListingReceipt receipt{outcome.fields, std::nullopt, outcome.pushedAt};
    if (!outcome.localizationID.empty()) receipt.localizationId = outcome.localizationID;
    return receipt;
  };
  return deps;
}

}  // namespace tw
