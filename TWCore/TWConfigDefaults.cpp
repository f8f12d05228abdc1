// The parts of TWConfig computed from a whole configuration: defaults, effective sections,
// normalisation, root validation and lookups.
#include <set>

#include "TWCore/PathGlob.hpp"
#include "TWCore/TWConfig.hpp"

namespace tw {

TWConfig TWConfig::defaults() {
  TWConfig config;
  config.excludeDirs = {"build", ".dart_tool", "node_modules", ".git"};
  config.serviceAccountJsonGlob = std::string();
  return config;
}

TWConfig::Agent TWConfig::effectiveAgent() const { return agent.value_or(Agent()); }

std::string TWConfig::effectiveCodingAgent() const {
  return codingAgent.value_or(std::string(defaultCodingAgent));
}

TWConfig::Competitors TWConfig::effectiveCompetitors() const { return competitors.value_or(Competitors()); }

TWConfig::StoreState TWConfig::effectiveStoreState() const { return storeState.value_or(StoreState()); }

TWConfig::Editor TWConfig::effectiveEditor() const { return editor.value_or(Editor()); }

TWConfig TWConfig::normalized() const {
  TWConfig copy = *this;
  for (auto& root : copy.portfolioRoots) {
    root.path = expandingTilde(root.path);
    if (root.label.empty()) root.label = PortfolioRoot::displayLabel(root.path);
  }
  if (copy.serviceAccountJsonGlob) copy.serviceAccountJsonGlob = expandingTilde(*copy.serviceAccountJsonGlob);
  copy.apple.ascApiKeyJsonGlob = expandingTilde(copy.apple.ascApiKeyJsonGlob);
  if (copy.githubPages) {
    copy.githubPages->repo = expandingTilde(copy.githubPages->repo);
    copy.githubPages->baseUrl = trimmingTrailingSlashes(copy.githubPages->baseUrl);
  }
  if (copy.google.serviceAccountJson) copy.google.serviceAccountJson = expandingTilde(*copy.google.serviceAccountJson);
  if (copy.google.userOauthClientJson) {
    copy.google.userOauthClientJson = expandingTilde(*copy.google.userOauthClientJson);
  }
  if (copy.agent && copy.agent->socketPath) copy.agent->socketPath = expandingTilde(*copy.agent->socketPath);
  return copy;
}

void TWConfig::validateRoots(const std::vector<PortfolioRoot>& roots) {
  std::set<std::string> seen;
  for (const auto& root : roots) {
    std::string canonical = canonicalPath(root.path);
    if (!seen.insert(canonical).second) throw TWConfigError::duplicateRootPath(canonical);
  }
}

void TWConfig::validateRoots() const { validateRoots(portfolioRoots); }

std::optional<TWConfig::PortfolioRoot> TWConfig::rootWithId(std::string_view rootId) const {
  for (const auto& root : portfolioRoots) {
    if (root.rootId() == rootId) return root;
  }
  return std::nullopt;
}

std::optional<std::string> TWConfig::resolvedServiceAccountJson() const {
  auto pattern = trimmedNonEmpty(serviceAccountJsonGlob);
  if (!pattern) return std::nullopt;
  std::vector<std::string> matches = PathGlob::matches(expandingTilde(*pattern));
  if (matches.size() != 1) return std::nullopt;
  return matches.front();
}

}  // namespace tw
