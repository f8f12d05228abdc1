#pragma once
#include <filesystem>

#include "TWDomain/Signing/AndroidFastfilePatcher.hpp"

namespace tw::IosFastfilePatcher {

inline constexpr const char* privacyHelperName = "tovrik_privacy_url";
inline constexpr const char* unbundledHelperName = "tovrik_unbundled";
inline constexpr const char* buildOverridesMarkerPrefix = "# tovrik_ios_build_overrides v";

FastfilePatchResult ensureUnbundled(const std::filesystem::path& fastfile);
FastfilePatchResult ensureBuildOverrides(const std::filesystem::path& fastfile);
FastfilePatchResult ensurePrivacyUrlHelper(const std::filesystem::path& fastfile);
bool hasBuildOverridesBlock(const std::filesystem::path& fastfile);

}  // namespace tw::IosFastfilePatcher
