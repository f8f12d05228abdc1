// "portfolio_list" and "portfolio_rescan", and the per-app records other tools reuse.
#include <algorithm>
#include <array>
#include <charconv>

#include "TWCore/BoundedFanOut.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/MCPToolCalls.hpp"
#include "agent-protocol/NumberText.hpp"

namespace tw::AgentBindings {

namespace {

JSONValue optionalText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

JSONValue integerOrNull(const std::optional<std::int64_t>& value) { return value ? JSONValue(*value) : JSONValue(); }

JSONValue integers(const std::vector<std::int64_t>& values) {
  JSONValue::Array list;
  for (std::int64_t value : values) list.emplace_back(value);
  return JSONValue(std::move(list));
}

bool hasPlatform(const AppSummary& app, Platform platform) {
  return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
}

bool onlyPlatform(const AppSummary& app, Platform platform) {
  return app.platforms.size() == 1 && app.platforms.front() == platform;
}

StoreTargets targetsOf(const std::map<std::string, StoreTargets>& targets, const std::string& appId) {
  auto found = targets.find(appId);
  return found == targets.end() ? StoreTargets::both : found->second;
}

// A cursor is a decimal offset with an optional sign; nothing below 0.
std::optional<std::int64_t> cursorOffset(const std::string& text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (negative && value != 0) return std::nullopt;
  return value;
}

bool matchesQuery(const AppSummary& app, const std::string& query) {
  auto contains = [&](const std::string& text) { return unicodeLowercased(text).find(query) != std::string::npos; };
  if (contains(app.name) || contains(app.id)) return true;
  if (app.androidApplicationId && contains(*app.androidApplicationId)) return true;
  if (app.iosBundleId && contains(*app.iosBundleId)) return true;
  return false;
}

}  // namespace

JSONValue setupFlagsJSON(const PlatformHealth& health) {
  return JSONValue::object({
      {"fastlane", health.fastlane},
      {"signing", health.signing},
      {"firebase", health.firebase},
      {"admob", health.admob},
      {"questionnaires", std::string(toString(health.questionnaires))},
      {"questionnairesCount", health.questionnairesCount},
      {"questionnairesTotal", health.questionnairesTotal},
  });
}

JSONValue playReleaseJSON(const PlayReleaseSummary& summary) {
  return JSONValue::object({
      {"track", std::string(toString(summary.track))},
      {"live", summary.live},
      {"rolloutConfigured", summary.live},
      {"liveMeaning", "legacy_rollout_configured"},
      {"publicAvailability", "unknown"},
      {"latestStatus", optionalText(summary.latestStatus)},
      {"userFraction", summary.userFraction ? JSONValue(*summary.userFraction) : JSONValue()},
      {"versionCodes", integers(summary.versionCodes)},
      {"liveVersionCodes", integers(summary.liveVersionCodes)},
      {"highestVersionCode", integerOrNull(summary.highestVersionCode)},
      {"fetchedAt", summary.fetchedAt ? JSONValue(ISODate::iso8601Fractional(*summary.fetchedAt)) : JSONValue()},
  });
}

JSONValue appSummaryJSON(const AppSummary& app, const JSONValue& arguments, StoreTargets targets) {
  const ToolArguments args{arguments};
  JSONValue::Array platforms;
  for (Platform platform : app.platforms) platforms.emplace_back(std::string(toString(platform)));
  JSONValue::Array locales;
  for (const auto& locale : app.locales) locales.emplace_back(locale);

  JSONValue record = JSONValue::object({
      {"id", app.id},
      {"name", app.name},
      {"path", app.path},
      {"androidApplicationId", optionalText(app.androidApplicationId)},
      {"iosBundleId", optionalText(app.iosBundleId)},
      {"platforms", JSONValue(std::move(platforms))},
      {"storeTargets", std::string(toString(targets))},
      {"rootId", optionalText(app.rootId)},
      {"rootLabel", optionalText(app.rootLabel)},
      {"privacyPolicyUrl", optionalText(app.privacyPolicyUrl)},
      {"locales", JSONValue(std::move(locales))},
  });
  if (args.includes("versions")) {
    record.set("versionLocal", app.versionLocal);
    record.set("versionName", app.versionName);
    record.set("buildNumber", app.buildNumber);
    record.set("iosVersionName", optionalText(app.iosVersionName));
    record.set("iosBuildNumber", integerOrNull(app.iosBuildNumber));
    record.set("versionPlay", integerOrNull(app.versionPlay));
  }
  if (args.includes("tracks")) {
    record.set("track", std::string(toString(app.track)));
    record.set("trackSource", std::string(toString(app.trackSource)));
    record.set("trackDetail", optionalText(app.trackDetail));
    record.set("playRelease", app.playRelease ? playReleaseJSON(*app.playRelease) : JSONValue());
    record.set("iosTrack", std::string(toString(app.iosTrack)));
    record.set("iosTrackSource", app.iosTrack == IosTrack::unknown ? "none" : "asc");
    record.set("iosTrackDetail", optionalText(app.iosTrackDetail));
    record.set("lastDeploy", optionalText(app.lastDeploy));
  }
  if (args.includes("health")) {
    record.set("health", JSONValue::object({
                             {"privacy", app.health.privacy},
                             {"android", setupFlagsJSON(app.health.android)},
                             {"ios", setupFlagsJSON(app.health.ios)},
                         }));
    record.set("iosSetupLabel", app.iosSetupLabel);
  }
  return record;
}

JSONValue releaseCountsJSON(const std::vector<AppSummary>& apps) {
  std::vector<const AppSummary*> pointers;
  pointers.reserve(apps.size());
  for (const AppSummary& app : apps) pointers.push_back(&app);
  return releaseCountsOfListed(pointers);
}

JSONValue releaseCountsOfListed(const std::vector<const AppSummary*>& apps) {
  // Counted by enumeration value: this walks every filtered app on every page.
  std::array<std::int64_t, allTracks.size()> byTrack{};
  std::array<std::int64_t, 3> bySource{};  // play, deploy_notes, none
  std::array<std::int64_t, allIosTracks.size()> iosByTrack{};
  std::int64_t androidApps = 0;
  std::int64_t live = 0;
  std::int64_t iosApps = 0;

  for (const AppSummary* app : apps) {
    if (hasPlatform(*app, Platform::android)) {
      ++androidApps;
      ++byTrack.at(static_cast<std::size_t>(app->track));
      ++bySource.at(static_cast<std::size_t>(app->trackSource));
      if (app->playRelease && app->playRelease->live) ++live;
    }
    if (hasPlatform(*app, Platform::ios)) {
      ++iosApps;
      ++iosByTrack.at(static_cast<std::size_t>(app->iosTrack));
    }
  }

  auto object = [](const auto& names, const auto& counts) {
    JSONValue json = JSONValue::object();
    for (std::size_t i = 0; i < names.size(); ++i) json.set(std::string(toString(names[i])), counts[i]);
    return json;
  };
  constexpr std::array<TrackSource, 3> sources = {TrackSource::play, TrackSource::deployNotes, TrackSource::none};
  return JSONValue::object({
      {"android", JSONValue::object({
                      {"apps", androidApps},
                      {"byTrack", object(allTracks, byTrack)},
                      {"bySource", object(sources, bySource)},
                      {"live", live},
                      {"rolloutConfigured", live},
                      {"liveMeaning", "legacy_rollout_configured"},
                      {"publicAvailability", "unknown"},
                  })},
      {"ios", JSONValue::object({{"apps", iosApps}, {"byTrack", object(allIosTracks, iosByTrack)}})},
  });
}

bool matchesPlatformFilter(const AppSummary& app, const std::map<std::string, StoreTargets>& targetsMap,
                           std::string_view filter) {
  if (filter != "android_only" && filter != "ios_only" && filter != "missing_ios") return true;
  const StoreTargets targets = targetsOf(targetsMap, app.id);
  if (filter == "android_only") {
    if (targets == StoreTargets::androidOnly) return true;
    if (targets == StoreTargets::iosOnly) return false;
    return onlyPlatform(app, Platform::android);
  }
  if (filter == "ios_only") {
    if (targets == StoreTargets::iosOnly) return true;
    if (targets == StoreTargets::androidOnly) return false;
    return onlyPlatform(app, Platform::ios);
  }
  if (filter == "missing_ios") {
    if (targets == StoreTargets::androidOnly) return false;
    if (!hasPlatform(app, Platform::ios)) return true;
    return app.iosSetupMissing;
  }
  return true;
}

namespace detail {

Handler portfolioListHandler(AppServices& services) {
  return [store = services.configStore, scanner = services.scanner,
          container = ContainerRef(services.weak_from_this())](const ToolCall& call) -> JSONValue {
    const TWConfig config = store->ensureLoaded();
    const std::shared_ptr<const ScanResult> scan =
        scanner->scanShared(PortfolioScanner::rootsOf(config), config.excludeDirs);
    const std::map<std::string, StoreTargets> targets = lock(container)->storeTargets();

    // A page costs its own records, plus one pass over the kept apps for the filter and the
    // release counts; git status is read only for the page, through the container's cache.
    const ToolArguments& args = call.args;
    const std::string platform = args.string("platform").value_or("all");
    std::string query;
    if (auto text = args.string("query")) query = unicodeLowercased(*text);
    const std::int64_t limit = std::clamp<std::int64_t>(args.intValue("limit", 100), 1, 500);
    std::int64_t offset = 0;
    if (auto cursor = args.string("cursor")) {
      auto parsed = cursorOffset(*cursor);
      if (!parsed) throw AgentError::badInput("invalid cursor; use nextCursor from portfolio_list", "cursor");
      offset = *parsed;
    }

    std::vector<const AppSummary*> filtered;
    filtered.reserve(scan->apps.size());
    for (const AppSummary& app : scan->apps) {
      if (!matchesPlatformFilter(app, targets, platform)) continue;
      if (!query.empty() && !matchesQuery(app, query)) continue;
      filtered.push_back(&app);
    }
    const MCP::Page<const AppSummary*> page = MCP::page(filtered, NumberText::integer(offset), limit);

    const bool wantsGit = args.includes("git");
    std::vector<JSONValue> gitRecords(wantsGit ? page.items.size() : 0);
    if (wantsGit) {
      const std::shared_ptr<AppServices> services = lock(container);
      // As many at once as the cache lets git run.
      forEachIndexBounded(gitRecords.size(), GitStatusCache::maxConcurrentReads, [&](std::size_t index) {
        gitRecords[index] = gitStatusJSON(services->gitStatus(page.items[index]->path, false));
      });
    }
    JSONValue::Array apps;
    apps.reserve(page.items.size());
    for (std::size_t index = 0; index < page.items.size(); ++index) {
      const AppSummary* app = page.items[index];
      JSONValue record = appSummaryJSON(*app, args.raw, targetsOf(targets, app->id));
      if (wantsGit) record.set("git", std::move(gitRecords[index]));
      apps.push_back(std::move(record));
    }

    JSONValue result = JSONValue::object({
        {"apps", JSONValue(std::move(apps))},
        {"total", static_cast<std::int64_t>(filtered.size())},
    });
    if (page.nextCursor) {
      result.set("nextCursor", *page.nextCursor);
      result.set("truncated", true);
    }
    if (args.includes("tracks")) result.set("releaseCounts", releaseCountsOfListed(filtered));
    if (args.includes("warnings")) {
      JSONValue::Array warnings;
      for (const auto& warning : scan->warnings) warnings.emplace_back(warning);
      result.set("warnings", JSONValue(std::move(warnings)));
    }
    return result;
  };
}

Handler portfolioRescanHandler(AppServices& services) {
  return [store = services.configStore, scanner = services.scanner,
          container = ContainerRef(services.weak_from_this())](const ToolCall&) -> JSONValue {
    const TWConfig config = store->ensureLoaded();
    scanner->invalidate();
    const ScanResult scan = scanner->scan(PortfolioScanner::rootsOf(config), config.excludeDirs);
    // The container's own rescan now finds the scanner's fresh result and replaces the window's
    // list only when it differs.
    lock(container)->rescan(false);

    JSONValue::Array warnings;
    for (const auto& warning : scan.warnings) warnings.emplace_back(warning);
    return JSONValue::object({
        {"apps", static_cast<std::int64_t>(scan.apps.size())},
        {"warnings", JSONValue(std::move(warnings))},
    });
  };
}

}  // namespace detail
}  // namespace tw::AgentBindings
