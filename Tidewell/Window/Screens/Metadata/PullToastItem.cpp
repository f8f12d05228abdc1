#include "Tidewell/Window/Screens/Metadata/PullToastItem.hpp"

namespace tw {

std::optional<PullLocaleScope> pullLocaleScopeFromRaw(const std::string& raw) {
  if (raw == "current") return PullLocaleScope::current;
  if (raw == "all") return PullLocaleScope::all;
  return std::nullopt;
}

const char* rawValue(PullLocaleScope scope) { return scope == PullLocaleScope::current ? "current" : "all"; }

}  // namespace tw
