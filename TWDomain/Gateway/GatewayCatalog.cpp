#include "TWDomain/Gateway/GatewayCatalog.hpp"

namespace tw {

GatewayCatalog::GatewayCatalog(Contents contents) : contents_(std::move(contents)) {
  for (std::size_t i = 0; i < contents_.tools.size(); ++i) index_.emplace(contents_.tools[i].name, i);
}

const ToolDescriptor* GatewayCatalog::descriptor(std::string_view name) const {
  auto found = index_.find(name);
  return found == index_.end() ? nullptr : &contents_.tools[found->second];
}

std::vector<ToolDescriptor> GatewayCatalog::tools(std::string_view profile) const {
  const ToolProfile second = profile == "core" ? ToolProfile::coreHelper : ToolProfile::full;
  std::vector<ToolDescriptor> listed;
  for (const ToolDescriptor& tool : contents_.tools) {
    if (tool.profile == ToolProfile::core || tool.profile == second) listed.push_back(tool);
  }
  return listed;
}

bool GatewayCatalog::recognisesResource(std::string_view uri) const {
  return contents_.recognisesResource && contents_.recognisesResource(uri);
}

}  // namespace tw
