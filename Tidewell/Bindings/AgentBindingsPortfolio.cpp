// "portfolio_list" and "portfolio_rescan", and the per-app records other tools reuse.
#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <mutex>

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
  JSONValue::Object flags;
  flags.emplace("fastlane", health.fastlane);
  flags.emplace("signing", health.signing);
  flags.emplace("firebase", health.firebase);
  flags.emplace("admob", health.admob);
  flags.emplace("questionnaires", std::string(toString(health.questionnaires)));
  flags.emplace("questionnairesCount", health.questionnairesCount);
  flags.emplace("questionnairesTotal", health.questionnairesTotal);
  return JSONValue(std::move(flags));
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

namespace {

// The optional sections of an app record, read from the arguments once per call rather than once
// per app.
struct SummarySections {
  bool versions = false;
  bool tracks = false;
  bool health = false;

  static SummarySections of(const ToolArguments& args) {
    return {args.includes("versions"), args.includes("tracks"), args.includes("health")};
  }
};

JSONValue textArray(const std::vector<std::string>& texts) {
  JSONValue::Array list;
  list.reserve(texts.size());
  for (const auto& text : texts) list.emplace_back(text);
  return JSONValue(std::move(list));
}

// Built member by member: a listing makes thousands of these, and an initializer list would copy
// every value once more.
JSONValue appSummaryRecord(const AppSummary& app, SummarySections sections, StoreTargets targets) {
  JSONValue::Array platforms;
  platforms.reserve(app.platforms.size());
  for (Platform platform : app.platforms) platforms.emplace_back(std::string(toString(platform)));

  JSONValue::Object record;
  record.emplace("id", app.id);
  record.emplace("name", app.name);
  record.emplace("path", app.path);
  record.emplace("androidApplicationId", optionalText(app.androidApplicationId));
  record.emplace("iosBundleId", optionalText(app.iosBundleId));
  record.emplace("platforms", JSONValue(std::move(platforms)));
  record.emplace("storeTargets", std::string(toString(targets)));
  record.emplace("rootId", optionalText(app.rootId));
  record.emplace("rootLabel", optionalText(app.rootLabel));
  record.emplace("privacyPolicyUrl", optionalText(app.privacyPolicyUrl));
  record.emplace("locales", textArray(app.locales));
  if (sections.versions) {
    record.emplace("versionLocal", app.versionLocal);
    record.emplace("versionName", app.versionName);
    record.emplace("buildNumber", app.buildNumber);
    record.emplace("iosVersionName", optionalText(app.iosVersionName));
    record.emplace("iosBuildNumber", integerOrNull(app.iosBuildNumber));
    record.emplace("versionPlay", integerOrNull(app.versionPlay));
  }
  if (sections.tracks) {
    record.emplace("track", std::string(toString(app.track)));
    record.emplace("trackSource", std::string(toString(app.trackSource)));
    record.emplace("trackDetail", optionalText(app.trackDetail));
    record.emplace("playRelease", app.playRelease ? playReleaseJSON(*app.playRelease) : JSONValue());
    record.emplace("iosTrack", std::string(toString(app.iosTrack)));
    record.emplace("iosTrackSource", app.iosTrack == IosTrack::unknown ? "none" : "asc");
    record.emplace("iosTrackDetail", optionalText(app.iosTrackDetail));
    record.emplace("lastDeploy", optionalText(app.lastDeploy));
  }
  if (sections.health) {
    JSONValue::Object health;
    health.emplace("privacy", app.health.privacy);
    health.emplace("android", setupFlagsJSON(app.health.android));
    health.emplace("ios", setupFlagsJSON(app.health.ios));
    record.emplace("health", JSONValue(std::move(health)));
    record.emplace("iosSetupLabel", app.iosSetupLabel);
  }
  return JSONValue(std::move(record));
}

}  // namespace

JSONValue appSummaryJSON(const AppSummary& app, const JSONValue& arguments, StoreTargets targets) {
  return appSummaryRecord(app, SummarySections::of(ToolArguments{arguments}), targets);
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

namespace {

// The apps one listing pages through, with their release counts: built once for a scan, a
// filter and a set of store targets, so that walking every page of a large portfolio does not
// filter and count all of it again for each page.
struct FilteredListing {
  std::shared_ptr<const ScanResult> scan;
  std::string platform;
  std::string query;
  std::map<std::string, StoreTargets> targets;
  std::vector<const AppSummary*> apps;  // into `scan`, which this keeps alive
  std::optional<JSONValue> releaseCounts;

  bool answers(const ScanResult* scanned, const std::string& platformFilter, const std::string& queryText,
               const std::map<std::string, StoreTargets>& storeTargets, bool needsCounts) const {
    return scan.get() == scanned && platform == platformFilter && query == queryText && targets == storeTargets &&
           (!needsCounts || releaseCounts);
  }
};

// The latest listing; calls of other listings (another filter, a newer scan) replace it.
class ListingMemo {
 public:
  std::shared_ptr<const FilteredListing> of(std::shared_ptr<const ScanResult> scan, std::string platform,
                                            std::string query, std::map<std::string, StoreTargets> targets,
                                            bool needsCounts) {
    {
      std::lock_guard guard(mutex_);
      if (last_ && last_->answers(scan.get(), platform, query, targets, needsCounts)) return last_;
    }
    auto listing = std::make_shared<FilteredListing>();
    listing->apps.reserve(scan->apps.size());
    for (const AppSummary& app : scan->apps) {
      if (!matchesPlatformFilter(app, targets, platform)) continue;
      if (!query.empty() && !matchesQuery(app, query)) continue;
      listing->apps.push_back(&app);
    }
    if (needsCounts) listing->releaseCounts = releaseCountsOfListed(listing->apps);
    listing->scan = std::move(scan);
    listing->platform = std::move(platform);
    listing->query = std::move(query);
    listing->targets = std::move(targets);
    std::lock_guard guard(mutex_);
    last_ = listing;
    return listing;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<const FilteredListing> last_;
};

}  // namespace

namespace detail {

Handler portfolioListHandler(AppServices& services) {
  return [store = services.configStore, scanner = services.scanner, listings = std::make_shared<ListingMemo>(),
          container = ContainerRef(services.weak_from_this())](const ToolCall& call) -> JSONValue {
    const TWConfig config = store->ensureLoaded();
    std::shared_ptr<const ScanResult> scan = scanner->scanShared(PortfolioScanner::rootsOf(config), config.excludeDirs);
    std::map<std::string, StoreTargets> targets = lock(container)->storeTargets();

    // A page costs its own records; the filter and the release counts cost one pass over the
    // kept apps per scan, not per page. Git status is read only for the page, through the
    // container's cache.
    const ToolArguments& args = call.args;
    const SummarySections sections = SummarySections::of(args);
    std::string platform = args.string("platform").value_or("all");
    std::string query;
    if (auto text = args.string("query")) query = unicodeLowercased(*text);
    const std::int64_t limit = std::clamp<std::int64_t>(args.intValue("limit", 100), 1, 500);
    std::int64_t offset = 0;
    if (auto cursor = args.string("cursor")) {
      auto parsed = cursorOffset(*cursor);
      if (!parsed) throw AgentError::badInput("invalid cursor; use nextCursor from portfolio_list", "cursor");
      offset = *parsed;
    }

    const std::shared_ptr<const FilteredListing> listing =
        listings->of(std::move(scan), std::move(platform), std::move(query), std::move(targets), sections.tracks);
    const MCP::Page<const AppSummary*> page = MCP::page(listing->apps, NumberText::integer(offset), limit);

    const bool wantsGit = args.includes("git");
    std::vector<JSONValue> gitRecords(wantsGit ? page.items.size() : 0);
    if (wantsGit) {
      const std::shared_ptr<AppServices> services = lock(container);
      const std::shared_ptr<GitStatusCache> gitCache = services->gitStatusCache;
      // What the cache holds fresh answers here; the rest is read as many at once as the cache
      // lets git run.
      std::vector<std::size_t> unknown;
      for (std::size_t index = 0; index < gitRecords.size(); ++index) {
        if (auto known = gitCache->fresh(page.items[index]->path)) {
          gitRecords[index] = gitStatusJSON(*known);
        } else {
          unknown.push_back(index);
        }
      }
      forEachIndexBounded(unknown.size(), GitStatusCache::maxConcurrentReads, [&](std::size_t position) {
        const std::size_t index = unknown[position];
        gitRecords[index] = gitStatusJSON(gitCache->status(page.items[index]->path, false));
      });
    }
    JSONValue::Array apps;
    apps.reserve(page.items.size());
    for (std::size_t index = 0; index < page.items.size(); ++index) {
      const AppSummary* app = page.items[index];
      JSONValue record = appSummaryRecord(*app, sections, targetsOf(listing->targets, app->id));
      if (wantsGit) record.set("git", std::move(gitRecords[index]));
      apps.push_back(std::move(record));
    }

    JSONValue::Object result;
    result.emplace("apps", JSONValue(std::move(apps)));
    result.emplace("total", static_cast<std::int64_t>(listing->apps.size()));
    if (page.nextCursor) {
      result.emplace("nextCursor", *page.nextCursor);
      result.emplace("truncated", true);
    }
    if (sections.tracks) result.emplace("releaseCounts", *listing->releaseCounts);
    if (args.includes("warnings")) {
      JSONValue::Array warnings;
      for (const auto& warning : listing->scan->warnings) warnings.emplace_back(warning);
      result.emplace("warnings", JSONValue(std::move(warnings)));
    }
    return JSONValue(std::move(result));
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
