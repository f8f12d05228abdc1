#include "Tidewell/Bindings/HandoffTools.hpp"

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "TWCore/AppID.hpp"
#include "TWCore/BlockingIO.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"
#include "agent-protocol/NearMiss.hpp"
#include "agent-protocol/catalogue/PromptCatalog.hpp"
#include "TWDomain/ProjectLanes.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;
using Agent = HandoffService::Agent;

namespace {

constexpr std::int64_t kWaitDefaultSeconds = 20;
constexpr std::int64_t kWaitLongestSeconds = 25;
constexpr std::chrono::milliseconds kPollShortest{50};
constexpr std::chrono::milliseconds kPollLongest{2000};

constexpr std::string_view kNotRunningHint =
    "the embedded session is not running, so this handoff will not finish — restart it with "
    "handoff_start(restart: true)";
constexpr std::string_view kWaitingHint =
    "the session is waiting on a permission prompt or question — read it with agent_session_read and answer with "
    "agent_session_respond (or in the panel)";

struct HandoffTarget {
  std::optional<AppSummary> app;
  fs::path root;
};

HandoffTarget handoffTargetOf(const HandoffToolDeps& deps, const ToolArguments& args) {
  if (const auto appId = args.string("appId"); appId && !appId->empty()) {
    ResolvedApp resolved = deps.resolver.resolve(*appId);
    return {std::move(resolved.summary), resolved.root};
  }
  if (args.boolValue("portfolio", false)) {
    const TWConfig config = deps.configStore->ensureLoaded();
    if (config.portfolioRoots.empty())
      throw AgentError::notConfigured("no portfolio root configured", "portfolio_root");
    return {std::nullopt, fs::path(TWConfig::canonicalPath(config.portfolioRoots.front().path))};
  }
  throw AgentError::badInput("appId (or portfolio: true) is required", "appId");
}

// "params" when it is an object, with the top-level platform, locale and scope added where the
// object does not hold them.
HandoffService::Params handoffParamsOf(const ToolArguments& args) {
  HandoffService::Params params = args.object("params").value_or(HandoffService::Params{});
  for (const char* key : {"platform", "locale", "scope"})
    if (!params.contains(key))
      if (auto value = args.value(key)) params[key] = std::move(*value);
  return params;
}

// A marker store refuses names that would not make a marker path; the agent passed them.
template <class Body>
auto mappingMarkerErrors(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const MetadataGenMarkerError& error) {
    const char* field = error.which == MetadataGenMarkerError::Case::invalidPlatform ? "params.platform"
                        : error.which == MetadataGenMarkerError::Case::invalidLocale ? "params.locale"
                                                                                     : "params.scope";
    throw AgentError::badInput(error.what(), field);
  }
}

std::optional<Agent> agentArgument(const ToolArguments& args) {
  const auto text = args.string("agent");
  return text ? HandoffService::agentFromString(*text) : std::nullopt;
}

Agent handoffAgentOf(const HandoffToolDeps& deps, const std::string& feature, const HandoffService::Params& params,
                     const fs::path& root) {
  if (const auto start = deps.handoffs->recentStart(feature, params, root)) return start->agent;
  return deps.handoffs->defaultAgent(feature);
}

std::string sessionKeyOf(const ToolArguments& args) {
  const auto appId = args.string("appId");
  return appId && !appId->empty() ? *appId : std::string(AppID::portfolio);
}

// Adds what the session is doing; returns whether it is running, and whether it waits on a person.
struct SessionSeen {
  bool running = false;
  bool waitingOnPerson = false;
};

SessionSeen addSessionReport(const HandoffToolDeps& deps, JSONValue& status, Agent agent, const std::string& appId) {
  const auto report = deps.session ? deps.session(agent, appId) : std::nullopt;
  JSONValue::Object session{{"agent", JSONValue(HandoffService::agentName(agent))}};
  SessionSeen seen;
  if (report) {
    session["running"] = JSONValue(report->running);
    session["idleSeconds"] = report->idleSeconds ? JSONValue(*report->idleSeconds) : JSONValue();
    session["phase"] = report->phase ? JSONValue(*report->phase) : JSONValue();
    session["pendingRequests"] = JSONValue(report->pendingRequests);
    seen = {report->running, report->running && report->pendingRequests > 0};
  }
  JSONValue::Object& object = *status.mutableObject();
  object["session"] = JSONValue(std::move(session));
  if (!seen.running) object["hint"] = JSONValue(kNotRunningHint);
  else if (seen.waitingOnPerson) object["hint"] = JSONValue(kWaitingHint);
  return seen;
}

JSONValue statusObjectOf(const HandoffToolDeps& deps, const std::string& feature, const fs::path& root,
                         const HandoffService::Params& params) {
  JSONValue status = mappingMarkerErrors([&] {
    return BlockingIO::run([&] { return deps.handoffs->status(feature, root, params).json(); });
  });
  if (!status.objectValue()) status = JSONValue::object();
  return status;
}

bool isPending(const JSONValue& status) {
  const JSONValue* word = status["status"];
  return word && word->stringPointer() && *word->stringPointer() == "pending";
}

// The wait counts time the machine sleeps, as the agent's own clock does.
std::chrono::nanoseconds bootClockNow() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void pauseOrCancel(std::chrono::nanoseconds span, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, span, [] { return false; });
  if (stop.stop_requested()) throw ToolCallCancelled();
}

JSONValue featureListJSON(const PromptBuilder& builder) {
  JSONValue::Array features;
  for (const PromptCatalog::Feature& feature : PromptCatalog::features()) {
    const auto skill = builder.skillFor(feature.name);
    JSONValue::Object params;
    if (const auto hints = HandoffService::paramHints().find(feature.name); hints != HandoffService::paramHints().end())
      for (const auto& [name, hint] : hints->second) params[name] = JSONValue(hint);
    features.push_back(JSONValue::Object{{"name", JSONValue(feature.name)},
                                         {"description", JSONValue(feature.description)},
                                         {"scope", JSONValue(feature.scope)},
                                         {"skillAvailable", skill ? JSONValue(skill->available) : JSONValue()},
                                         {"skillCommand", skill ? JSONValue(skill->command) : JSONValue()},
                                         {"params", JSONValue(std::move(params))}});
  }
  return JSONValue::Object{{"features", JSONValue(std::move(features))}};
}

// The prompt of a catalogue feature, built as handoff_start would build it, with nothing staged.
HandoffService::Prompt featurePrompt(const HandoffToolDeps& deps, const std::string& feature,
                                     const HandoffService::Params& params, const std::optional<std::string>& appId) {
  if (!PromptCatalog::feature(feature)) {
    std::vector<std::string> names;
    for (const auto& entry : PromptCatalog::features()) names.push_back(entry.name);
    throw NearMiss::notFound("feature", feature, names);
  }
  std::optional<AppSummary> app;
  fs::path root = "/";
  if (appId && !appId->empty()) {
    ResolvedApp resolved = deps.resolver.resolve(*appId);
    app = std::move(resolved.summary);
    root = resolved.root;
  }
  const auto& build = deps.handoffs->deps().buildPrompt;
  if (!build) throw AgentError::notConfigured(feature + " has no prompt builder", "skill");
  return BlockingIO::run([&] { return build(feature, app, root, params); });
}

// `params` when it is an object, with top-level locale and platform added where it has none.
HandoffService::Params promptParamsOf(const JSONValue& arguments) {
  const JSONValue* given = arguments["params"];
  HandoffService::Params params = given && given->objectValue() ? *given->objectValue() : HandoffService::Params{};
  for (const char* key : {"locale", "platform"})
    if (!params.contains(key))
      if (const JSONValue* value = arguments[key]) params[key] = *value;
  return params;
}

std::optional<std::string> trimmedArgument(const JSONValue& arguments, std::string_view key) {
  const JSONValue* value = arguments[key];
  if (!value || !value->stringPointer()) return std::nullopt;
  return trimmingWhitespaceAndNewlines(*value->stringPointer());
}

}  // namespace

Handler promptGetHandler(HandoffToolDeps deps) {
  return [deps](const ToolCall& call) -> JSONValue {
    const JSONValue& arguments = call.args.raw;
    const std::string feature = trimmedArgument(arguments, "feature").value_or("");
    if (feature.empty())
      return BlockingIO::run([&] { return featureListJSON(deps.handoffs->deps().promptBuilder); });
    const HandoffService::Prompt prompt =
        featurePrompt(deps, feature, promptParamsOf(arguments), trimmedArgument(arguments, "appId"));
    return JSONValue::Object{{"feature", JSONValue(feature)},
                             {"prompt", JSONValue(prompt.text)},
                             {"skillAvailable", JSONValue(prompt.skillAvailable)},
                             {"skillCommand", prompt.skillCommand ? JSONValue(*prompt.skillCommand) : JSONValue()}};
  };
}

std::string featurePromptText(const HandoffToolDeps& deps, const std::string& feature, const JSONValue& arguments) {
  HandoffService::Params params;
  for (const char* key : {"locale", "platform"})
    if (const auto value = trimmedArgument(arguments, key); value && !value->empty()) params[key] = JSONValue(*value);
  return featurePrompt(deps, feature, params, trimmedArgument(arguments, "appId")).text;
}

const std::set<std::string>& handoffToolNames() {
  static const std::set<std::string> names{"handoff_start", "handoff_clear", "handoff_status", "handoff_wait",
                                          "prompt_get"};
  return names;
}

Handler handoffStartHandler(HandoffToolDeps deps) {
  return [deps](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string feature = args.requireString("feature");
    const HandoffTarget target = handoffTargetOf(deps, args);
    HandoffService::Request request;
    request.appId = target.app ? std::optional(target.app->id) : std::nullopt;
    request.portfolio = args.boolValue("portfolio", false);
    request.feature = feature;
    request.params = args.object("params").value_or(HandoffService::Params{});
    request.inject = args.boolValue("inject", true);
    request.agent = agentArgument(args);
    if (const auto model = args.value("model"); model && model->stringPointer()) request.model = args.string("model");
    request.openPanel = args.boolValue("openPanel", true);
    request.restart = args.boolValue("restart", false);
    request.evict = args.boolValue("evict", true);

    if (request.inject) {
      const Agent agent = request.agent.value_or(deps.handoffs->defaultAgent(feature));
      if (agent == Agent::codex && !(deps.allowDestructive && deps.allowDestructive()))
        throw AgentError(AgentError::Code::denied,
                         "injecting into a Codex --yolo session can run arbitrary commands; it needs \"allow "
                         "destructive\" (Settings → Agent access)",
                         {{"reason", JSONValue("destructive_disabled")}});
      const std::string sessionApp = HandoffService::usesPortfolioSession(feature)
                                         ? std::string(AppID::portfolio)
                                         : (target.app ? target.app->id : std::string());
      if (!args.boolValue("confirm", false) && deps.hasUnsubmittedInput && deps.hasUnsubmittedInput(agent, sessionApp)) {
        const std::string kind(HandoffService::agentName(agent));
        throw AgentError::confirmRequired(
            "handoff_start",
            JSONValue::Object{{"reason", JSONValue("someone has typed into the open " + kind + " panel for " +
                                                   sessionApp +
                                                   " without submitting — injecting appends to their text and "
                                                   "submits both")},
                              {"kind", JSONValue(kind)},
                              {"appId", JSONValue(sessionApp)}});
      }
    }
    return mappingMarkerErrors([&] {
      return deps.handoffs->start(request, target.app, target.root, call.context).json();
    });
  };
}

Handler handoffClearHandler(HandoffToolDeps deps) {
  return [deps](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string feature = args.requireString("feature");
    const HandoffTarget target = handoffTargetOf(deps, args);
    const HandoffService::Params params = handoffParamsOf(args);
    const std::string owner = target.app ? target.app->id : std::string(AppID::portfolio);
    const std::string laneName = HandoffService::markerKind(feature, params).value_or(feature);
    return deps.lanes->run(owner, ProjectLanes::Lane::handoff(laneName),
                           std::chrono::duration_cast<std::chrono::milliseconds>(HandoffService::laneWait), [&] {
                             return mappingMarkerErrors(
                                 [&] { return deps.handoffs->clear(feature, target.root, params); });
                           },
                           call.cancellation);
  };
}

Handler handoffStatusHandler(HandoffToolDeps deps) {
  return [deps](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string feature = args.requireString("feature");
    const HandoffTarget target = handoffTargetOf(deps, args);
    const HandoffService::Params params = handoffParamsOf(args);
    JSONValue status = statusObjectOf(deps, feature, target.root, params);
    if (isPending(status))
      addSessionReport(deps, status, handoffAgentOf(deps, feature, params, target.root), sessionKeyOf(args));
    return status;
  };
}

Handler handoffWaitHandler(HandoffToolDeps deps) {
  return [deps](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string feature = args.requireString("feature");
    const auto appId = args.string("appId");
    const HandoffTarget target = handoffTargetOf(deps, args);
    const HandoffService::Params params = handoffParamsOf(args);
    const Agent agent = handoffAgentOf(deps, feature, params, target.root);
    if (appId && !appId->empty() && call.context.isSession(HandoffService::agentName(agent), *appId))
      throw AgentError::selfReference(HandoffService::agentName(agent), *appId);

    std::int64_t seconds = args.intValue("timeoutSec").value_or(kWaitDefaultSeconds);
    seconds = std::clamp<std::int64_t>(seconds, 0, kWaitLongestSeconds);
    const std::chrono::nanoseconds deadline = bootClockNow() + std::chrono::seconds(seconds);
    const std::string sessionKey = sessionKeyOf(args);
    bool sawNotRunning = false;
    while (true) {
      JSONValue status = statusObjectOf(deps, feature, target.root, params);
      if (!isPending(status)) return status;
      if (bootClockNow() >= deadline) {
        addSessionReport(deps, status, agent, sessionKey);
        return status;
      }
      JSONValue probe = status;
      const SessionSeen seen = addSessionReport(deps, probe, agent, sessionKey);
      if (seen.waitingOnPerson) return probe;
      if (!seen.running) {
        if (sawNotRunning) return probe;
        sawNotRunning = true;
      } else {
        sawNotRunning = false;
      }
      if (call.progress) call.progress("waiting for " + feature);
      const auto left = deadline - bootClockNow();
      pauseOrCancel(std::clamp<std::chrono::nanoseconds>(left, kPollShortest, kPollLongest), call.cancellation);
    }
  };
}

}  // namespace tw::AgentBindings
