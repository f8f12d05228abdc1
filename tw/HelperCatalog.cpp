#include "tw/HelperCatalog.hpp"

namespace tw {

namespace {

struct Registration {
  HelperCatalog::Provider provider;
  std::optional<std::string> hash;
};

Registration& registration() {
  static Registration shared;
  return shared;
}

}  // namespace

void HelperCatalog::setBuiltIn(Provider provider, std::optional<std::string> catalogHash) {
  registration() = Registration{std::move(provider), std::move(catalogHash)};
}

std::optional<std::vector<ToolDescriptor>> HelperCatalog::builtIn() {
  if (!registration().provider) return std::nullopt;
  return registration().provider();
}

std::optional<std::string> HelperCatalog::builtInHash() { return registration().hash; }

std::vector<ToolDescriptor> HelperCatalog::fromToolsList(const std::vector<JSONValue>& tools) {
  std::vector<ToolDescriptor> descriptors;
  for (const auto& tool : tools) {
    if (auto descriptor = ToolDescriptor::fromMCPJSON(tool)) descriptors.push_back(std::move(*descriptor));
  }
  return descriptors;
}

}  // namespace tw
