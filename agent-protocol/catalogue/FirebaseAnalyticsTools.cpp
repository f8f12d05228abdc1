#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

std::vector<ToolDescriptor> firebaseAnalyticsTools() {
  using C = CommandCatalog;
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "firebase_get", "Firebase state",
      "Firebase CLI status, projects, analytics accounts, or an app's Firebase wiring state.",
      {param::oneOf("view", "What to read.", true, {"cli_status", "projects", "analytics_accounts", "app_state"}),
       param::text("appId", "App id for app_state.")},
      "R O", ToolProfile::full, {.positionals = std::vector<std::string>{"view", "appId"}}));

  tools.push_back(C::makeDescriptor(
      "firebase_project_create", "Create a Firebase project", "Create a GCP + Firebase project as a job.",
      {param::text("projectId", "GCP project id.", true), param::text("displayName", "Display name.", true),
       param::text("locationId", "Default GCP resource location.", true),
       param::flag("addAnalytics", "Enable Google Analytics.", false),
       param::text("analyticsAccountId", "GA account id."), C::confirmParam()},
      "D O J", ToolProfile::full,
      {.positionals = std::vector<std::string>{"projectId"},
       .job = CatalogJob{"firebase_create", {"creating", "enabling", "analytics", "done"}},
       .mutation = "firebase"}));

  tools.push_back(C::makeDescriptor(
      "firebase_project_add", "Add Firebase to a GCP project",
      "Enable Firebase on an existing GCP project, as a job (the operation can take ~90 s): returns {jobId}; "
      "job_wait for the result.",
      {param::text("projectId", "GCP project id.", true),
       param::text("locationId", "Default GCP resource location.", true), C::confirmParam()},
      "D O J", ToolProfile::full,
      {.positionals = std::vector<std::string>{"projectId"},
       .job = CatalogJob{"firebase_add", {"adding", "done"}},
       .mutation = "firebase"}));

  tools.push_back(C::makeDescriptor(
      "firebase_provision", "Provision an app with Firebase",
      "Run flutterfire configure and wire pubspec/main.dart as a job. Refused while the deploy lock is held.",
      {C::appIdParam(), param::text("firebaseProjectId", "Firebase project id.", true),
       C::choicesParam("platforms", "Platforms to configure.", true, {"android", "ios"}),
       param::flag("wirePubspec", "Add firebase_core to pubspec.", true),
       param::flag("wireMainDart", "Initialize Firebase in main.dart.", true), C::confirmParam()},
      "D J", ToolProfile::full,
      {.job = CatalogJob{"firebase_provision", {"configuring", "wiring", "done"}}, .mutation = "tree"}));

  tools.push_back(C::makeDescriptor(
      "firebase_reactivate_flutterfire", "Re-activate flutterfire",
      "dart pub global activate flutterfire_cli as a job.", {}, "W J", ToolProfile::full,
      {.positionals = std::vector<std::string>{},
       .job = CatalogJob{"flutterfire_reactivate", {"activating", "done"}}}));

  tools.push_back(C::makeDescriptor(
      "analytics_get", "Analytics",
      "DAU, retention, AdMob revenue/status/diagnose, Play Console insights and Crashlytics crashes for one app or "
      "the portfolio. Status-shaped: status ok|needs_reauth|needs_api_enabled|needs_bucket_grant|error.",
      {param::oneOf("kind", "Metric.", true,
                    {"dau", "retention", "admob", "admob_status", "admob_diagnose", "play_insights", "crashes",
                     "dau_portfolio", "admob_portfolio", "play_insights_portfolio"}),
       param::text("appId", "App id (per-app kinds)."),
       // The per-kind windows are the services'; the schema holds only the widest range.
       param::integer("days",
                      "Window in days, clamped per kind: dau 1–365 (default 30), retention its own range, admob ≤ 90 "
                      "(30), play_insights 7–90 (30), crashes ≤ 30 (7).",
                      false, 1.0, 365.0),
       param::oneOf("metric", "Retention metric.", false, {"1", "7", "30"}),
       param::oneOf("view", "play_insights: return only this section (default all three).", false,
                    {"audience", "acquisition", "quality"}),
       param::flag("force", "Clear the cache / re-provision first.", false)},
      "R O", ToolProfile::core, {.positionals = std::vector<std::string>{"kind", "appId"}}));

  tools.push_back(C::makeDescriptor(
      "play_insights_provision", "Link Play Insights bucket", "Validate and store the Play Console GCS export bucket.",
      {param::text("bucketUri", "gs://… bucket URI.", true)}, "W O", ToolProfile::full,
      {.positionals = std::vector<std::string>{"bucketUri"}}));
  return tools;
}

}  // namespace tw
