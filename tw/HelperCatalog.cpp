#include "tw/HelperCatalog.hpp"

namespace tw {

namespace {

struct Registration {
  HelperCatalog::Provider provider;
  HelperCatalog::HashProvider hash;
};

Registration& registration() {
  static Registration shared;
  return shared;
}

}  // namespace

void HelperCatalog::setBuiltIn(Provider provider, HashProvider catalogHash) {
  registration() = Registration{std::move(provider), std::move(catalogHash)};
}

const std::vector<ToolDescriptor>* HelperCatalog::builtIn() {
  if (!registration().provider) return nullptr;
  return &registration().provider();
}

std::optional<std::string> HelperCatalog::builtInHash() {
  if (!registration().hash) return std::nullopt;
  return registration().hash();
}

std::vector<ToolDescriptor> HelperCatalog::fromToolsList(const std::vector<JSONValue>& tools) {
  std::vector<ToolDescriptor> descriptors;
  for (const auto& tool : tools) {
    if (auto descriptor = ToolDescriptor::fromMCPJSON(tool)) descriptors.push_back(std::move(*descriptor));
  }
  return descriptors;
}

}  // namespace tw
