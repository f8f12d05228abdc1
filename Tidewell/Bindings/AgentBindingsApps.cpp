// Naming an app: the lookup of a slug, package id, bundle id or pubspec name, and the resolver
// every app-taking tool goes through.
#include <algorithm>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw::AgentBindings {

namespace {

constexpr std::size_t kMaxCandidates = 5;

void addKey(std::vector<std::string>& keys, const std::optional<std::string>& value) {
  if (value && !value->empty()) keys.push_back(unicodeLowercased(*value));
}

bool hasKey(const AppSummary& app, const std::string& key, bool substring) {
  for (const std::string& candidate : appLookupKeys(app)) {
    if (substring ? candidate.find(key) != std::string::npos : candidate == key) return true;
  }
  return false;
}

std::vector<std::string> idsOf(const std::vector<AppSummary>& apps) {
  std::vector<std::string> ids;
  ids.reserve(apps.size());
  for (const AppSummary& app : apps) ids.push_back(app.id);
  return ids;
}

}  // namespace

std::string detail::joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::vector<std::string> appLookupKeys(const AppSummary& app) {
  std::vector<std::string> keys;
  addKey(keys, app.id);
  addKey(keys, app.name);
  addKey(keys, app.androidApplicationId);
  addKey(keys, app.iosBundleId);
  return keys;
}

AppLookupOutcome lookupApp(std::string_view query, const std::vector<AppSummary>& apps) {
  for (const AppSummary& app : apps) {
    if (app.id == query) return {AppLookupOutcome::Kind::found, {app}};
  }
  const std::string key = unicodeLowercased(trimmingWhitespaceAndNewlines(query));
  if (key.empty()) return {AppLookupOutcome::Kind::missing, {}};

  std::vector<AppSummary> exact;
  for (const AppSummary& app : apps)
    if (hasKey(app, key, false)) exact.push_back(app);
  if (exact.size() == 1) return {AppLookupOutcome::Kind::found, std::move(exact)};
  if (exact.size() > 1) return {AppLookupOutcome::Kind::ambiguous, std::move(exact)};

  std::vector<AppSummary> near;
  for (const AppSummary& app : apps) {
    if (near.size() == kMaxCandidates) break;
    if (hasKey(app, key, true)) near.push_back(app);
  }
  return {AppLookupOutcome::Kind::missing, std::move(near)};
}

ResolvedApp resolveApp(const std::string& appId, PortfolioScanner& scanner, ConfigStore& configStore) {
  std::shared_ptr<const ScanResult> scan = scanner.lastResultShared();
  if (!scan) {
    const TWConfig config = configStore.ensureLoaded();
    scan = scanner.scanShared(PortfolioScanner::rootsOf(config), config.excludeDirs);
  }

  AppLookupOutcome outcome = lookupApp(appId, scan->apps);
  switch (outcome.kind) {
    case AppLookupOutcome::Kind::found:
      return {outcome.apps.front(), std::filesystem::path(outcome.apps.front().path)};
    case AppLookupOutcome::Kind::ambiguous:
      throw AgentError::notFoundWithCandidates(
          "app", appId, idsOf(outcome.apps),
          "ambiguous — several apps answer to " + appId + "; pass the portfolio slug");
    case AppLookupOutcome::Kind::missing:
      break;
  }
  if (!outcome.apps.empty()) {
    const std::vector<std::string> ids = idsOf(outcome.apps);
    throw AgentError::notFoundWithCandidates("app", appId, ids,
                                             "did you mean " + detail::joined(ids, ", ") + "? appId is the portfolio slug");
  }
  throw AgentError::notFoundWithCandidates(
      "app", appId, {},
      "no app matches; portfolio_list returns every slug (a unique package id, bundle id or pubspec name also "
      "resolves)");
}

std::optional<Platform> platformArgument(const ToolArguments& args, bool required) {
  const std::optional<std::string> text = args.string("platform");
  if (!text || text->empty()) {
    if (required) throw AgentError::badInput("platform is required", "platform");
    return std::nullopt;
  }
  if (*text == "android") return Platform::android;
  if (*text == "ios") return Platform::ios;
  throw AgentError::badInput("android | ios", "platform");
}

ResolvedApp detail::AppResolver::resolve(const std::string& appId) const {
  return resolveApp(appId, *scanner, *configStore);
}

}  // namespace tw::AgentBindings
