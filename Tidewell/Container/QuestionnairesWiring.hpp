#pragma once
// How the container builds the questionnaires service: the validator script found afresh on
// every call (shipped copy, else a Settings override), python3 found through the login shell's
// PATH, and every answers write announced on the event bus.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Container/ContainerBoxes.hpp"

namespace tw {

class ASCClient;
class ConfigStore;
class EventBus;
class HTTPTransport;
class PlayClient;
class PortfolioScanner;
class ReviewAggregator;
class ToolLocator;
struct CompetitorsService;
struct CSBatchService;
struct QuestionnairesService;
struct ReviewReplyPushService;

namespace QuestionnairesWiring {

std::shared_ptr<QuestionnairesService> make(std::shared_ptr<ConfigSnapshotBox> config,
                                            std::optional<std::filesystem::path> resourcesFolder,
                                            std::shared_ptr<ToolLocator> locator, std::shared_ptr<ASCClient> ascClient,
                                            std::shared_ptr<PlayClient> playClient, std::shared_ptr<EventBus> bus);

}  // namespace QuestionnairesWiring

namespace CompetitorsWiring {

// The list service with the lookup defaults of the configuration current at each call, over one
// competitor client that keeps its snapshots in `cacheDir` and looks listings up on the App Store
// at `iTunesBase`. No Google Play listing is fetched.
std::shared_ptr<CompetitorsService> service(std::shared_ptr<ConfigSnapshotBox> config,
                                            std::shared_ptr<HTTPTransport> transport, std::string iTunesBase,
                                            std::filesystem::path cacheDir);

}  // namespace CompetitorsWiring

namespace ReviewsWiring {

// The reply service over the shared store clients; its posted batches trim the stored
// portfolio review snapshot in `dataFolder` and announce it on the bus.
std::shared_ptr<ReviewReplyPushService> replyPush(std::shared_ptr<PlayClient> playClient,
                                                  std::shared_ptr<ASCClient> ascClient,
                                                  std::filesystem::path dataFolder, std::shared_ptr<EventBus> bus);

// Batch review work over the portfolio's apps. The review-inbox prompt and the agent sessions
// are not built yet: drafting reports the missing skill for each app.
std::shared_ptr<CSBatchService> batch(std::shared_ptr<PortfolioScanner> scanner,
                                      std::shared_ptr<ReviewReplyPushService> replies);

// The portfolio review sweep over the shared store clients, 100 unanswered reviews an app and
// store at most; the apps are those of the configured portfolio roots.
std::shared_ptr<ReviewAggregator> aggregator(std::shared_ptr<ConfigStore> configStore,
                                             std::shared_ptr<PortfolioScanner> scanner,
                                             std::shared_ptr<PlayClient> playClient,
                                             std::shared_ptr<ASCClient> ascClient, std::shared_ptr<EventBus> bus);

}  // namespace ReviewsWiring
}  // namespace tw
