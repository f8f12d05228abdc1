#include "TWDomain/Health/PortfolioRootsFlow.hpp"

#include <algorithm>
#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::PortfolioRootsFlow {

namespace fs = std::filesystem;

namespace {

bool hasRoot(const Roots& roots, const std::string& rootId) {
  return std::any_of(roots.begin(), roots.end(), [&](const auto& root) { return root.rootId() == rootId; });
}

}  // namespace

Roots add(const std::string& path, const std::optional<std::string>& label, const Roots& roots) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(path);
  if (trimmed.empty()) throw AgentError::badInput("required", "path");
  if (trimmed.front() != '/' && trimmed.front() != '~') throw AgentError::badInput("an absolute folder path", "path");
  const std::string expanded = TWConfig::expandingTilde(trimmed);
  std::error_code error;
  if (!fs::is_directory(expanded, error)) throw AgentError::notFound("folder", trimmed);
  for (const auto& root : roots) {
    if (TWConfig::canonicalPath(root.path) == expanded || root.path == trimmed)
      throw AgentError::conflict(trimmed + localized(" is already a portfolio root"), "duplicate_root");
  }
  TWConfig::PortfolioRoot added;
  added.path = trimmed;
  added.label = TWConfig::PortfolioRoot::displayLabel(trimmed);
  if (label) {
    const std::string given = trimmingWhitespace(*label);  // spaces and tabs only
    if (!given.empty()) added.label = given;
  }
  Roots updated = roots;
  updated.push_back(std::move(added));
  return updated;
}

Roots remove(const std::string& rootId, const Roots& roots) {
  if (!hasRoot(roots, rootId)) throw AgentError::notFound("portfolio root", rootId);
  if (roots.size() == 1) {
    throw AgentError::preconditionFailed(
        localized("the last portfolio root cannot be removed — add another folder first"), "last_root");
  }
  Roots remaining;
  for (const auto& root : roots)
    if (root.rootId() != rootId) remaining.push_back(root);
  return remaining;
}

Roots rename(const std::string& rootId, const std::string& label, const Roots& roots) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(label);
  if (trimmed.empty()) throw AgentError::badInput("required", "label");
  if (!hasRoot(roots, rootId)) throw AgentError::notFound("portfolio root", rootId);
  Roots renamed = roots;
  for (auto& root : renamed)
    if (root.rootId() == rootId) root.label = trimmed;
  return renamed;
}

JSONValue list(const TWConfig::PortfolioRoot& root, std::optional<std::int64_t> appCount) {
  JSONValue entry = JSONValue::object({
      {"id", root.rootId()},
      {"path", root.path},
      {"resolvedPath", TWConfig::canonicalPath(root.path)},
      {"label", root.label},
  });
  if (appCount) entry.set("appCount", *appCount);
  return entry;
}

}  // namespace tw::PortfolioRootsFlow
