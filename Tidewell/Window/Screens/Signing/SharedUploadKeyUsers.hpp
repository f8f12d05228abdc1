#pragma once
// Which apps of the portfolio sign with the shared upload key.
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Signing/SharedUploadKey.hpp"

namespace tw {

// The ids of the apps whose android/key.properties points at the shared keystore (through a
// relative path or a link as well), sorted by plain character order. Blocking: reads each app's
// key.properties and resolves paths.
std::vector<std::string> appsUsingSharedUploadKey(const std::vector<AppSummary>& apps, const SharedUploadKey& key);

// "Used by 2 apps: alpha, beta", or the line for no app.
std::string sharedKeyUsedByLine(const std::vector<std::string>& ids);

}  // namespace tw
