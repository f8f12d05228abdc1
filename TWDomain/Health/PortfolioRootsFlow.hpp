#pragma once
// The rules for changing the list of portfolio roots, and a root's listing entry. Each operation
// returns a new list; the caller saves it through the configuration store.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/TWConfig.hpp"

namespace tw::PortfolioRootsFlow {

using Roots = std::vector<TWConfig::PortfolioRoot>;

// Throw AgentError: bad input, not found, conflict "duplicate_root", precondition "last_root".
Roots add(const std::string& path, const std::optional<std::string>& label, const Roots& roots);
Roots remove(const std::string& rootId, const Roots& roots);
Roots rename(const std::string& rootId, const std::string& label, const Roots& roots);
// {"id", "path", "resolvedPath", "label"} and "appCount" when a count is given.
JSONValue list(const TWConfig::PortfolioRoot& root, std::optional<std::int64_t> appCount = std::nullopt);

}  // namespace tw::PortfolioRootsFlow
