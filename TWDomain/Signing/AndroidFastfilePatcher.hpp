#pragma once
// Brings Fastfiles written by older versions up to the current shape in place, one recognised
// old shape per patch; anything unrecognised is left alone. Patches never throw.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/Regex.hpp"

namespace tw {

struct FastfilePatchResult {
  bool patched = false;
  std::string reason;
  bool operator==(const FastfilePatchResult&) const = default;
};

namespace FastfilePatching {
// Reads the file, lets `change` decide (new text, or the reason to leave it), writes atomically.
FastfilePatchResult apply(const std::filesystem::path& fastfile,
                          const std::function<std::optional<std::string>(const std::string& text, std::string& reason)>& change);
// The first match; a search that hits its limits counts as none.
std::optional<Regex::Match> firstMatch(const Regex& pattern, const std::string& text);
}  // namespace FastfilePatching

namespace AndroidFastfilePatcher {
FastfilePatchResult patchBuildAab(const std::filesystem::path& fastfile);
FastfilePatchResult patchUploadOptsOverrides(const std::filesystem::path& fastfile);
FastfilePatchResult patchVersionCode(const std::filesystem::path& fastfile);
// The three, in that order, each reading the file afresh.
std::vector<FastfilePatchResult> patchAll(const std::filesystem::path& fastfile);
}  // namespace AndroidFastfilePatcher

}  // namespace tw
