#include "TWDomain/AppIdentityWarning.hpp"

#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"

namespace tw {

bool AppIdentityWarning::isExampleIdentifier(const std::optional<std::string>& identifier) {
  if (!identifier) return false;
  std::string id = DomainText::asciiLowercased(DomainText::trimBlanks(*identifier));
  if (id.empty()) return false;
  return id == "com.example" || DomainText::startsWith(id, "com.example.");
}

std::optional<std::string> AppIdentityWarning::androidWarning(const std::optional<std::string>& applicationId) {
  if (!isExampleIdentifier(applicationId)) return std::nullopt;
  return TW_L("Google Play refuses app IDs under com.example — change applicationId (and namespace) in "
              "android/app/build.gradle(.kts) to your own, e.g. com.yourname.app, before the first upload.",
              "Warning about a placeholder Android application id");
}

std::optional<std::string> AppIdentityWarning::iosWarning(const std::optional<std::string>& bundleId) {
  if (!isExampleIdentifier(bundleId)) return std::nullopt;
  return TW_L("Apple refuses com.example bundle IDs — change it in Xcode (Runner → Signing & Capabilities → "
              "Bundle Identifier) to your own, e.g. com.yourname.app.",
              "Warning about a placeholder iOS bundle id");
}

}  // namespace tw
