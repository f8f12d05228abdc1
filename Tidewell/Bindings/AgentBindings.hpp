#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Gateway/GatewayCatalog.hpp"
#include "TWDomain/Gateway/ToolRegistry.hpp"
#include "TWDomain/TWPrefs.hpp"
#include "Tidewell/Container/AgentGatewayHost.hpp"
#include "Tidewell/Container/StoreTargetsStore.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/MCP.hpp"

namespace tw {

class AppServices;
class ConfigStore;
class PortfolioScanner;
class ToolActivityLog;
class UserDefaults;
struct QuotaSnapshot;

// What a running gateway reports about itself for the status tool.
using GatewayStatsView = AgentGatewayStats;

struct LandingPageStatus;

// The binding of every agent tool, prompt and resource to the services of the container.
namespace AgentBindings {

using Handler = ToolRegistry::Handler;

// What the host of the gateway owns besides the container and hands to the bindings.
struct Surface {
  // The gateway's record of connections and calls; none leaves "agent_activity_get" unwired.
  std::shared_ptr<ToolActivityLog> activity;
  // The long-poll of the application-wide event log: (after, kinds, timeout seconds, launch) to
  // the window's JSON form. None leaves "events_wait" unwired.
  std::function<JSONValue(std::int64_t after, const std::optional<std::set<std::string>>& kinds,
                          std::int64_t timeoutSeconds, const std::optional<std::string>& launch, std::stop_token stop)>
      eventsWait;
  // The running gateway's statistics; none when the gateway offers none.
  std::function<std::optional<GatewayStatsView>()> gatewayStats;
};

// ---- Registration ----

// The gateway's catalogue: every tool descriptor, the catalogue hash, the server instructions
// and the MCP resources. Built once.
std::shared_ptr<const GatewayCatalog> applicationCatalog();

// Fills the registry: the core tools, the families in their fixed order, the refusing handler
// for every catalogue tool still without one, then the app-id wrapper around all of them.
ToolRegistry registerAll(AppServices& services, const Surface& surface = {});

// The fourteen core tool names, in registration order.
const std::vector<std::string>& coreToolNames();
// The seventeen system tool names.
const std::set<std::string>& systemToolNames();
// The core names and the name set of every family that registers handlers.
const std::set<std::string>& implementedToolNames();
// The catalogue tools outside implementedToolNames().
const std::set<std::string>& unimplementedToolNames();

// The handler of every catalogue tool without one: precondition_failed "not_implemented".
JSONValue notWiredHandler(const ToolCall& call);
// The error that handler throws, also used by handlers whose service is not built yet.
AgentError notWiredError(std::string_view toolName);

void registerCore(ToolRegistry& registry, AppServices& services, const Surface& surface);
// The read tools built so far, right after the core tools: store_state_get and store_pull_info.
void registerReadTools(ToolRegistry& registry, AppServices& services);
const std::set<std::string>& readToolNames();
void registerSystem(ToolRegistry& registry, AppServices& services);
// metadata_get, metadata_set, metadata_push and store_state_refresh.
void registerListingTools(ToolRegistry& registry, AppServices& services);
const std::set<std::string>& listingToolNames();
// The questionnaire, review and competitor tools built so far.
void registerQuestionnaireAndReviewTools(ToolRegistry& registry, AppServices& services);
const std::set<std::string>& questionnaireAndReviewToolNames();

// analytics_get and play_insights_provision.
void registerAnalyticsTools(ToolRegistry& registry, AppServices& services);
const std::set<std::string>& analyticsToolNames();

// Firebase set-up: firebase_get, firebase_project_create, firebase_project_add, firebase_provision
// and firebase_reactivate_flutterfire.
void registerFirebaseTools(ToolRegistry& registry, AppServices& services);
const std::set<std::string>& firebaseToolNames();

// ---- App resolution ----

struct ResolvedApp {
  AppSummary summary;
  std::filesystem::path root;  // the project folder
  bool operator==(const ResolvedApp&) const = default;
};

// The apps a text names: the one app, several that all answer to it, or the near misses.
struct AppLookupOutcome {
  enum class Kind { found, ambiguous, missing };
  Kind kind = Kind::missing;
  std::vector<AppSummary> apps;  // found: one; ambiguous: two or more; missing: at most five
  bool operator==(const AppLookupOutcome&) const = default;
};

// Lower-cased slug, pubspec name, Android application id and iOS bundle id; empty ones left out.
std::vector<std::string> appLookupKeys(const AppSummary& app);
AppLookupOutcome lookupApp(std::string_view query, const std::vector<AppSummary>& apps);

// Resolves an app reference against the scanner's kept scan (scanning once when there is none).
// Throws the not_found AgentError with candidates, or the configuration store's error.
ResolvedApp resolveApp(const std::string& appId, PortfolioScanner& scanner, ConfigStore& configStore);

// "platform" as android or ios; none when absent or blank unless required.
std::optional<Platform> platformArgument(const ToolArguments& args, bool required);

// ---- Portfolio records ----

JSONValue appSummaryJSON(const AppSummary& summary, const JSONValue& arguments, StoreTargets targets);
JSONValue setupFlagsJSON(const PlatformHealth& health);
JSONValue playReleaseJSON(const PlayReleaseSummary& summary);
JSONValue releaseCountsJSON(const std::vector<AppSummary>& apps);
JSONValue landingPageJSON(const LandingPageStatus& status);
// The same counts over apps held elsewhere (a page's filtered view of the scan), copying none.
JSONValue releaseCountsOfListed(const std::vector<const AppSummary*>& apps);
bool matchesPlatformFilter(const AppSummary& app, const std::map<std::string, StoreTargets>& targets,
                           std::string_view filter);

// ---- Configuration views ----

JSONValue settingsJSON(const TWConfig& config);
JSONValue prefsJSON(const TWPrefs& prefs);
// Whether each credential is configured and present; never a path.
JSONValue pathsJSON(const TWConfig& config);
JSONValue quotaJSON(const QuotaSnapshot& snapshot);
// The stored preferences as prefs_set answers them (camelCase keys, absent values left out).
JSONValue prefsRecordJSON(const TWPrefs& prefs);

// ---- Job tools ----

// The parsed record file of a finished job, or nothing; ids other than 12 lower-case hex digits
// never reach the disk.
std::optional<JSONValue> archivedJobRecord(const std::filesystem::path& jobsFolder, const std::string& jobId);
bool isWellFormedJobId(std::string_view jobId);

// ---- Prompts and resources ----

// "ko" or "en": the language of the agent-facing guide texts.
std::string promptLanguage();
// The first preferred localization of this process ("" when there is none).
std::string preferredLocalization();

struct PromptResult {
  std::optional<std::string> description;
  std::string text;
  bool operator==(const PromptResult&) const = default;
};

std::vector<MCP::PromptDescriptor> listPrompts();
// Reads the shipped skill's SKILL.md; throws the not_found AgentError for an unknown skill.
std::string readShippedSkill(const std::string& name);
// The text after a SKILL.md's front matter, line breaks trimmed at both ends.
std::string skillBody(std::string_view skillText);
std::string getStartedPromptText(const std::optional<std::string>& goal, const std::string& language);
std::string extrasPromptText(const std::optional<std::string>& feature, const std::string& language);
std::string makeAnAppPromptText(const std::optional<std::string>& idea, const std::string& language);
std::string checkOnAppsPromptText(const std::optional<std::string>& appId, const std::string& language);

using PromptGetter = std::function<PromptResult(const std::string& name, const JSONValue& arguments)>;
// The prompts/get handler over the container's portfolio and hand-off service.
PromptGetter makePromptGetter(AppServices& services);

struct ResourceContent {
  std::string mimeType;
  std::string text;
  bool operator==(const ResourceContent&) const = default;
};
using ResourceReader = std::function<ResourceContent(const std::string& uri)>;
// The resources/read handler; made once when the gateway starts.
ResourceReader registerPromptsAndResources(AppServices& services);

// One shipped skill of the skills index.
struct SkillIndexEntry {
  std::string name;
  std::string description;
  bool operator==(const SkillIndexEntry&) const = default;
};
std::vector<SkillIndexEntry> shippedSkills();
JSONValue skillsIndexJSON(const std::vector<SkillIndexEntry>& entries);

}  // namespace AgentBindings

// The engine of embedded agent sessions: true only for the exact text "terminal" under
// "agentSessions.engine" in the user defaults. Read on every call.
bool agentSessionsEngineIsTerminal(const UserDefaults& defaults);
bool agentSessionsEngineIsTerminal();

}  // namespace tw
