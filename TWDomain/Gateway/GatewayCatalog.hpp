#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent-protocol/MCP.hpp"
#include "agent-protocol/ToolDescriptor.hpp"

namespace tw {

// The gateway's view of the agent catalogue: the tool descriptors by name, the profile
// listings, the catalogue hash and server instructions, and the MCP resources. The application
// fills it from the tool and resource catalogues; tests fill it with a few tools of their own.
// Read-only once built, so it is shared freely between threads.
class GatewayCatalog {
 public:
  struct Contents {
    std::vector<ToolDescriptor> tools;
    std::string catalogHash;
    std::string instructions;
    std::vector<MCP::ResourceDescriptor> resources;
    std::vector<MCP::ResourceTemplate> templates;
    // Whether a URI names a catalogue resource; absent means none does.
    std::function<bool(std::string_view uri)> recognisesResource;
  };

  explicit GatewayCatalog(Contents contents);

  // Exact lookup; nullptr when no tool has the name.
  const ToolDescriptor* descriptor(std::string_view name) const;
  bool knows(std::string_view name) const { return descriptor(name) != nullptr; }
  // Every descriptor in catalogue order.
  const std::vector<ToolDescriptor>& all() const { return contents_.tools; }
  // "core": the core and coreHelper tools; any other profile: the core and full tools.
  std::vector<ToolDescriptor> tools(std::string_view profile) const;
  const std::string& catalogHash() const { return contents_.catalogHash; }
  const std::string& instructions() const { return contents_.instructions; }
  const std::vector<MCP::ResourceDescriptor>& resources() const { return contents_.resources; }
  const std::vector<MCP::ResourceTemplate>& templates() const { return contents_.templates; }
  bool recognisesResource(std::string_view uri) const;

 private:
  Contents contents_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace tw
