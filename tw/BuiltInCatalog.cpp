#include "tw/HelperCatalog.hpp"

namespace tw {

// The helper carries no catalogue of its own yet, so commands are resolved against the
// application's tools/list. Once the tool catalogue is linked in, register it here:
//   HelperCatalog::setBuiltIn([] { return CommandCatalog::all(); }, CommandCatalog::catalogHash());
void installBuiltInCatalog() {}

}  // namespace tw
