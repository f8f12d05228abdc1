#include "Tidewell/Container/PrivacyWiring.hpp"

#include "TWCore/ConfigStore.hpp"

namespace tw::PrivacyWiring {

namespace {

std::shared_ptr<const TWConfig> privacyConfig(ConfigStore& store) {
  try {
    return store.current();
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

PrivacyService make(std::shared_ptr<ConfigStore> store) {
  PrivacyService service;
  service.publisher = std::make_shared<GitHubPagesPublisher>();
  service.githubPages = [store]() -> std::optional<PrivacyService::GithubPagesSettings> {
    const std::shared_ptr<const TWConfig> config = privacyConfig(*store);
    if (!config || !config->githubPages || config->githubPages->repo.empty()) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(config->githubPages->repo, error))) return std::nullopt;
    return PrivacyService::GithubPagesSettings{config->githubPages->repo, config->githubPages->baseUrl};
  };
  service.copyrightHolder = [store] {
    const std::shared_ptr<const TWConfig> config = privacyConfig(*store);
    return config && config->apple.copyrightHolder ? *config->apple.copyrightHolder : std::string();
  };
  service.reviewEmail = [store] {
    const std::shared_ptr<const TWConfig> config = privacyConfig(*store);
    return config && config->apple.reviewContact ? config->apple.reviewContact->emailAddress : std::string();
  };
  return service;
}

}  // namespace tw::PrivacyWiring
