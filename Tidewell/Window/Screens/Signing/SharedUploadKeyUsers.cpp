#include "Tidewell/Window/Screens/Signing/SharedUploadKeyUsers.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"

namespace tw {

std::vector<std::string> appsUsingSharedUploadKey(const std::vector<AppSummary>& apps, const SharedUploadKey& key) {
  std::vector<std::string> ids;
  for (const AppSummary& app : apps)
    if (SharedUploadKeyService::usage(app.path, key).kind == SharedUploadKeyService::Usage::Kind::shared)
      ids.push_back(app.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string sharedKeyUsedByLine(const std::vector<std::string>& ids) {
  if (ids.empty()) return localized("No app uses it yet — new apps are wired to it automatically.");
  std::string joined;
  for (const std::string& id : ids) joined += (joined.empty() ? "" : ", ") + id;
  return localized("Used by ") + std::to_string(ids.size()) + localized(" apps: ") + joined;
}

}  // namespace tw
