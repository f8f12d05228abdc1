#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/ToolDescriptor.hpp"

namespace tw {

// Where the command line finds its tool descriptors. The catalogue compiled into the helper
// wins; without one, the descriptors are read from a running application's tools/list.
class HelperCatalog {
 public:
  using Provider = std::function<const std::vector<ToolDescriptor>&()>;
  using HashProvider = std::function<std::string()>;

  // Called once at start by whoever links a catalogue into the helper. Neither is built until
  // first asked for: most commands never need the hash, and some need no catalogue at all.
  static void setBuiltIn(Provider provider, HashProvider catalogHash);
  // The compiled-in descriptors, built on first call and kept; nullptr without a catalogue.
  static const std::vector<ToolDescriptor>* builtIn();
  static std::optional<std::string> builtInHash();
  // Descriptors made from the tool objects of tools/list pages; malformed ones are skipped.
  static std::vector<ToolDescriptor> fromToolsList(const std::vector<JSONValue>& tools);
};

// Registers the compiled-in catalogue, when there is one (BuiltInCatalog.cpp).
void installBuiltInCatalog();

}  // namespace tw
