#include "agent-protocol/catalogue/CommandCatalog.hpp"
#include "tw/HelperCatalog.hpp"

namespace tw {

// The helper carries the same catalogue as the application, so commands resolve, and help and
// usage show, without a running application; its hash goes into the hello.
void installBuiltInCatalog() {
  HelperCatalog::setBuiltIn([]() -> const std::vector<ToolDescriptor>& { return CommandCatalog::all(); }, [] { return CommandCatalog::catalogHash(); });
}

}  // namespace tw
