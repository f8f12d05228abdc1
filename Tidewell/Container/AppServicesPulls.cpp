// The store pull services: one queue per store, ten jobs per app, the engines over the store
// clients and fastlane with the login shell's PATH.
#include "Tidewell/Container/AppServices.hpp"
#include "TWDomain/StoreSync/AscPullService.hpp"
#include "TWDomain/StoreSync/PlayPullService.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {

std::map<std::string, std::string> AppServices::pullEnvironment() const {
  std::map<std::string, std::string> environment = GoogleCreds::processEnvironment();
  if (toolLocator) {
    if (auto path = toolLocator->loginShellPATH(); path && !path->empty()) environment["PATH"] = *path;
  }
  return environment;
}

void AppServices::buildPullServices() {
  auto environment = [this] { return pullEnvironment(); };

  PlayPullService::Parts play;
  play.client = playClient;
  play.queue = PlayPullService::makeQueue(10);
  play.engine = std::make_shared<const PlayPull>(PlayPull::Deps::live(playClient, environment));
  play.runtimeDir = paths.root();
  play.locks = locks;
  playPullService = std::make_shared<PlayPullService>(std::move(play));

  AscPullService::Parts asc;
  asc.client = ascClient;
  asc.queue = AscPullService::makeQueue(10);
  asc.engine = std::make_shared<const AscPull>(AscPull::Deps::live(ascClient, environment));
  asc.runtimeDir = paths.root();
  asc.ascKeyPath = [client = ascClient] { return client->resolveKeyPath(); };
  asc.locks = locks;
  ascPullService = std::make_shared<AscPullService>(std::move(asc));
}

}  // namespace tw
