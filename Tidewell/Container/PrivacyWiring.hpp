#pragma once
// The privacy service over the live configuration: each provider reads config.json afresh, so a
// settings change applies to the next call.
#include <memory>

#include "TWDomain/Privacy/PrivacyService.hpp"

namespace tw {

class ConfigStore;

namespace PrivacyWiring {

PrivacyService make(std::shared_ptr<ConfigStore> store);

}  // namespace PrivacyWiring

}  // namespace tw
