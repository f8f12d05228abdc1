#include "Tidewell/Container/DeployNotifications.hpp"

#include "Platform/DesktopNotifications.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::DeployNotifications {

std::shared_ptr<const Notifier> make(std::shared_ptr<ConfigStore> store, decltype(Notifier::deliver) deliver) {
  auto notifier = std::make_shared<Notifier>();
  notifier->gates = [store = std::move(store)] { return ServiceWiring::notifierGates(*store); };
  notifier->deliver = deliver ? std::move(deliver)
                              : [](const std::string& title, const std::string& body,
                                   const std::map<std::string, std::string>& userInfo) {
                                  DesktopNotifications::post(title, body, userInfo);
                                };
  return notifier;
}

}  // namespace tw::DeployNotifications
