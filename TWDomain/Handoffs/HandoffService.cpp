#include "TWDomain/Handoffs/HandoffService.hpp"

#include <algorithm>
#include <set>
#include <thread>

#include "TWCore/AppID.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/ISODate.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/NearMiss.hpp"
#include "agent-protocol/catalogue/PromptCatalog.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoMarkerNote = "this feature has no result marker; the skill writes directly into the project";

std::optional<std::string> handoffTextParam(const HandoffService::Params& params, std::string_view name) {
  const auto found = params.find(name);
  if (found == params.end() || !found->second.stringPointer()) return std::nullopt;
  return *found->second.stringPointer();
}

AgentError unknownFeatureError(std::string_view feature) {
  std::vector<std::string> names;
  for (const auto& entry : PromptCatalog::features()) names.push_back(entry.name);
  return NearMiss::notFound("feature", feature, names);
}

// The platform, locale (App Store Connect form for iOS) and scope of a metadata write-back.
struct WriteBackTarget {
  std::string platform;
  std::string locale;
  std::string scope;
};

WriteBackTarget writeBackTarget(const HandoffService::Params& params, std::string platform, std::string locale) {
  if (platform == "ios") locale = LocaleMap::ascLocale(locale);
  return {std::move(platform), std::move(locale), handoffTextParam(params, "scope").value_or("all")};
}

std::string handoffFileDate(const fs::path& file, bool& known, HandoffService::Clock::time_point& modified) {
  std::error_code error;
  const auto stamp = fs::last_write_time(file, error);
  known = !error;
  if (!known) return {};
  modified = std::chrono::time_point_cast<HandoffService::Clock::duration>(std::chrono::file_clock::to_sys(stamp));
  return ISODate::plain(std::chrono::time_point_cast<std::chrono::seconds>(modified));
}

std::string plainDate(HandoffService::Clock::time_point when) {
  return ISODate::plain(std::chrono::time_point_cast<std::chrono::seconds>(when));
}

JSONValue optionalText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

}  // namespace

// MARK: records

JSONValue HandoffService::Started::json() const {
  JSONValue::Array evictedValues(evicted.begin(), evicted.end());
  return JSONValue::Object{
      {"feature", JSONValue(feature)},
      {"agent", JSONValue(agentName(agent))},
      {"appId", JSONValue(appId)},
      {"prompt", JSONValue(prompt.text)},
      {"skillAvailable", JSONValue(prompt.skillAvailable)},
      {"skillCommand", optionalText(prompt.skillCommand)},
      {"injected", JSONValue(injected)},
      {"markerKind", optionalText(markerKind)},
      {"staged", staged},
      {"evicted", JSONValue(std::move(evictedValues))},
      {"followUps", JSONValue(static_cast<std::int64_t>(prompt.followUps.size()))},
  };
}

JSONValue HandoffService::Status::json(Clock::time_point now) const {
  JSONValue::Object object{{"feature", JSONValue(feature)}, {"status", JSONValue(status)}, {"payload", payload}};
  if (startedAt) {
    object["startedAt"] = JSONValue(*startedAt);
    if (const auto moment = ISODate::parsePlain(*startedAt))
      object["ageSec"] = JSONValue(static_cast<std::int64_t>(
          std::chrono::duration_cast<std::chrono::seconds>(now - *moment).count()));
  }
  return object;
}

// MARK: start registry

std::string HandoffService::StartRegistry::key(const fs::path& root, const std::string& kind) {
  std::string path = root.lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + "|" + kind;
}

void HandoffService::StartRegistry::record(const fs::path& root, const std::optional<std::string>& kind,
                                           std::string startedBy, Agent agent, Clock::time_point now) {
  if (!kind) return;
  const std::lock_guard guard(lock_);
  starts_[key(root, *kind)] = StartEntry{now, std::move(startedBy), agent};
}

std::optional<HandoffService::StartEntry> HandoffService::StartRegistry::lookup(
    const fs::path& root, const std::optional<std::string>& kind) const {
  if (!kind) return std::nullopt;
  const std::lock_guard guard(lock_);
  const auto found = starts_.find(key(root, *kind));
  if (found == starts_.end()) return std::nullopt;
  return found->second;
}

std::optional<HandoffService::Clock::time_point> HandoffService::StartRegistry::recentStart(
    const fs::path& root, const std::optional<std::string>& kind, Clock::time_point now) const {
  const auto entry = lookup(root, kind);
  if (!entry || now - entry->startedAt >= pendingWindow) return std::nullopt;
  return entry->startedAt;
}

void HandoffService::StartRegistry::forget(const fs::path& root, const std::optional<std::string>& kind) {
  if (!kind) return;
  const std::lock_guard guard(lock_);
  starts_.erase(key(root, *kind));
}

// MARK: feature classification

HandoffService::HandoffService(Deps deps) : deps_(std::move(deps)), starts_(std::make_shared<StartRegistry>()) {}

bool HandoffService::usesPortfolioSession(std::string_view feature) {
  return feature == "plan_this_week" || feature == "weekly_digest" || feature == "browser_play_api_access" ||
         feature == "browser_asc_api_key";
}

bool HandoffService::isImageFeature(std::string_view feature) { return feature == "gpt_image2"; }

HandoffService::Agent HandoffService::effectiveAgent(std::string_view feature, Agent agent) {
  return isImageFeature(feature) ? Agent::codex : agent;
}

std::string_view HandoffService::agentName(Agent agent) { return agent == Agent::codex ? "codex" : "claude"; }

std::optional<HandoffService::Agent> HandoffService::agentFromString(std::string_view text) {
  if (text == "claude") return Agent::claude;
  if (text == "codex") return Agent::codex;
  return std::nullopt;
}

HandoffService::Agent HandoffService::defaultAgent(std::string_view feature) const {
  return effectiveAgent(feature, deps_.preferredAgent ? deps_.preferredAgent() : Agent::claude);
}

const std::map<std::string, CSMarkerKind, std::less<>>& HandoffService::markerKinds() {
  static const std::map<std::string, CSMarkerKind, std::less<>> table{
      {"cs_review_reply", CSMarkerKind::reviewReply},
      {"cs_feature_request_reply", CSMarkerKind::featureReply},
      {"cs_crash_fix", CSMarkerKind::crashFix},
      {"competitor_analysis", CSMarkerKind::competitor},
  };
  return table;
}

const std::map<std::string, std::map<std::string, std::string>>& HandoffService::paramHints() {
  static const std::map<std::string, std::map<std::string, std::string>> hints{
      {"cs_review_reply",
       {{"text", "required — the review text"},
        {"reviewId", "the store review id the draft is for (reviews_reply_push refuses a different one)"},
        {"platform", "android|ios"},
        {"rating", "1–5"},
        {"reviewerName", "optional"}}},
      {"cs_feature_request_reply", {{"text", "required — the request text"}, {"senderName", "optional"}}},
      {"cs_review_inbox",
       {{"platform", "required — android|ios"}, {"reviews", "optional inbox items; default = the fetched inbox"}}},
      {"cs_crash_fix",
       {{"crash", "required — the crash object"}, {"firebaseProjectId", "optional"}, {"currentVersion", "optional"}}},
      {"competitor_analysis", {{"days", "lookback window (default 90)"}, {"contextBlock", "optional extra context"}}},
      {"metadata_writeback",
       {{"platform", "required — android|ios"}, {"locale", "required"}, {"scope", "all (default) or one field name"}}},
      {"regen_assets",
       {{"targetStore", "store spec set"},
        {"target", "{slot|slots, index, locale, filename, sourceDir} for one slot"},
        {"slots", "subset of the full regen"}}},
      {"gpt_image2",
       {{"referenceImages", "[{label, slot, paths}]"},
        {"optionIds", "subset of the platform's options"},
        {"contextBlock", "optional"},
        {"text", "optional GPT prompt"},
        {"extraPrompt", "optional"}}},
      {"ios_bootstrap_fixes", {{"slashCommands", "required — the audit's slash commands"}}},
      {"feature_tour_to_assets",
       {{"pngPaths", "screenshots; default = the latest tour run"}, {"run", "a tour run timestamp"}}},
      {"privacy_policy_auto", {{"locale", "policy locale"}}},
      {"plan_this_week", {{"payload", "optional {ranked_apps}; default = live portfolio ranking"}}},
      {"weekly_digest", {{"payload", "optional {summary}; default = live digest summary"}}},
      {"browser_play_api_access", {{"projectId", "optional — an existing Cloud project id to reuse"}}},
      {"browser_play_create_app",
       {{"aabPath", "optional — the AAB to upload (default: the skill builds one)"},
        {"defaultLanguage", "optional — Play's default listing language (e.g. ko-KR)"}}},
      {"browser_play_release", {{"goal", "closed_testing | production (default production)"}}},
      {"browser_asc_api_key", {}},
      {"browser_asc_create_app",
       {{"sku", "optional — the SKU (default: the app id)"}, {"primaryLanguage", "optional — e.g. Korean"}}},
  };
  return hints;
}

std::optional<std::string> HandoffService::markerKind(std::string_view feature, const Params& params) {
  if (const auto found = markerKinds().find(feature); found != markerKinds().end())
    return std::string(toString(found->second));
  if (feature == "cs_review_inbox") return "review-inbox";
  if (feature == "privacy_policy_auto") return "privacy";
  if (feature == "metadata_writeback") {
    const WriteBackTarget target = writeBackTarget(params, handoffTextParam(params, "platform").value_or("?"),
                                                   handoffTextParam(params, "locale").value_or("?"));
    return "metadata-gen:" + target.platform + ":" + target.locale + ":" + target.scope;
  }
  return std::nullopt;
}

std::optional<HandoffService::StartEntry> HandoffService::recentStart(std::string_view feature, const Params& params,
                                                                      const fs::path& root) const {
  return starts_->lookup(root, markerKind(feature, params));
}

// MARK: status and clear

HandoffService::Status HandoffService::status(const std::string& feature, const fs::path& root,
                                              const Params& params) const {
  Status result{feature, "missing", JSONValue(), std::nullopt};
  const Clock::time_point now = deps_.now();
  if (const auto found = markerKinds().find(feature); found != markerKinds().end()) {
    const CSMarkerStore store{root};
    const CSMarkerKind kind = found->second;
    if (store.isDone(kind)) {
      if (const auto marker = store.read(kind)) {
        result.status = "ready";
        result.payload = JSONValue::Object{{"markdown", JSONValue(marker->markdown)},
                                           {"metadata", JSONValue(marker->metadata)},
                                           {"skill", optionalText(marker->skill)}};
        result.startedAt = marker->writtenAt;
        return result;
      }
    }
    const fs::path folder = store.directory(kind);
    for (const char* name : {"input.json", "input.txt"}) {
      std::error_code error;
      if (!fs::exists(fs::symlink_status(folder / name, error))) continue;
      result.status = "pending";
      bool known = false;
      Clock::time_point modified;
      const std::string stamp = handoffFileDate(folder / name, known, modified);
      if (known) {
        if (now - modified >= pendingWindow) result.status = "stale";
        result.startedAt = stamp;
      }
      break;
    }
    return result;
  }

  const auto recent = starts_->recentStart(root, markerKind(feature, params), now);
  const auto recentText = recent ? std::optional(plainDate(*recent)) : std::nullopt;

  if (feature == "cs_review_inbox") {
    const CSMarkerStore store{root};
    JSONValue inbox;
    try {
      // An inbox that is a link, not a regular file, oversize or not JSON counts as absent.
      const auto text = store.readFile(CSMarkerKind::reviewInbox, "inbox.json", CSMarkerStore::maxDocumentBytes);
      if (!text) return result;
      inbox = JSONValue::parse(*text);
    } catch (const std::exception&) {
      return result;
    }
    if (!inbox.objectValue()) return result;
    std::int64_t reviews = 0, drafted = 0;
    if (const JSONValue* items = inbox["reviews"]; items && items->arrayValue()) {
      for (const JSONValue& item : *items->arrayValue()) {
        ++reviews;
        const JSONValue* variations = item["variations"];
        if (variations && variations->arrayValue() && !variations->arrayValue()->empty()) ++drafted;
      }
    }
    const JSONValue* platform = inbox["platform"];
    result.payload = JSONValue::Object{{"platform", platform ? *platform : JSONValue()},
                                       {"reviews", JSONValue(reviews)},
                                       {"drafted", JSONValue(drafted)}};
    if (store.isDone(CSMarkerKind::reviewInbox)) {
      result.status = "ready";
    } else {
      result.status = recent ? "pending" : "staged";
      result.startedAt = recentText;
    }
    return result;
  }

  if (feature == "privacy_policy_auto" || feature == "privacy_policy") {
    if (const auto marker = deps_.readPrivacy ? deps_.readPrivacy(root) : std::nullopt) {
      result.status = "ready";
      result.payload = JSONValue::Object{{"markdown", JSONValue(marker->markdown)},
                                         {"locale", optionalText(marker->locale)},
                                         {"bytes", JSONValue(marker->bytes)}};
      result.startedAt = marker->writtenAt;
    } else if (feature == "privacy_policy_auto" && recent) {
      result.status = "pending";
      result.startedAt = recentText;
    }
    return result;
  }

  if (feature == "metadata_writeback") {
    const auto platform = handoffTextParam(params, "platform");
    const auto locale = handoffTextParam(params, "locale");
    if (!platform || !locale)
      throw AgentError::badInput("metadata_writeback status needs platform and locale (and optional scope)", "platform");
    const WriteBackTarget target = writeBackTarget(params, *platform, *locale);
    if (const auto marker = MetadataGenMarkerStore::read(root, target.platform, target.locale, target.scope)) {
      result.status = "ready";
      result.payload = marker->toJSON();
      result.startedAt = marker->writtenAt;
    } else {
      result.status = recent ? "pending" : "missing";
      result.startedAt = recentText;
    }
    return result;
  }

  if (!PromptCatalog::feature(feature)) throw unknownFeatureError(feature);
  result.payload = JSONValue::Object{{"note", JSONValue(kNoMarkerNote)}};
  return result;
}

bool HandoffService::isRecentlyPending(const std::string& feature, const fs::path& root, const Params& params) const {
  try {
    const Status current = status(feature, root, params);
    if (current.status != "pending" || !current.startedAt) return false;
    const auto since = ISODate::parse(*current.startedAt);
    return since && deps_.now() - *since < pendingWindow;
  } catch (const std::exception&) {
    return false;
  }
}

JSONValue HandoffService::clear(const std::string& feature, const fs::path& root, const Params& params) {
  if (PromptCatalog::feature(feature)) starts_->forget(root, markerKind(feature, params));
  if (const auto found = markerKinds().find(feature); found != markerKinds().end()) {
    CSMarkerStore{root}.clear(found->second);
    return JSONValue::Object{{"cleared", JSONValue(toString(found->second))}};
  }
  if (feature == "cs_review_inbox") {
    CSMarkerStore{root}.clear(CSMarkerKind::reviewInbox);
    return JSONValue::Object{{"cleared", JSONValue("review-inbox")}};
  }
  if (feature == "privacy_policy_auto" || feature == "privacy_policy") {
    if (deps_.clearPrivacy) deps_.clearPrivacy(root);
    return JSONValue::Object{{"cleared", JSONValue("privacy")}};
  }
  if (feature == "metadata_writeback") {
    const auto platform = handoffTextParam(params, "platform");
    const auto locale = handoffTextParam(params, "locale");
    if (!platform || !locale) throw AgentError::badInput("metadata_writeback needs platform and locale", "platform");
    const WriteBackTarget target = writeBackTarget(params, *platform, *locale);
    MetadataGenMarkerStore::clear(root, target.platform, target.locale, target.scope);
    return JSONValue::Object{{"cleared", JSONValue("metadata-gen")}};
  }
  if (!PromptCatalog::feature(feature)) throw unknownFeatureError(feature);
  return JSONValue::Object{{"cleared", JSONValue()}, {"note", JSONValue("this feature has no marker")}};
}

// MARK: start

HandoffService::Prompt HandoffService::checkedPrompt(const std::string& feature, const std::optional<AppSummary>& app,
                                                     const fs::path& root, const Params& params) const {
  if (!deps_.buildPrompt) throw AgentError::notConfigured(feature + " has no prompt builder", "skill");
  Prompt prompt = deps_.buildPrompt(feature, app, root, params);
  if (!prompt.skillAvailable)
    throw AgentError::notConfigured(prompt.skillCommand.value_or(feature) +
                                        " is missing from the bundled skills — reinstall " +
                                        std::string(Brand::displayName),
                                    "skill");
  return prompt;
}

HandoffService::Started HandoffService::start(const Request& request, const std::optional<AppSummary>& app,
                                              const fs::path& root, const AgentContext& caller) {
  const std::string& feature = request.feature;
  if (!PromptCatalog::feature(feature)) throw unknownFeatureError(feature);
  const bool portfolio = usesPortfolioSession(feature);

  Agent agent = Agent::claude;
  if (request.agent) {
    if (*request.agent != Agent::codex && isImageFeature(feature))
      throw AgentError::badInput(feature + " generates images, which only Codex can do — omit agent or pass codex",
                                 "agent");
    agent = *request.agent;
  } else {
    agent = defaultAgent(feature);
  }

  std::string appId;
  if (portfolio) {
    appId = std::string(AppID::portfolio);
  } else {
    if (!app) throw AgentError::badInput("appId is required for " + feature, "appId");
    appId = app->id;
  }

  const std::optional<std::string> marker = markerKind(feature, request.params);
  if (request.inject) {
    if (caller.isSession(agentName(agent), appId)) throw AgentError::selfReference(agentName(agent), appId);
    if (deps_.agentInstalled && !deps_.agentInstalled(agent))
      throw AgentError::toolMissing(agentName(agent),
                                    agent == Agent::codex ? ToolMissingCopy::codex() : ToolMissingCopy::claude());
    if (!request.evict && deps_.sessions) {
      const std::vector<std::string> open = deps_.sessions(agent);
      const bool hasOwn = std::find(open.begin(), open.end(), appId) != open.end();
      if (open.size() >= sessionCap && !hasOwn)
        throw AgentError::conflict(std::to_string(sessionCap) + " " + std::string(agentName(agent)) +
                                       " sessions are open; pass evict: true to evict the idlest",
                                   "session_cap");
    }
  }

  if (!deps_.lanes) return startHoldingLane(request, app, root, caller, agent, appId, portfolio, marker);
  return deps_.lanes->run(appId, ProjectLanes::Lane::handoff(marker.value_or(feature)),
                          std::chrono::duration_cast<std::chrono::milliseconds>(laneWait), [&] {
                            return startHoldingLane(request, app, root, caller, agent, appId, portfolio, marker);
                          });
}

HandoffService::Started HandoffService::startHoldingLane(const Request& request, const std::optional<AppSummary>& app,
                                                         const fs::path& root, const AgentContext& caller, Agent agent,
                                                         const std::string& appId, bool portfolio,
                                                         const std::optional<std::string>& marker) {
  const std::string& feature = request.feature;
  if (marker && !request.restart && isRecentlyPending(feature, root, request.params)) {
    JSONValue startedAt;
    try {
      startedAt = optionalText(status(feature, root, request.params).startedAt);
    } catch (const std::exception&) {
    }
    const auto entry = starts_->lookup(root, marker);
    throw AgentError::conflict("a " + feature + " handoff is already pending for " + appId, "handoff_pending",
                               JSONValue::Object{{"startedAt", startedAt},
                                                 {"startedBy", entry ? JSONValue(entry->startedBy) : JSONValue()}});
  }

  Prompt prompt = checkedPrompt(feature, app, root, request.params);
  const JSONValue staged = deps_.stageInputs ? deps_.stageInputs(feature, app, root, request.params) : JSONValue();

  Params effective = request.params;
  if (feature == "gpt_image2") {
    const JSONValue* references = staged["references"];
    if (references && references->arrayValue() && !references->arrayValue()->empty()) {
      JSONValue::Array images;
      for (const JSONValue& item : *references->arrayValue()) {
        const JSONValue* label = item["label"];
        const JSONValue* slot = item["slot"];
        const JSONValue* files = item["files"];
        images.push_back(JSONValue::Object{{"label", label ? *label : JSONValue("reference")},
                                           {"slot", slot ? *slot : JSONValue("")},
                                           {"paths", files ? *files : JSONValue(JSONValue::Array{})}});
      }
      effective["referenceImages"] = JSONValue(std::move(images));
    }
  }
  if (!portfolio || effective != request.params) prompt = checkedPrompt(feature, app, root, effective);

  InjectResult first;
  if (request.inject) {
    if (!deps_.inject) throw AgentError::notConfigured("agent sessions are not available", "agent");
    Inject message;
    message.kind = agent;
    message.appID = appId;
    message.displayName = portfolio ? std::string(portfolioDisplayName) : appId;
    message.cwd = root;
    if (portfolio && deps_.portfolioRoot)
      if (auto folder = deps_.portfolioRoot()) message.cwd = *folder;
    message.pkg = app ? app->androidApplicationId : std::nullopt;
    message.text = prompt.text;
    message.openPanel = request.openPanel;
    message.model = request.model;
    message.isPortfolio = portfolio;
    try {
      first = deps_.inject(message);
    } catch (...) {
      if (const auto kind = markerKinds().find(feature); kind != markerKinds().end()) {
        try {
          const fs::path folder = CSMarkerStore{root}.directory(kind->second);
          std::error_code ignored;
          fs::remove(folder / "input.json", ignored);
          fs::remove(folder / "input.txt", ignored);
        } catch (const std::exception&) {
        }
      }
      throw;
    }
    message.displayName = appId;
    for (const std::string& followUp : prompt.followUps) {
      if (deps_.pause) deps_.pause(followUpGap);
      else std::this_thread::sleep_for(followUpGap);
      message.text = followUp;
      deps_.inject(message);
    }
  }

  starts_->record(root, marker, caller.origin, agent, deps_.now());
  return Started{feature, agent, appId, std::move(prompt), request.inject, marker, staged, std::move(first.evicted)};
}

}  // namespace tw
