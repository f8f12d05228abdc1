#pragma once
// credentials_set and credentials_clear: point one of the four key-file entries of config.json
// at a file or folder, or empty it. Key files themselves are never written, moved or deleted.
#include <functional>
#include <memory>

#include "TWCore/SettingsPatch.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class ConfigStore;

namespace AgentBindings {

// `save` applies the patch through the container; false when config.json could not be written.
using CredentialsSave = std::function<bool(const CredentialsPatch& patch)>;

Handler credentialsSetHandler(std::shared_ptr<ConfigStore> configStore, CredentialsSave save);
Handler credentialsClearHandler(std::shared_ptr<ConfigStore> configStore, CredentialsSave save);

}  // namespace AgentBindings
}  // namespace tw
