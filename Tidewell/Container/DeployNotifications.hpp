#pragma once
// The deploy notifier the container builds and the lane runner announces each deploy's end with:
// the settings are read afresh for every notification, and delivery goes to the
// notification router.
#include <memory>

#include "TWDomain/Deploy/Notifier.hpp"

namespace tw {

class ConfigStore;

namespace DeployNotifications {

// Gates from the configuration store ((true, true) when it cannot be read); `deliver` posts.
std::shared_ptr<const Notifier> make(std::shared_ptr<ConfigStore> store, decltype(Notifier::deliver) deliver);

}  // namespace DeployNotifications
}  // namespace tw
