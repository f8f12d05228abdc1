#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tw::KeystoreFolderRule {

// Keystores must never land where they could be committed: a folder equal to or inside a
// portfolio root is refused. Paths are compared in canonical form ("~" expanded, links resolved
// as far as they exist), so it reads the disk: call it off the GUI thread.
std::optional<std::string> problem(const std::string& folder, const std::vector<std::string>& roots);

}  // namespace tw::KeystoreFolderRule
