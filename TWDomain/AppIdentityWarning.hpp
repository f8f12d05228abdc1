#pragma once
#include <optional>
#include <string>

namespace tw {

// New Flutter projects carry ids under "com.example", which neither store accepts.
struct AppIdentityWarning {
  AppIdentityWarning() = delete;
  static bool isExampleIdentifier(const std::optional<std::string>& identifier);
  static std::optional<std::string> androidWarning(const std::optional<std::string>& applicationId);
  static std::optional<std::string> iosWarning(const std::optional<std::string>& bundleId);
};

}  // namespace tw
