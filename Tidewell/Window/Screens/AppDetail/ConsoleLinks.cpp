#include "Tidewell/Window/Screens/AppDetail/ConsoleLinks.hpp"

#include <algorithm>
#include <cctype>

#include "Tidewell/Bindings/OpenIn.hpp"

namespace tw::ConsoleLinks {

std::string playConsole(const std::optional<std::string>& packageName) {
  const std::string base = playConsoleBase;
  if (!packageName || packageName->empty()) return base;
  const std::string url = base + "/u/0/developers/-/app-list?search=" + OpenIn::percentEncoded(*packageName);
  return OpenIn::isWebAddress(url) ? url : base;
}

std::string appStoreConnect(const std::optional<std::string>& ascAppId) {
  const std::string base = appStoreConnectBase;
  // The id comes from a cache file: only digits may reach the address.
  const bool digits = ascAppId && !ascAppId->empty() &&
                      std::all_of(ascAppId->begin(), ascAppId->end(), [](unsigned char c) { return std::isdigit(c); });
  if (!digits) return base + "/apps";
  return base + "/apps/" + *ascAppId + "/distribution/ios/version/deliverable";
}

bool isFirebaseProjectId(const std::string& id) {
  if (id.size() < 6 || id.size() > 30) return false;
  if (id.front() < 'a' || id.front() > 'z') return false;
  if (id.back() == '-') return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace tw::ConsoleLinks
