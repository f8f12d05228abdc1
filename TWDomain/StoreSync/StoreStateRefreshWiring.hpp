#pragma once
#include <filesystem>
#include <functional>
#include <memory>

#include "TWDomain/StoreSync/AscDriftCheck.hpp"
#include "TWDomain/StoreSync/StoreStateRefreshFlow.hpp"

namespace tw {

class ASCClient;
class EventBus;
class PlayClient;

// How the service container fills the store-state refresh's dependencies.
struct StoreStateRefreshWiring {
  StoreStateRefreshWiring() = delete;

  using InferSubmissions = std::function<void(const std::filesystem::path& projectFolder, const IosStoreState& state)>;

  // The drift check over the jobs folder's deploy records and the client's stored state.
  static AscDriftCheck driftCheck(std::shared_ptr<ASCClient> ascClient, AscDriftCheck::Toast toast,
                                  std::filesystem::path jobsFolder);

  // `rescan` should call whatever the container's rescan box holds at the time of the call.
  // `inferSubmissions` may be empty until the questionnaires service exists; it then does nothing.
  static StoreStateRefreshFlow::Deps deps(std::shared_ptr<ASCClient> ascClient, std::shared_ptr<PlayClient> playClient,
                                          std::function<void()> rescan, AscDriftCheck::Toast toast,
                                          std::filesystem::path jobsFolder, std::function<Instant()> now,
                                          std::shared_ptr<EventBus> bus = nullptr,
                                          InferSubmissions inferSubmissions = {});
};

}  // namespace tw
