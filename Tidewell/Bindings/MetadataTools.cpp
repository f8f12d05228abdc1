#include "Tidewell/Bindings/MetadataTools.hpp"

#include <algorithm>
#include <system_error>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/Metadata/MetadataEditFlow.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"
#include "TWDomain/Metadata/MetadataPushService.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWExecution/LockManager.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

// The locale codes of fastlane's App Store vocabulary, sorted; its appleTV, iMessage and default
// entries are folders, not locales.
const std::vector<std::string>& appStoreLocaleVocabulary() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> locales;
    for (const std::string& code : LocaleMap::ascLocales())
      if (code != "appleTV" && code != "iMessage" && code != "default") locales.push_back(code);
    return locales;
  }();
  return codes;
}

JSONValue strings(const std::vector<std::string>& values) {
  JSONValue::Array array;
  for (const auto& value : values) array.emplace_back(value);
  return JSONValue(std::move(array));
}

JSONValue fieldJSON(const MetadataField& field) {
  try {
    return field.toJSON();
  } catch (const std::exception&) {
    return JSONValue();
  }
}

JSONValue limitTable(const MetadataFieldTables::LimitTable& table) {
  JSONValue::Object object;
  for (const auto& [key, limit] : table) object.emplace(key, JSONValue(limit));
  return JSONValue(std::move(object));
}

MetadataStore storeFor(const fs::path& root, ConfigStore& configStore) {
  const TWConfig config = configStore.ensureLoaded();
  const IosMetadataDefaults defaults = IosMetadataDefaults::fromApple(config.apple);
  return MetadataStore(root, [defaults] { return defaults; });
}

// Scaffolding and deleting share the app resolution, the configuration and the store.
struct LocaleToolContext {
  ResolvedApp app;
  Platform platform;
  std::string locale;
  MetadataStore store;
};

}  // namespace

JSONValue metadataJSON(const LocaleMetadata& listing) {
  if (const auto* android = listing.android()) {
    JSONValue::Object changelogs;
    for (const auto& [key, field] : android->changelogs) changelogs.emplace(key, fieldJSON(field));
    return JSONValue::object({{"locale", android->locale},
                              {"title", fieldJSON(android->title)},
                              {"short_description", fieldJSON(android->shortDescription)},
                              {"full_description", fieldJSON(android->full)},
                              {"video", fieldJSON(android->video)},
                              {"changelogs", JSONValue(std::move(changelogs))}});
  }
  const IosLocaleMetadata& ios = *listing.ios();
  return JSONValue::object({{"locale", ios.locale},
                            {"name", fieldJSON(ios.name)},
                            {"subtitle", fieldJSON(ios.subtitle)},
                            {"description", fieldJSON(ios.description)},
                            {"keywords", fieldJSON(ios.keywords)},
                            {"promotional_text", fieldJSON(ios.promotionalText)},
                            {"release_notes", fieldJSON(ios.releaseNotes)},
                            {"support_url", fieldJSON(ios.supportUrl)},
                            {"marketing_url", fieldJSON(ios.marketingUrl)},
                            {"backfilledFields", strings(ios.backfilledFields)}});
}

JSONValue reviewInformationJSON(const IosReviewInformation& review) {
  return JSONValue::object({
      {"first_name", fieldJSON(review.firstName)},
      {"last_name", fieldJSON(review.lastName)},
      {"phone_number", fieldJSON(review.phoneNumber)},
      {"email_address", fieldJSON(review.emailAddress)},
      {"demo_account_required", fieldJSON(review.demoAccountRequired)},
      {"demo_user", fieldJSON(review.demoUser)},
      {"demo_password", JSONValue::object({{"set", !review.demoPassword.content.empty()},
                                           {"hash", review.demoPassword.hash}})},
      {"notes", fieldJSON(review.notes)},
  });
}

// ---- metadata_get ----

Handler metadataGetHandler(detail::AppResolver resolver, std::shared_ptr<ConfigStore> configStore, TWPaths paths,
                           MetadataReadSources sources) {
  return [resolver, configStore, paths, sources](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const ResolvedApp app = resolver.resolve(appId);
    const MetadataStore store = storeFor(app.root, *configStore);
    const std::optional<std::string> locale = args.string("locale");  // a blank text still names a locale
    const bool ios = platform == Platform::ios;
    const std::string platformText(toString(platform));

    JSONValue::Object result{{"appId", appId}, {"platform", platformText}};

    std::vector<std::string> locales =
        ios ? ProjectReader::iosMetadataLocales(app.root) : ProjectReader::androidMetadataLocales(app.root);
    if (locale) {
      const bool present = std::find(locales.begin(), locales.end(), *locale) != locales.end();
      locales = present ? std::vector<std::string>{*locale} : std::vector<std::string>{};
      if (locales.empty()) throw AgentError::notFound("locale", *locale);
    }

    const bool wantFields = args.includes("fields");
    const bool wantDivergences = ios && args.includes("divergences");
    std::vector<std::pair<std::string, std::optional<LocaleMetadata>>> listings;
    if (wantFields || wantDivergences) {
      for (const auto& code : locales) {
        std::optional<LocaleMetadata> listing;
        try {
          listing = store.readLocale(code, platform);
        } catch (const std::exception&) {
          // An unreadable locale is left out; the others still answer.
        }
        listings.emplace_back(code, std::move(listing));
      }
    }

    if (wantFields) {
      JSONValue::Object fields;
      for (const auto& [code, listing] : listings) {
        if (listing) fields.emplace(code, metadataJSON(*listing));
      }
      result.emplace("fields", JSONValue(std::move(fields)));
      result.emplace("locales", strings(locales));
    }

    if (ios) {
      if (args.includes("ios_review_information")) {
        JSONValue review;
        try {
          review = reviewInformationJSON(store.readIosReviewInformation());
        } catch (const std::exception&) {
        }
        result.emplace("iosReviewInformation", std::move(review));
      }
      if (args.includes("ios_global")) {
        JSONValue global;
        try {
          global = JSONValue::object({{"copyright", fieldJSON(store.readIosGlobal().copyright)}});
        } catch (const std::exception&) {
        }
        result.emplace("iosGlobal", std::move(global));
      }
      if (wantDivergences) {
        JSONValue::Array divergences;
        const std::string bundleId = app.summary.iosBundleId.value_or("");
        if (!bundleId.empty() && sources.divergences) {
          divergences = sources.divergences(paths, bundleId, app.summary.privacyPolicyUrl, listings);
        }
        result.emplace("divergences", JSONValue(std::move(divergences)));
      }
    }

    if (args.includes("limits")) {
      JSONValue limits = ios ? JSONValue::object({{"fields", limitTable(MetadataFieldTables::iosLimits())},
                                                  {"global", limitTable(MetadataFieldTables::iosGlobalLimits())},
                                                  {"reviewInformation", limitTable(MetadataFieldTables::reviewLimits())}})
                             : JSONValue::object({{"fields", limitTable(MetadataFieldTables::androidLimits())}});
      result.emplace("limits", std::move(limits));
    }

    if (args.includes("gen_status")) {
      static const std::vector<std::string> androidScopes{"all", "title", "short_description", "full_description",
                                                          "changelog"};
      static const std::vector<std::string> iosScopes{"all",      "name",             "subtitle",     "description",
                                                      "keywords", "promotional_text", "release_notes"};
      JSONValue::Object markers;
      if (sources.generationMarker) {
        for (const auto& code : locales) {
          for (const auto& scope : ios ? iosScopes : androidScopes) {
            try {
              if (auto marker = sources.generationMarker(app.root, platformText, code, scope)) {
                markers.emplace(code + "|" + scope, std::move(*marker));
              }
            } catch (const std::exception&) {
              // An unreadable marker is skipped.
            }
          }
        }
      }
      result.emplace("genStatus", JSONValue(std::move(markers)));
    }
    return JSONValue(std::move(result));
  };
}

// ---- metadata_set ----

Handler metadataSetHandler(detail::AppResolver resolver, std::shared_ptr<ConfigStore> configStore,
                           std::shared_ptr<ProjectLanes> lanes, std::shared_ptr<const LockManager> locks) {
  return [resolver, configStore, lanes, locks](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const std::string scopeText = args.string("scope").value_or("locale");
    const std::optional<MetadataEditFlow::Scope> scope = editScopeFromString(scopeText);
    if (!scope) {
      throw AgentError::badInput("unknown scope " + scopeText + "; known: locale, ios_review_information, ios_global",
                                 "scope");
    }
    const ResolvedApp app = resolver.resolve(appId);
    const MetadataStore store = storeFor(app.root, *configStore);

    MetadataEditFlow::Request request;
    request.appId = app.summary.id;  // the lane key every writer of this app uses
    request.platform = platform;
    request.scope = *scope;
    request.locale = args.string("locale");
    request.field = args.requireString("field");
    request.content = args.requireRawString("content");
    request.prevHash = args.string("prevHash");
    request.force = args.boolValue("force", false);
    request.allowOverLimit = args.boolValue("allowOverLimit", false);
    // A deploy reads these files while it runs; an app without iOS gets no ios folder from us.
    const bool shipsToIos = std::find(app.summary.platforms.begin(), app.summary.platforms.end(), Platform::ios) !=
                            app.summary.platforms.end();
    request.seedIosDefaults = platform == Platform::ios && shipsToIos &&
                              !(locks && locks->holder(app.summary.id, std::string(toString(Platform::ios))));

    const MetadataField written =
        MetadataEditFlow::runForAgent(request, store, lanes->runner(ProjectLanes::Lane::content(), call.cancellation));
    JSONValue writtenJSON;
    if (MetadataEditFlow::isSecretField(request.scope, request.field)) {
      writtenJSON = JSONValue::object(
          {{"set", written.byteLen > 0}, {"hash", written.hash}, {"charLen", JSONValue(written.charLen)}});
    } else {
      writtenJSON = fieldJSON(written);
    }
    return JSONValue::object({{"appId", appId},
                              {"platform", std::string(toString(platform))},
                              {"scope", toString(request.scope)},
                              {"locale", request.locale ? JSONValue(*request.locale) : JSONValue()},
                              {"field", request.field},
                              {"written", std::move(writtenJSON)}});
  };
}

// ---- metadata_push ----

Handler metadataPushHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                            std::shared_ptr<const MetadataPushService> service,
                            std::shared_ptr<MetadataPushFlow::Flight> flight, std::shared_ptr<const LockManager> locks,
                            MetadataPushFollowUps followUps) {
  return [resolver, lanes, service, flight, locks, followUps](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const std::string locale = args.requireString("locale");
    const ResolvedApp app = resolver.resolve(appId);

    MetadataPushFlow::Request request;
    request.appId = app.summary.id;
    request.platform = platform;
    request.locale = locale;
    request.fields = args.stringArray("fields");
    request.dryRun = args.boolValue("dryRun", true);
    request.confirmed = args.boolValue("confirm", false);

    const MetadataPushResult result = lanes->withLane(
        {app.summary.id, ProjectLanes::Lane::content()}, MetadataEditFlow::laneTimeout,
        [&] { return MetadataPushFlow::run(request, *service, *flight, app.root, locks.get()); }, call.cancellation);

    if (result.pushed) {
      auto log = TWLog::logger("metadata-push");
      const std::string bundleId = app.summary.iosBundleId.value_or("");
      if (platform == Platform::ios && !bundleId.empty() && followUps.ascResync) {
        try {
          followUps.ascResync(bundleId);
        } catch (const std::exception& error) {
          log->info("App Store Connect re-sync after the listing push of {} failed: {}", app.summary.id, error.what());
        }
      }
      if (followUps.rescan) {
        // The listing is already in the store; a failed rescan must not report the push as failed.
        try {
          followUps.rescan();
        } catch (const std::exception& error) {
          log->warn("rescan after the listing push of {} failed: {}", app.summary.id, error.what());
        }
      }
    }

    JSONValue answer = result.json();
    if (!answer.objectValue()) answer = JSONValue::object();
    answer.set("appId", appId);
    return answer;
  };
}

// ---- metadata_locale_scaffold and metadata_locale_delete ----

namespace {

LocaleToolContext localeToolContext(const ToolCall& call, const detail::AppResolver& resolver,
                                    ConfigStore& configStore, bool checkVocabulary) {
  const ToolArguments& args = call.args;
  const std::string appId = args.requireString("appId");
  const Platform platform = *platformArgument(args, true);
  const std::string locale = args.requireString("locale");
  ResolvedApp app = resolver.resolve(appId);
  if (checkVocabulary && platform == Platform::ios) {
    const auto& codes = appStoreLocaleVocabulary();
    if (std::find(codes.begin(), codes.end(), locale) == codes.end()) {
      throw AgentError::badInput(
          locale + " is not in fastlane's App Store locale vocabulary (" + detail::joined(codes, ", ") + ")",
          "locale");
    }
  }
  MetadataStore store = storeFor(app.root, configStore);
  return {std::move(app), platform, locale, std::move(store)};
}

// The folder's files and folders below it, relative to it, ascending; empty when it cannot be listed.
std::vector<std::string> folderListing(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    files.push_back(it->path().lexically_relative(folder).generic_string());
  }
  if (ec) return {};
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

Handler metadataLocaleScaffoldHandler(detail::AppResolver resolver, std::shared_ptr<ConfigStore> configStore,
                                      std::shared_ptr<ProjectLanes> lanes) {
  return [resolver, configStore, lanes](const ToolCall& call) -> JSONValue {
    LocaleToolContext context = localeToolContext(call, resolver, *configStore, true);
    const LocaleMetadata listing = lanes->run(
        context.app.summary.id, ProjectLanes::Lane::content(), MetadataEditFlow::laneTimeout,
        [&] {
          try {
            return context.store.scaffoldLocale(context.locale, context.platform);
          } catch (const MetadataError& error) {
            throw MetadataEditFlow::agentError(error, "locale");
          }
        },
        call.cancellation);
    const bool ios = context.platform == Platform::ios;
    return JSONValue::object({{"appId", call.args.requireString("appId")},
                              {"platform", std::string(toString(context.platform))},
                              {"locale", ios ? LocaleMap::canonical(context.locale) : context.locale},
                              {"metadata", metadataJSON(listing)}});
  };
}

Handler metadataLocaleDeleteHandler(detail::AppResolver resolver, std::shared_ptr<ConfigStore> configStore,
                                    std::shared_ptr<ProjectLanes> lanes) {
  return [resolver, configStore, lanes](const ToolCall& call) -> JSONValue {
    LocaleToolContext context = localeToolContext(call, resolver, *configStore, false);
    fs::path folder;
    try {
      folder = context.store.localeDirectory(context.locale, context.platform);
    } catch (const MetadataError& error) {
      throw MetadataEditFlow::agentError(error, "locale");
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) throw AgentError::notFound("locale", context.locale);

    const std::vector<std::string> files = folderListing(folder);
    if (!call.args.boolValue("confirm", false)) {
      throw AgentError::confirmRequired("metadata_locale_delete",
                                        JSONValue::object({{"path", folder.string()}, {"files", strings(files)}}));
    }
    lanes->run(
        context.app.summary.id, ProjectLanes::Lane::content(), MetadataEditFlow::laneTimeout,
        [&] {
          try {
            context.store.deleteLocale(context.locale, context.platform);
          } catch (const MetadataError& error) {
            throw MetadataEditFlow::agentError(error, "locale");
          }
        },
        call.cancellation);
    return JSONValue::object({{"deleted", true}, {"path", folder.string()}, {"files", strings(files)}});
  };
}

}  // namespace tw::AgentBindings
