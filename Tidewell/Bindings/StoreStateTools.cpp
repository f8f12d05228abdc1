#include "Tidewell/Bindings/StoreStateTools.hpp"

#include <utility>

#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw::AgentBindings {

namespace {

JSONValue nullableText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

JSONValue nullableDate(const std::optional<Instant>& instant) {
  return instant ? JSONValue(ISODate::plain(*instant)) : JSONValue();
}

JSONValue texts(const std::vector<std::string>& list) { return JSONValue(JSONValue::Array(list.begin(), list.end())); }

template <class Record>
JSONValue records(const std::vector<Record>& list) {
  JSONValue::Array out;
  for (const auto& record : list) out.push_back(record.toJSON());
  return JSONValue(std::move(out));
}

}  // namespace

JSONValue playStateJSON(const PlayState& state, const ToolArguments& args) {
  JSONValue json = JSONValue::object({{"cached", true},
                                      {"packageName", nullableText(state.pkg)},
                                      {"serviceAccountAvailable", state.serviceAccountAvailable},
                                      {"error", nullableText(state.error)}});
  if (args.includes("tracks")) {
    json.set("publicAvailability", "unknown");
    json.set("reviewStatus", "unknown");
    json.set("tracks", records(state.tracks));
    json.set("listingLocales", texts(state.listingLocales));
  }
  if (args.includes("reviews")) json.set("reviews", records(state.reviews));
  if (args.includes("fetched_at")) {
    json.set("fetchedAt", nullableDate(state.fetchedAt));
    json.set("cachedFromDisk", state.cachedFromDisk);
  }
  if (args.includes("rate_limit")) {
    json.set("rateLimited", state.rateLimited);
    json.set("nextSyncAt", nullableDate(state.nextSyncAt));
  }
  return json;
}

JSONValue iosStoreStateJSON(const IosStoreState& state, const ToolArguments& args) {
  JSONValue json = JSONValue::object({{"cached", true},
                                      {"bundleId", nullableText(state.bundleId)},
                                      {"ascAppId", nullableText(state.appId)},
                                      {"ascApiKeyAvailable", state.ascApiKeyAvailable},
                                      {"error", nullableText(state.error)}});
  if (args.includes("testflight")) json.set("testflightBuilds", records(state.testflightBuilds));
  if (args.includes("build_uploads")) {
    json.set("buildUploads", state.buildUploads ? records(*state.buildUploads) : JSONValue());
    json.set("buildUploadsError", nullableText(state.buildUploadsError));
  }
  if (args.includes("versions")) {
    json.set("appStoreVersions", records(state.appStoreVersions));
    json.set("metadataLocales", texts(state.metadataLocales));
  }
  if (args.includes("screenshot_order")) {
    JSONValue order;
    if (state.screenshotOrder) {
      order = JSONValue::object();
      for (const auto& [deviceClass, ordered] : *state.screenshotOrder) order.set(deviceClass, ordered);
    }
    json.set("screenshotOrder", std::move(order));
    json.set("screenshotOrderVerifiedAt", nullableDate(state.screenshotOrderVerifiedAt));
    json.set("screenshotDeviceClasses", texts(state.screenshotDeviceClasses));
  }
  if (args.includes("drift")) json.set("seenStateHash", nullableText(state.twSeenStateHash));
  if (args.includes("fetched_at")) {
    json.set("fetchedAt", nullableDate(state.fetchedAt));
    json.set("cachedFromDisk", state.cachedFromDisk);
  }
  if (args.includes("rate_limit")) {
    json.set("rateLimited", state.rateLimited);
    json.set("nextSyncAt", nullableDate(state.nextSyncAt));
  }
  return json;
}

Handler storeStateGetHandler(detail::AppResolver resolver, std::shared_ptr<PlayClient> playClient,
                             std::shared_ptr<ASCClient> ascClient) {
  return [resolver = std::move(resolver), playClient = std::move(playClient),
          ascClient = std::move(ascClient)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::optional<Platform> platform = platformArgument(args, false);
    const ResolvedApp app = resolver.resolve(appId);

    JSONValue answer = JSONValue::object({{"appId", appId}});
    if (platform != Platform::ios && app.summary.androidApplicationId) {
      const std::string& package = *app.summary.androidApplicationId;
      const auto cached = playClient->cachedState(package);
      answer.set("android", cached ? playStateJSON(*cached, args)
                                   : JSONValue::object({{"cached", false}, {"packageName", package}}));
    }
    if (platform != Platform::android && app.summary.iosBundleId) {
      const std::string& bundleId = *app.summary.iosBundleId;
      const auto cached = ascClient->cachedState(bundleId);
      answer.set("ios", cached ? iosStoreStateJSON(*cached, args)
                               : JSONValue::object({{"cached", false}, {"bundleId", bundleId}}));
    }
    return answer;
  };
}

Handler storeStateRefreshHandler(detail::AppResolver resolver, std::shared_ptr<StoreStateRefreshFlow> flow) {
  return [resolver = std::move(resolver), flow = std::move(flow)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const ResolvedApp app = resolver.resolve(appId);
    const bool force = args.boolValue("force", false);

    // The client's own freshness guard always holds; `force` only skips the flow's debounce.
    const StoreStateRefreshFlow::Outcome outcome = flow->refresh(app.summary, app.root, platform, false, !force);

    JSONValue answer = outcome.json();
    if (!answer.objectValue()) answer = JSONValue::object();
    answer.set("appId", appId);
    if (outcome.play) answer.set("state", playStateJSON(*outcome.play, args));
    if (outcome.ios) answer.set("state", iosStoreStateJSON(*outcome.ios, args));
    return answer;
  };
}

}  // namespace tw::AgentBindings
