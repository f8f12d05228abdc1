#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "agent-protocol/CLIGrammar.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"
#include "tests/agent-protocol/catalogue/CatalogueTestText.hpp"

// The asset, questionnaire, release/signing, privacy/review/Firebase and hand-off/session groups.
namespace tw {
namespace {

using catalogue_test::core;
using catalogue_test::full;
using catalogue_test::joined;
using catalogue_test::Names;
using catalogue_test::traitText;

const ToolDescriptor& tool(std::string_view name) {
  const ToolDescriptor* found = CommandCatalog::descriptor(name);
  if (found == nullptr) throw std::runtime_error("no tool " + std::string(name));
  return *found;
}

const SchemaProperty& property(std::string_view toolName, std::string_view name) {
  const SchemaProperty* found = tool(toolName).inputSchema.property(name);
  if (found == nullptr) throw std::runtime_error("no property " + std::string(name) + " in " + std::string(toolName));
  return *found;
}

struct Row {
  const char* name;
  const char* traits;  // letters() plus " L" for longPoll
  ToolProfile profile;
  Names positionals;
  const char* mutation;  // "" for none
  const char* job;       // "kind: phase phase" or ""
  bool beforeReady;
  const char* secrets;
  const char* parameters;
};

constexpr ToolProfile helper = ToolProfile::coreHelper;

struct Group {
  const char* label;
  std::function<std::vector<ToolDescriptor>()> build;
  std::vector<Row> rows;
};

const std::vector<Group>& groups() {
  static const std::vector<Group> table{
      {"assets",
       assetTools,
       {
           {"assets_get", "R", core, {"appId"}, "", "", false, "", "appId platform locale include"},
           {"assets_upload", "W", core, {"appId", "slot"}, "assets", "", false, "",
            "appId platform slot files locale index"},
           {"assets_reorder", "W", full, {"appId", "slot"}, "assets", "", false, "",
            "appId platform slot locale fromIndex toIndex"},
           {"assets_delete", "D", full, {"appId", "slot"}, "assets", "", false, "",
            "appId platform slot filename published locale confirm"},
           {"assets_publish", "W", core, {"appId", "locale"}, "assets", "", false, "",
            "appId platform locale slots fileSlot fileName"},
           {"assets_pull_to_source", "D", full, {"appId", "locale"}, "assets", "", false, "",
            "appId platform locale slots fileSlot fileName confirm"},
           {"assets_mirror", "D", full, {"appId"}, "assets", "", false, "",
            "appId toPlatform fromSlot fromFilename dryRun confirm"},
           {"assets_render", "W J", core, {"appId"}, "assets", "assets_render: queued rendering promoting launcher done",
            false, "", "appId configPath config only persist dryRun"},
           {"assets_launcher_icons_install", "W I", full, {"appId"}, "tree", "", false, "", "appId platform"},
           {"assets_order_verify", "R O", full, {"appId"}, "", "", false, "", "appId"},
           {"assets_order_repair", "D O", full, {"appId"}, "assets", "", false, "", "appId confirm"},
       }},
      {"questionnaires",
       questionnaireTools,
       {
           {"questionnaires_get", "R", core, {"appId"}, "", "", false, "", "appId platform include section"},
           {"questionnaires_set", "W", core, {"appId", "dottedKey"}, "answers", "", false, "",
            "appId platform dottedKey value valueJson merge"},
           {"questionnaires_init", "D", full, {"appId"}, "answers", "", false, "",
            "appId platform archetype force confirm"},
           {"questionnaires_mark_submission", "W I", full, {"appId", "section"}, "answers", "", false, "",
            "appId platform section status"},
           {"questionnaires_import_asc", "D O", full, {"appId"}, "answers", "", false, "", "appId overwrite confirm"},
           {"questionnaires_data_safety_submit", "D O", full, {"appId"}, "answers", "", false, "",
            "appId dryRun confirm expectedAnswersHash"},
           {"questionnaires_age_rating_submit", "D O", full, {"appId"}, "answers", "", false, "",
            "appId declaration confirm"},
           {"questionnaires_export_compliance_apply", "D", full, {"appId"}, "tree", "", false, "", "appId confirm"},
       }},
      {"release",
       releaseStoreStateDeployTools,
       {
           {"release_status", "R O", core, {"appId"}, "", "", false, "",
            "appId platform version buildNumber refresh"},
           {"release_submit", "D O J", core, {"appId"}, "release", "release_submit: processing submitting done", false,
            "", "appId platform version buildNumber uploadIfMissing waitForProcessingSeconds confirm"},
           {"store_state_get", "R", core, {"appId"}, "", "", false, "", "appId platform include"},
           {"store_state_refresh", "W O", core, {"appId"}, "", "", false, "", "appId platform force"},
           {"store_reconcile_asc", "D O J", full, {"appId"}, "metadata",
            "asc_reconcile: sync pull questionnaires order rescan done", false, "",
            "appId repairOrder overwriteQuestionnaires confirm"},
           {"deploy_get", "R", core, {"appId"}, "", "", false, "", "appId platform include"},
           {"deploy_preflight", "R", core, {"appId"}, "", "", false, "", "appId platform force"},
           {"deploy_plan", "R", core, {"appId"}, "", "", false, "",
            "appId platform lane bumpVersion customVersion iosVersionChoice rolloutPct waitForProcessingSeconds "
            "skipPreflight uploadCategories selection"},
           {"deploy_start", "D O J", core, {"appId"}, "deploy", "deploy: starting staging spawned retrying finishing done",
            false, "",
            "appId platform lane bumpVersion customVersion iosVersionChoice rolloutPct waitForProcessingSeconds "
            "skipPreflight uploadCategories selection confirm"},
           {"deploy_upload_dsyms", "D O J", full, {"appId"}, "deploy", "dsym_upload: uploading done", false, "",
            "appId confirm"},
           {"ship_ios_run", "D O J H", full, {"appId"}, "tree",
            "ship_ios: skip blocked needs_user paused running done", false, "",
            "appId stages lane deployArmed confirm"},
       }},
      {"signing",
       signingCredentialTools,
       {
           {"signing_android_setup", "D", full, {"appId"}, "tree", "", false, "storePassword keyPassword",
            "appId keystoreDir keystoreFilename alias dname storePassword storePasswordFile keyPassword "
            "keyPasswordFile validityDays allowOverwrite confirm"},
           {"signing_android_key_properties", "D", full, {"appId"}, "tree", "", false, "storePassword keyPassword",
            "appId keystorePath alias storePassword storePasswordFile keyPassword keyPasswordFile force confirm"},
           {"signing_scaffold_fastlane", "D", full, {"appId"}, "tree", "", false, "", "appId platform force confirm"},
           {"signing_ios_config", "D", full, {"appId"}, "tree", "", false, "",
            "appId bundleId appleId teamId itcTeamId allowOverwrite confirm"},
           {"signing_ios_register_bundle", "W I O", full, {"appId"}, "", "", false, "", "appId bundleIdName"},
           {"signing_asc_key_write", "W", full, {}, "", "", false, "p8Pem",
            "keyId issuerId p8Pem p8PemFile p8Path destDir allowOverwrite"},
           {"signing_shared_key_get", "R I", full, {}, "", "", false, "", ""},
           {"credentials_play_key_use", "D", full, {}, "config", "", false, "",
            "path fromDownloads serviceAccount confirm"},
           {"credentials_set", "D", full, {"kind", "path"}, "config", "", false, "", "kind path confirm"},
           {"credentials_clear", "D", full, {"kind"}, "config", "", false, "", "kind confirm"},
           {"signing_wire_android", "D", full, {"appId"}, "tree", "", false, "storePassword keyPassword",
            "appId useSharedKey keystorePath alias storePassword storePasswordFile keyPassword keyPasswordFile "
            "forceKeyProps confirm"},
           {"signing_wire_ios", "D O", full, {"appId"}, "tree", "", false, "",
            "appId teamId itcTeamId bundleId appleId ascKeyPath registerBundleId forceOverwrite confirm"},
       }},
      {"privacy",
       privacyReviewCompetitorTools,
       {
           {"privacy_generate", "W", full, {"appId"}, "privacy", "", false, "",
            "appId locale developerName contactEmail effectiveDate introParagraph"},
           {"privacy_publish", "D O", full, {"appId"}, "privacy", "", false, "",
            "appId markdown fromGenerated dryRun confirm"},
           {"reviews_inbox_fetch", "W O", full, {"appId"}, "reviews", "", false, "", "appId platform"},
           {"reviews_inbox_get", "R", core, {"appId"}, "", "", false, "", "appId include limit"},
           {"reviews_inbox_submit", "D O", full, {"appId"}, "reviews", "", false, "", "appId platform items confirm"},
           {"reviews_reply_push", "D O", full, {"appId", "reviewId"}, "reviews", "", false, "",
            "appId platform reviewId replyText confirm"},
           {"reviews_batch_fetch", "W O", full, {}, "reviews", "", false, "", "appIds platform"},
           {"competitors_get", "R O", full, {"appId"}, "", "", false, "", "appId days refresh"},
           {"competitors_suggest", "R O", full, {"appId"}, "", "", false, "", "appId term"},
           {"competitors_set", "W", full, {"appId"}, "competitors", "", false, "",
            "appId competitors country lang category"},
       }},
      {"firebase",
       firebaseAnalyticsTools,
       {
           {"firebase_get", "R O", full, {"view", "appId"}, "", "", false, "", "view appId"},
           {"firebase_project_create", "D O J", full, {"projectId"}, "firebase",
            "firebase_create: creating enabling analytics done", false, "",
            "projectId displayName locationId addAnalytics analyticsAccountId confirm"},
           {"firebase_project_add", "D O J", full, {"projectId"}, "firebase", "firebase_add: adding done", false, "",
            "projectId locationId confirm"},
           {"firebase_provision", "D J", full, {"appId"}, "tree", "firebase_provision: configuring wiring done", false,
            "", "appId firebaseProjectId platforms wirePubspec wireMainDart confirm"},
           {"firebase_reactivate_flutterfire", "W J", full, {}, "", "flutterfire_reactivate: activating done", false,
            "", ""},
           {"analytics_get", "R O", core, {"kind", "appId"}, "", "", false, "", "kind appId days metric view force"},
           {"play_insights_provision", "W O", full, {"bucketUri"}, "", "", false, "", "bucketUri"},
       }},
      {"handoff",
       handOffAgentSessionMetaTools,
       {
           {"handoff_start", "W H", core, {"appId", "feature"}, "handoff", "", false, "",
            "appId portfolio feature params inject agent model openPanel restart evict confirm"},
           {"handoff_status", "R", core, {"appId", "feature"}, "", "", false, "",
            "appId portfolio feature platform locale scope"},
           {"handoff_wait", "R L", core, {"appId", "feature"}, "", "", false, "",
            "appId portfolio feature timeoutSec platform locale scope"},
           {"handoff_clear", "W I", full, {"appId", "feature"}, "handoff", "", false, "",
            "appId portfolio feature platform locale scope params"},
           {"prompt_get", "R", core, {"feature", "appId"}, "", "", false, "", "feature appId locale platform params"},
           {"agent_session_list", "R", full, {"kind"}, "", "", false, "", "kind"},
           {"agent_session_inject", "W H", full, {"kind", "appId"}, "", "", false, "",
            "kind appId portfolio text trailingNewline imagePaths settleMs openPanel confirm"},
           {"agent_session_control", "D", full, {"kind", "appId"}, "", "", false, "",
            "kind appId portfolio action model clearModel confirm"},
           {"agent_session_read", "R", full, {"kind", "appId"}, "", "", false, "", "kind appId tailBytes extractFence"},
           {"agent_session_respond", "W", full, {"kind", "appId"}, "", "", false, "",
            "kind appId portfolio requestId decision answers message"},
           {"agent_activity_get", "R", full, {}, "", "", true, "", "include limit tool origin outcome includeClosed"},
           {"doctor", "R O", core, {"action"}, "", "", true, "", "action"},
           {"describe", "R", helper, {"tool"}, "", "", true, "", "tool query"},
           {"call", "D", helper, {"tool"}, "", "", false, "", "tool args"},
       }},
  };
  return table;
}

TEST(StoreAndAgentToolGroups, EachGroupMatchesItsTable) {
  for (const auto& group : groups()) {
    SCOPED_TRACE(group.label);
    const auto tools = group.build();
    ASSERT_EQ(tools.size(), group.rows.size());
    for (std::size_t i = 0; i < tools.size(); ++i) {
      const Row& row = group.rows[i];
      const ToolDescriptor& tool = tools[i];
      SCOPED_TRACE(row.name);
      EXPECT_EQ(tool.name, row.name);
      EXPECT_EQ(traitText(tool.traits), row.traits);
      EXPECT_EQ(tool.profile, row.profile);
      EXPECT_EQ(tool.cli.positionals, row.positionals);
      EXPECT_EQ(tool.traits.mutation.value_or(""), row.mutation);
      const std::string job = tool.traits.jobKind ? *tool.traits.jobKind + ": " + joined(tool.traits.phases) : "";
      EXPECT_EQ(job, row.job);
      EXPECT_EQ(tool.traits.returnsJob, !job.empty());
      EXPECT_EQ(tool.traits.allowedBeforeReady, row.beforeReady);
      EXPECT_EQ(joined(tool.traits.secretParams), row.secrets);
      Names parameters;
      for (const auto& p : tool.inputSchema.properties) parameters.push_back(p.name);
      EXPECT_EQ(joined(parameters), row.parameters);
      // The builder's descriptor is the one the catalogue serves.
      const ToolDescriptor* served = CommandCatalog::descriptor(row.name);
      ASSERT_NE(served, nullptr);
      EXPECT_EQ(*served, tool);
    }
  }
}

TEST(StoreAndAgentToolGroups, CatalogueOrderPutsSigningBeforeShipToIOSAndEndsWithCall) {
  Names expected;
  for (const auto& group : groups()) {
    for (const auto& row : group.rows) expected.push_back(row.name);
  }
  // ship_ios_run closes the eighth group, after the twelve signing and credential tools.
  auto ship = std::find(expected.begin(), expected.end(), "ship_ios_run");
  auto signingEnd = std::find(expected.begin(), expected.end(), "signing_wire_ios") + 1;
  std::rotate(ship, ship + 1, signingEnd);

  const auto& all = CommandCatalog::all();
  auto first = std::find_if(all.begin(), all.end(), [](const auto& t) { return t.name == "assets_get"; });
  ASSERT_NE(first, all.end());
  ASSERT_EQ(all.end() - first, static_cast<std::ptrdiff_t>(expected.size()));
  Names actual;
  for (auto it = first; it != all.end(); ++it) actual.push_back(it->name);
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(actual[19 + 22], "ship_ios_run");  // after 11 assets and 8 questionnaires, position 23
}

TEST(StoreAndAgentToolGroups, CommandWordsOfTheLongerNames) {
  struct Case {
    const char* tool;
    const char* command;
  };
  const std::vector<Case> cases{
      {"assets_pull_to_source", "tw assets pull-to-source"},
      {"assets_launcher_icons_install", "tw assets launcher-icons-install"},
      {"questionnaires_export_compliance_apply", "tw questionnaires export-compliance-apply"},
      {"store_state_get", "tw store state-get"},
      {"ship_ios_run", "tw ship ios-run"},
      {"credentials_play_key_use", "tw credentials play-key-use"},
      {"firebase_reactivate_flutterfire", "tw firebase reactivate-flutterfire"},
      {"play_insights_provision", "tw play insights-provision"},
      {"agent_activity_get", "tw agent activity-get"},
      {"doctor", "tw doctor"},
      {"describe", "tw describe"},
      {"call", "tw call"},
  };
  for (const auto& c : cases) EXPECT_EQ(tool(c.tool).cli.commandText(), c.command) << c.tool;
}

// Properties named like a shared definition are that definition, unless the tool defines its own.
TEST(StoreAndAgentToolGroups, SharedNamesCarryTheSharedDefinitions) {
  using C = CommandCatalog;
  const std::vector<std::pair<std::string, std::vector<SchemaProperty>>> shared{
      {"appId", {C::appIdParam(), C::portfolioAppIdParam()}},
      {"platform", {C::platformParam(), C::platformOrBothParam()}},
      {"locale", {C::localeParam(), C::localeOrAllParam()}},
      {"confirm", {C::confirmParam(), C::variantConfirmParam()}},
      {"dryRun", {C::dryRunParam()}},
      {"portfolio", {C::portfolioParam()}},
      {"timeoutSec", {C::timeoutSecParam()}},
  };
  const std::set<std::string> ownDefinitions{
      "assets_render.dryRun",      "firebase_get.appId",         "analytics_get.appId",
      "prompt_get.appId",          "agent_session_read.appId",   "handoff_start.confirm",
      "agent_session_inject.confirm",
  };
  for (const auto& group : groups()) {
    for (const auto& row : group.rows) {
      for (const auto& p : tool(row.name).inputSchema.properties) {
        const std::string key = std::string(row.name) + "." + p.name;
        for (const auto& [name, definitions] : shared) {
          if (p.name != name) continue;
          const bool isShared = std::find(definitions.begin(), definitions.end(), p) != definitions.end();
          EXPECT_EQ(isShared, !ownDefinitions.contains(key)) << key;
        }
      }
    }
  }
  // The agent kind the session tools require is the shared one; the list filter is its own.
  for (const char* name : {"agent_session_inject", "agent_session_control", "agent_session_read",
                           "agent_session_respond"}) {
    EXPECT_EQ(property(name, "kind"), C::agentKindParam()) << name;
  }
  EXPECT_FALSE(property("agent_session_list", "kind").required);
}

TEST(StoreAndAgentToolGroups, ConfirmVariantsAndDefaults) {
  using C = CommandCatalog;
  const Names plain{"assets_delete", "assets_pull_to_source", "assets_order_repair",
                    "questionnaires_age_rating_submit", "questionnaires_export_compliance_apply", "release_submit",
                    "store_reconcile_asc", "deploy_start", "deploy_upload_dsyms", "ship_ios_run",
                    "credentials_play_key_use", "credentials_set", "credentials_clear", "reviews_inbox_submit",
                    "reviews_reply_push", "firebase_project_create", "firebase_project_add", "firebase_provision"};
  const Names variant{"assets_mirror", "questionnaires_init", "questionnaires_import_asc",
                      "questionnaires_data_safety_submit", "signing_android_setup", "signing_android_key_properties",
                      "signing_scaffold_fastlane", "signing_ios_config", "signing_wire_android", "signing_wire_ios",
                      "privacy_publish", "agent_session_control"};
  for (const auto& name : plain) EXPECT_EQ(property(name, "confirm"), C::confirmParam()) << name;
  for (const auto& name : variant) EXPECT_EQ(property(name, "confirm"), C::variantConfirmParam()) << name;
  for (const char* name : {"handoff_start", "agent_session_inject"}) {
    const SchemaProperty& own = property(name, "confirm");
    EXPECT_EQ(own.type, SchemaType::boolean());
    EXPECT_EQ(own.defaultValue, JSONValue(false));
    EXPECT_NE(own.description, C::confirmParam().description);
  }
  for (const char* name : {"deploy_plan", "store_state_refresh", "reviews_inbox_fetch", "reviews_batch_fetch",
                           "competitors_set", "firebase_reactivate_flutterfire", "play_insights_provision"}) {
    EXPECT_EQ(tool(name).inputSchema.property("confirm"), nullptr) << name;
  }

  struct Default {
    const char* tool;
    const char* property;
    std::optional<JSONValue> value;
  };
  const std::vector<Default> defaults{
      {"assets_render", "dryRun", JSONValue(false)},
      {"assets_render", "persist", JSONValue(true)},
      {"assets_mirror", "dryRun", JSONValue(true)},
      {"questionnaires_init", "archetype", JSONValue("utility_app")},
      {"signing_wire_ios", "registerBundleId", std::nullopt},
      {"signing_android_setup", "validityDays", std::nullopt},
      {"release_submit", "waitForProcessingSeconds", std::nullopt},
      {"firebase_provision", "wirePubspec", JSONValue(true)},
      {"firebase_provision", "wireMainDart", JSONValue(true)},
      {"firebase_project_create", "addAnalytics", JSONValue(false)},
      {"analytics_get", "days", std::nullopt},
      {"handoff_start", "inject", JSONValue(true)},
      {"handoff_start", "evict", JSONValue(true)},
      {"handoff_start", "restart", JSONValue(false)},
      {"agent_session_inject", "trailingNewline", JSONValue(true)},
      {"agent_session_inject", "settleMs", std::nullopt},
      {"agent_session_read", "tailBytes", std::nullopt},
      {"agent_activity_get", "limit", JSONValue(50)},
      {"agent_activity_get", "includeClosed", JSONValue(true)},
      {"competitors_get", "days", std::nullopt},
  };
  for (const auto& d : defaults) {
    EXPECT_EQ(property(d.tool, d.property).defaultValue, d.value) << d.tool << "." << d.property;
  }
  // The archetype ids stand only in the text.
  EXPECT_FALSE(property("questionnaires_init", "archetype").enumValues.has_value());
  EXPECT_EQ(property("analytics_get", "metric").enumValues, (Names{"1", "7", "30"}));
}

TEST(StoreAndAgentToolGroups, DeploySchemasAreTheSharedSet) {
  const auto& shared = CommandCatalog::deployParams();
  EXPECT_EQ(tool("deploy_plan").inputSchema.properties, shared);
  auto withConfirm = shared;
  withConfirm.push_back(CommandCatalog::confirmParam());
  EXPECT_EQ(tool("deploy_start").inputSchema.properties, withConfirm);
}

TEST(StoreAndAgentToolGroups, ArgumentValidationAtTheSchemaEdges) {
  struct Case {
    const char* tool;
    const char* arguments;
    Names issues;  // SchemaIssue texts
  };
  const std::vector<Case> cases{
      {"assets_reorder", R"({"appId":"a","platform":"ios","slot":"s","fromIndex":0,"toIndex":0})", {}},
      {"assets_reorder", R"({"appId":"a","platform":"ios","slot":"s","fromIndex":-1,"toIndex":2})",
       {"fromIndex: must be ≥ 0"}},
      {"assets_reorder", R"({"appId":"a","platform":"ios","slot":"s","fromIndex":1})", {"toIndex: required"}},
      {"assets_upload", R"({"appId":"a","platform":"android","slot":"s","index":-1})",
       {"files: required", "index: must be ≥ 0"}},
      {"assets_mirror", R"({"appId":"a","toPlatform":"web"})", {"toPlatform: must be one of android|ios"}},
      {"assets_get", R"({"appId":"a","platform":"ios","include":["source","ghosts"]})",
       {"include[1]: must be one of source|published|specs|launcher_icons|feature_tours"}},
      {"questionnaires_mark_submission", R"({"appId":"a","platform":"ios","section":"x","status":"done"})",
       {"status: must be one of submitted|drafting"}},
      {"questionnaires_init", R"({"appId":"a","platform":"ios","archetype":"anything"})", {}},
      {"questionnaires_import_asc", R"({"appId":"a","platform":"ios"})", {"platform: unknown argument"}},
      {"release_submit", R"({"appId":"a","platform":"ios","waitForProcessingSeconds":-1})",
       {"waitForProcessingSeconds: must be ≥ 0"}},
      {"release_submit", R"({"appId":"a","platform":"ios","waitForProcessingSeconds":99999})", {}},
      {"store_state_get", R"({"appId":"a"})", {}},
      {"deploy_plan", R"({"appId":"a","platform":"ios","lane":"beta","rolloutPct":150})",
       {"rolloutPct: must be ≤ 100.0"}},
      {"deploy_plan", R"({"appId":"a","platform":"ios","lane":"beta","confirm":true})",
       {"confirm: unknown argument"}},
      {"ship_ios_run", R"({"appId":"a","stages":["any","thing"],"lane":"beta"})",
       {"lane: must be one of testflight|app_store"}},
      {"signing_android_setup", R"({"appId":"a","dname":{},"validityDays":0})", {"validityDays: must be ≥ 1"}},
      {"signing_android_setup", R"({"appId":"a","dname":{},"validityDays":1})", {}},
      {"signing_android_setup", R"({"appId":"a","dname":"CN=x"})", {"dname: expected object"}},
      {"signing_wire_android", R"({"appId":"a"})", {}},
      {"signing_shared_key_get", R"({})", {}},
      {"credentials_set", R"({"kind":"github_token","path":"/k.json"})",
       {"kind: must be one of play_service_account|asc_api_key|google_oauth_client|google_service_account"}},
      {"reviews_inbox_get", R"({"appId":"a","limit":501})", {"limit: must be ≤ 500"}},
      {"reviews_inbox_submit", R"({"appId":"a","platform":"ios","items":[{"reviewId":"x"},"text"]})",
       {"items[1]: expected object"}},
      {"reviews_batch_fetch", R"({"appIds":["a","b"],"platform":"android"})", {}},
      {"competitors_get", R"({"appId":"a","days":6})", {"days: must be ≥ 7"}},
      {"firebase_provision", R"({"appId":"a","firebaseProjectId":"p","platforms":["android","web"]})",
       {"platforms[1]: must be one of android|ios"}},
      {"analytics_get", R"({"kind":"dau","metric":7})", {"metric: expected string"}},
      {"analytics_get", R"({"kind":"dau","days":366})", {"days: must be ≤ 365"}},
      {"analytics_get", R"({"appId":"a"})", {"kind: required"}},
      {"handoff_wait", R"({"feature":"f","timeoutSec":26})", {"timeoutSec: must be ≤ 25"}},
      {"agent_session_inject", R"({"kind":"codex","text":"hi","settleMs":10001})", {"settleMs: must be ≤ 10000"}},
      {"agent_session_read", R"({"kind":"claude","tailBytes":0})", {"tailBytes: must be ≥ 1"}},
      {"agent_session_respond", R"({"kind":"claude","requestId":"r","decision":"maybe"})",
       {"decision: must be one of allow|allow_always|deny|answer"}},
      {"agent_session_control", R"({"kind":"gemini","action":"kill"})", {"kind: must be one of claude|codex"}},
      {"agent_activity_get", R"({"outcome":"ok","include":["tools","bogus"]})",
       {"include[1]: must be one of connections|active|history|tools"}},
      {"doctor", R"({"action":"fix"})", {"action: must be one of get|run"}},
      {"describe", R"({})", {}},
      {"call", R"({"args":{"x":1}})", {"tool: required"}},
  };
  for (const auto& c : cases) {
    Names issues;
    for (const auto& issue : tool(c.tool).inputSchema.validate(JSONValue::parse(c.arguments))) {
      issues.push_back(issue.text());
    }
    EXPECT_EQ(issues, c.issues) << c.tool << " " << c.arguments;
  }
}

TEST(StoreAndAgentToolGroups, IncludeDescriptionsListTheirSections) {
  EXPECT_EQ(property("reviews_inbox_get", "include").description,
            "Sections to include; omit for all. One of: inbox, drafts, history, submitted_ids.");
  EXPECT_EQ(property("agent_activity_get", "include").description,
            "Sections to include; omit for all. One of: connections, active, history, tools.");
  EXPECT_EQ(property("store_state_get", "include").enumValues->size(), 9u);
  EXPECT_EQ(property("deploy_get", "include").enumValues->size(), 12u);
  EXPECT_EQ(property("questionnaires_get", "include").enumValues->size(), 7u);
}

TEST(StoreAndAgentToolGroups, ExactListingEntries) {
  struct Case {
    const char* tool;
    const char* entry;
  };
  const std::vector<Case> cases{
      {"play_insights_provision",
       R"({"name":"play_insights_provision","title":"Link Play Insights bucket",
           "description":"Validate and store the Play Console GCS export bucket.",
           "inputSchema":{"type":"object","additionalProperties":false,"required":["bucketUri"],
             "properties":{"bucketUri":{"type":"string","description":"gs://… bucket URI."}}},
           "annotations":{"readOnlyHint":false,"destructiveHint":false,"idempotentHint":false,"openWorldHint":true},
           "profile":"full","hints":"W O",
           "cli":{"command":"tw play insights-provision","positionals":["bucketUri"]}})"},
      {"firebase_reactivate_flutterfire",
       R"({"name":"firebase_reactivate_flutterfire","title":"Re-activate flutterfire",
           "description":"dart pub global activate flutterfire_cli as a job.",
           "inputSchema":{"type":"object","additionalProperties":false,"properties":{}},
           "annotations":{"readOnlyHint":false,"destructiveHint":false,"idempotentHint":false,"openWorldHint":false},
           "profile":"full","hints":"W J",
           "cli":{"command":"tw firebase reactivate-flutterfire","positionals":[]},
           "job":{"kind":"flutterfire_reactivate","phases":["activating","done"]}})"},
      {"agent_session_respond",
       R"({"name":"agent_session_respond","title":"Answer a session's prompt",
           "description":"Answer a permission prompt or question an embedded structured session is waiting on (ids from agent_session_read / agent_session_list). allow / allow_always need \"allow destructive\" (Settings → Agent access) — approving a tool runs it; deny always works. Refused on the caller's own session.",
           "inputSchema":{"type":"object","additionalProperties":false,"required":["kind","requestId","decision"],
             "properties":{
               "kind":{"type":"string","description":"Embedded agent kind.","enum":["claude","codex"]},
               "appId":{"type":"string","description":"App id; omit with portfolio: true for portfolio-wide features."},
               "portfolio":{"type":"boolean","description":"Target the portfolio-wide session/feature instead of one app.","default":false},
               "requestId":{"type":"string","description":"The pending prompt's id."},
               "decision":{"type":"string","description":"allow | allow_always (don't ask again for this kind of action, this session) | deny | answer (questions).","enum":["allow","allow_always","deny","answer"]},
               "answers":{"type":"object","description":"decision answer: question id → chosen label (string) or labels (array).","examples":[{"Do you prefer red or blue?":"Blue"}]},
               "message":{"type":"string","description":"decision deny: why, passed to the agent."}}},
           "annotations":{"readOnlyHint":false,"destructiveHint":false,"idempotentHint":false,"openWorldHint":false},
           "profile":"full","hints":"W",
           "cli":{"command":"tw agent session-respond","positionals":["kind","appId"]}})"},
      {"handoff_wait",
       R"({"name":"handoff_wait","title":"Wait for a handoff",
           "description":"Long-poll a handoff's done marker (≤ 25 s per call); returns early when the embedded session running it is gone (status pending + hint). Refused from the embedded session that is executing it.",
           "inputSchema":{"type":"object","additionalProperties":false,"required":["feature"],
             "properties":{
               "appId":{"type":"string","description":"App id; omit with portfolio: true for portfolio-wide features."},
               "portfolio":{"type":"boolean","description":"Target the portfolio-wide session/feature instead of one app.","default":false},
               "feature":{"type":"string","description":"Feature id."},
               "timeoutSec":{"type":"integer","description":"Seconds to wait before returning what is available (0 = snapshot).","default":20,"minimum":0.0,"maximum":25.0},
               "platform":{"type":"string","description":"Store platform; omit for both.","enum":["android","ios"]},
               "locale":{"type":"string","description":"Locale code in that store's own form — Play: ko-KR, ja-JP; App Store: ko, ja (en-US is the same on both); omit for all/default."},
               "scope":{"type":"string","description":"metadata_writeback scope: all or a field name."}}},
           "annotations":{"readOnlyHint":true,"destructiveHint":false,"idempotentHint":false,"openWorldHint":false},
           "profile":"core","hints":"R","longPoll":true,
           "cli":{"command":"tw handoff wait","positionals":["appId","feature"]}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tool(c.tool).listingEntry(), JSONValue::parse(c.entry)) << c.tool;
  }
  // Secret names reach the listing so agents and the helper know to keep them out of sight.
  const JSONValue entry = tool("signing_android_setup").listingEntry();
  ASSERT_NE(entry["secretParams"], nullptr);
  EXPECT_EQ(*entry["secretParams"], JSONValue::parse(R"(["storePassword","keyPassword"])"));
}

// Every secret of these groups is a literal with a …File twin: the helper's usage points to the
// twin, rendering hides the literal, and the twin takes a path on the command line.
TEST(StoreAndAgentToolGroups, SecretsAreHiddenAndPointToTheirFileTwins) {
  struct Case {
    const char* tool;
    const char* secret;
    const char* twinFlag;
  };
  const std::vector<Case> cases{
      {"signing_android_setup", "storePassword", "--store-password-file"},
      {"signing_android_setup", "keyPassword", "--key-password-file"},
      {"signing_android_key_properties", "storePassword", "--store-password-file"},
      {"signing_android_key_properties", "keyPassword", "--key-password-file"},
      {"signing_wire_android", "storePassword", "--store-password-file"},
      {"signing_wire_android", "keyPassword", "--key-password-file"},
      {"signing_asc_key_write", "p8Pem", "--p8-pem-file"},
  };
  const auto& all = CommandCatalog::all();
  const std::string literal = "hunter2-Secret";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + "." + c.secret);
    const ToolDescriptor& t = tool(c.tool);
    ASSERT_TRUE(t.traits.isSecret(c.secret));
    const SchemaProperty* twin = CLIGrammar::fileTwin(t, c.secret);
    ASSERT_NE(twin, nullptr);
    EXPECT_FALSE(t.traits.isSecret(twin->name));
    EXPECT_NE(CLIGrammar::usage(t).find(std::string("prefer ") + c.twinFlag + " <path>"), std::string::npos);

    JSONValue arguments = JSONValue::object({{"appId", JSONValue("app")}, {c.secret, JSONValue(literal)}});
    for (const auto& words : {CLIGrammar::render(t, arguments, {}),
                              CLIGrammar::render(tool("call"),
                                                 JSONValue::object({{"tool", JSONValue(c.tool)}, {"args", arguments}}),
                                                 {}, &all)}) {
      std::string line;
      for (const auto& word : words) line += word + " ";
      EXPECT_EQ(line.find(literal), std::string::npos) << line;
      EXPECT_NE(line.find(CLIGrammar::redactedText), std::string::npos) << line;
    }

    // The twin carries the path on the command line; the literal is never needed there.
    std::vector<std::string> argv{t.cli.group, *t.cli.verb};
    if (t.cli.positionals == Names{"appId"}) argv.push_back("app");
    argv.insert(argv.end(), {c.twinFlag, "/run/secrets/value"});
    const auto invocation = CLIGrammar::parse(argv, all);
    const JSONValue* path = invocation.arguments[twin->name];
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(*path, JSONValue("/run/secrets/value"));
    EXPECT_EQ(invocation.arguments[c.secret], nullptr);
  }
  // File twins and key ids are not secret; nothing else in these groups is.
  for (const char* name : {"storePasswordFile", "keyPasswordFile"}) {
    EXPECT_FALSE(tool("signing_android_setup").traits.isSecret(name));
  }
  for (const char* name : {"p8PemFile", "p8Path", "keyId", "issuerId"}) {
    EXPECT_FALSE(tool("signing_asc_key_write").traits.isSecret(name));
  }
}

TEST(StoreAndAgentToolGroups, CoreProfileSeesOnlyTheCoreToolsOfTheseGroups) {
  Names expectedCore;
  Names expectedFull;
  for (const auto& group : groups()) {
    for (const auto& row : group.rows) {
      if (row.profile != full) expectedCore.push_back(row.name);
      if (row.profile != helper) expectedFull.push_back(row.name);
    }
  }
  std::set<std::string> ours;
  for (const auto& group : groups()) {
    for (const auto& row : group.rows) ours.insert(row.name);
  }
  auto offered = [&ours](std::string_view profile) {
    Names names;
    for (const auto& t : CommandCatalog::tools(profile)) {
      if (ours.contains(t.name)) names.push_back(t.name);
    }
    return names;
  };
  // Catalogue order moves ship_ios_run behind the signing tools; compare as sets of names.
  auto sorted = [](Names names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(sorted(offered("core")), sorted(expectedCore));
  EXPECT_EQ(sorted(offered("full")), sorted(expectedFull));
  EXPECT_EQ(expectedCore.size(), 4u + 2u + 8u + 0u + 1u + 1u + 7u);
}

}  // namespace
}  // namespace tw
