#include "Tidewell/Container/QuestionnairesWiring.hpp"

#include <condition_variable>
#include <mutex>

#include "TWCore/BundledSkills.hpp"
#include "TWCore/EventBus.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWDomain/Reviews/CSBatchService.hpp"
#include "TWDomain/Reviews/ReviewAggregator.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "TWIntegrations/Google/ITunesClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::QuestionnairesWiring {

namespace fs = std::filesystem;

std::shared_ptr<QuestionnairesService> make(std::shared_ptr<ConfigSnapshotBox> config,
                                            std::optional<fs::path> resourcesFolder,
                                            std::shared_ptr<ToolLocator> locator, std::shared_ptr<ASCClient> ascClient,
                                            std::shared_ptr<PlayClient> playClient, std::shared_ptr<EventBus> bus) {
  // The overrides come from config.json's "skills", which only Settings writes.
  auto script = [config, resourcesFolder](const char* name) {
    const std::optional<fs::path> skills =
        resourcesFolder ? BundledSkills::skillsDirectory(*resourcesFolder) : std::nullopt;
    return ServiceWiring::skillScriptPath(*config, skills, name);
  };
  auto service = std::make_shared<QuestionnairesService>();
  service->androidValidator.runner = groupProcessRunner([locator] { return ServiceWiring::loginShellPATH(*locator); });
  service->androidValidator.validatorPath = [script] { return script("validate_answers"); };
  service->androidValidator.schemaPath = [script] { return script("answers_schema"); };
  service->validateAnswersSkillPath = [script] { return script("validate_answers"); };
  service->onAnswersChanged = [bus](const std::string&, const fs::path& file) {
    bus->publish(TWEvent::File{FileEventKind::answers, std::nullopt, file.string(), FileChange::modified});
  };
  service->stores.ascKeyPath = [ascClient] { return ascClient->resolveKeyPath(); };
  service->stores.submitAgeRatingDeclaration = [ascClient](const std::string& bundleId,
                                                           const AgeRatingDeclaration& declaration,
                                                           const std::string& appId) {
    return ascClient->submitAgeRating(bundleId, declaration, appId, std::chrono::system_clock::now());
  };
  service->stores.fetchAppInformation = [ascClient](const std::string& bundleId) {
    return ascClient->appInformationSnapshot(bundleId);
  };
  service->stores.cachedState = [ascClient](const std::string& bundleId) { return ascClient->cachedState(bundleId); };
  service->stores.playConfigured = [playClient] { return playClient->isServiceAccountConfigured(); };
  service->stores.submitDataSafety = [playClient](const std::string& packageName, const std::string& csv) {
    playClient->submitDataSafety(packageName, csv);
  };
  return service;
}

}  // namespace tw::QuestionnairesWiring

namespace tw::ReviewsWiring {

namespace fs = std::filesystem;

std::shared_ptr<ReviewReplyPushService> replyPush(std::shared_ptr<PlayClient> playClient,
                                                  std::shared_ptr<ASCClient> ascClient, fs::path dataFolder,
                                                  std::shared_ptr<EventBus> bus) {
  constexpr int kReviewLimit = 100;
  auto service = std::make_shared<ReviewReplyPushService>();
  ReviewReplyPushService::Stores& stores = service->stores;
  stores.readApplicationId = [](const fs::path& project) { return ProjectReader::androidApplicationId(project); };
  stores.readIosBundleId = [](const fs::path& project) { return ProjectReader::pbxprojBundleId(project); };
  stores.playConfigured = [playClient] { return playClient->isServiceAccountConfigured(); };
  stores.ascKeyPath = [ascClient] { return ascClient->resolveKeyPath(); };
  stores.listPlay = [playClient](const std::string& package) {
    std::vector<PlayUnansweredReview> reviews = playClient->listUnansweredReviews(package, kReviewLimit);
    if (reviews.size() > kReviewLimit) reviews.resize(kReviewLimit);
    return reviews;
  };
  stores.listAsc = [ascClient](const std::string& bundleId) {
    return ascClient->listUnansweredReviews(bundleId, kReviewLimit);
  };
  stores.replyPlay = [playClient](const std::string& package, const std::string& reviewId, const std::string& text) {
    return playClient->replyToReview(package, reviewId, text).reviewId;
  };
  stores.replyAsc = [ascClient](const std::string& reviewId, const std::string& text) {
    return ascClient->replyToReview(reviewId, text).responseId;
  };
  service->reconcileAfterSubmit = [dataFolder, bus](const std::string& appId, const std::string& platform,
                                                    const std::vector<BatchReplyResult>& results) {
    std::vector<ReplyOutcome> outcomes;
    for (const auto& result : results) outcomes.push_back({result.reviewId, result.ok});
    ReviewAggregatorState::reconcileAfterSubmit(dataFolder, appId, platform, outcomes,
                                                [bus](const std::string& type, const std::string& ts) {
                                                  bus->publish(TWEvent::AggregatorSnapshotUpdated{type, ts});
                                                });
  };
  return service;
}

std::shared_ptr<CSBatchService> batch(std::shared_ptr<PortfolioScanner> scanner,
                                      std::shared_ptr<ReviewReplyPushService> replies) {
  auto service = std::make_shared<CSBatchService>();
  service->deps.resolveAppRoot = [scanner](const std::string& appId) {
    return ServiceWiring::resolveAppRoot(*scanner, appId);
  };
  service->deps.fetchForApp = [replies](const fs::path& root, const std::string& platform) {
    return static_cast<std::int64_t>(replies->fetchInbox(root, platform, std::chrono::system_clock::now()).reviews.size());
  };
  service->deps.readApplicationId = [](const fs::path& root) { return ProjectReader::androidApplicationId(root); };
  service->deps.sleep = [](double seconds, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
  };
  return service;
}

std::shared_ptr<ReviewAggregator> aggregator(std::shared_ptr<ConfigStore> configStore,
                                             std::shared_ptr<PortfolioScanner> scanner,
                                             std::shared_ptr<PlayClient> playClient,
                                             std::shared_ptr<ASCClient> ascClient, std::shared_ptr<EventBus> bus) {
  constexpr int kSweepReviewLimit = 100;
  ReviewAggregator::Deps deps;
  deps.scanApps = [configStore, scanner] {
    std::vector<ReviewAggregator::ScannedApp> apps;
    for (const auto& [appId, folder] : ServiceWiring::appListing(*configStore, *scanner).folders)
      apps.push_back({appId, folder});
    return apps;
  };
  deps.playCredsAvailable = [playClient] { return playClient->isServiceAccountConfigured(); };
  deps.ascKeyPath = [configStore] { return ServiceWiring::ascKeyPath(*configStore); };
  deps.readApplicationId = [](const fs::path& project) { return ProjectReader::androidApplicationId(project); };
  deps.readIosBundleId = [](const fs::path& project) { return ProjectReader::iosBundleId(project); };
  deps.listUnansweredPlayReviews = [playClient](const std::string& package) {
    std::vector<PlayUnansweredReview> reviews = playClient->listUnansweredReviews(package, kSweepReviewLimit);
    if (reviews.size() > kSweepReviewLimit) reviews.resize(kSweepReviewLimit);
    return reviews;
  };
  deps.listUnansweredAscReviews = [ascClient](const std::string& bundleId) {
    return ascClient->listUnansweredReviews(bundleId, kSweepReviewLimit);
  };
  deps.publishEvent = [bus](const std::string& type, const std::string& ts) {
    bus->publish(TWEvent::AggregatorSnapshotUpdated{type, ts});
  };
  deps.now = [] { return std::chrono::system_clock::now(); };
  return std::make_shared<ReviewAggregator>(std::move(deps));
}

}  // namespace tw::ReviewsWiring

namespace tw::CompetitorsWiring {

std::shared_ptr<CompetitorsService> service(std::shared_ptr<ConfigSnapshotBox> config,
                                            std::shared_ptr<HTTPTransport> transport, std::string iTunesBase,
                                            std::filesystem::path cacheDir) {
  auto itunes = std::make_shared<ITunesClient>(std::move(transport), std::move(iTunesBase));
  CompetitorClient::Deps clientDeps;
  clientDeps.cacheDir = std::move(cacheDir);
  clientDeps.playScrapingEnabled = [config] { return ServiceWiring::competitorDefaults(*config).playScrapingEnabled; };
  clientDeps.fetchAppleBatch = [itunes](const std::vector<std::string>& ids, const std::string& country) {
    std::vector<JSONValue> results;
    for (const JSONDict& result : itunes->lookupByIds(ids, country)) results.push_back(result.value);
    return CompetitorClient::snapshotsByTrackId(results);
  };
  clientDeps.searchApple = [itunes](const std::string& term, const std::string& country, std::int64_t limit) {
    std::vector<CompetitorSuggestion> suggestions;
    for (const JSONDict& result : itunes->search(term, country, limit))
      if (auto suggestion = CompetitorClient::suggestionFromITunes(result.value)) suggestions.push_back(*suggestion);
    return suggestions;
  };
  clientDeps.fetchAppleByBundle = [itunes](const std::string& bundleId,
                                           const std::string& country) -> std::optional<JSONValue> {
    if (auto result = itunes->lookup(bundleId, country)) return result->value;
    return std::nullopt;
  };
  clientDeps.now = [] { return std::chrono::system_clock::now(); };

  auto competitors = std::make_shared<CompetitorsService>();
  competitors->deps.client = std::make_shared<const CompetitorClient>(std::move(clientDeps));
  competitors->deps.defaultCountry = [config] { return ServiceWiring::competitorDefaults(*config).country; };
  competitors->deps.defaultLang = [config] { return ServiceWiring::competitorDefaults(*config).language; };
  competitors->deps.readApplicationId = [](const std::filesystem::path& project) { return ProjectReader::androidApplicationId(project); };
  competitors->deps.readIosBundleId = [](const std::filesystem::path& project) { return ProjectReader::iosBundleId(project); };
  competitors->deps.now = [] { return std::chrono::system_clock::now(); };
  return competitors;
}

}  // namespace tw::CompetitorsWiring
