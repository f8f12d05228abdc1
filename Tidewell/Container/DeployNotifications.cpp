#include "Tidewell/Container/DeployNotifications.hpp"

#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::DeployNotifications {

std::shared_ptr<const Notifier> make(std::shared_ptr<ConfigStore> store, decltype(Notifier::deliver) deliver) {
  auto notifier = std::make_shared<Notifier>();
  notifier->gates = [store = std::move(store)] { return ServiceWiring::notifierGates(*store); };
  notifier->deliver = std::move(deliver);
  return notifier;
}

}  // namespace tw::DeployNotifications
