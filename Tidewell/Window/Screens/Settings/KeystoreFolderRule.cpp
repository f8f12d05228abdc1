#include "Tidewell/Window/Screens/Settings/KeystoreFolderRule.hpp"

#include <filesystem>

#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"

namespace tw::KeystoreFolderRule {

namespace fs = std::filesystem;

namespace {

fs::path canonical(const std::string& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::path(TWConfig::expandingTilde(path)), error);
  if (error) resolved = fs::path(TWConfig::expandingTilde(path)).lexically_normal();
  // "a/b/" and "a/b" are the same folder.
  if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path())
    resolved = resolved.parent_path();
  return resolved;
}

bool inside(const fs::path& folder, const fs::path& root) {
  auto f = folder.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (f == folder.end() || *f != *r) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> problem(const std::string& folder, const std::vector<std::string>& roots) {
  const fs::path chosen = canonical(folder);
  for (const auto& root : roots) {
    if (root.empty()) continue;
    if (inside(chosen, canonical(root)))
      return localized("Keystores must live outside your apps folder so they are never committed: ") + root;
  }
  return std::nullopt;
}

}  // namespace tw::KeystoreFolderRule
