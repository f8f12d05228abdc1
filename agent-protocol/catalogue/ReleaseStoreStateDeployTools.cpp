#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

std::vector<ToolDescriptor> releaseStoreStateDeployTools() {
  using C = CommandCatalog;
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "release_status", "Release status",
      "Unified release facts for an exact version/build. Separates upload, Apple processing errors, review, and "
      "public availability. Play includes Console handoff steps; completed tracks do not prove live status. "
      "Defaults to local pubspec identity; pass overrides for iOS builds.",
      {C::appIdParam(), C::platformParam(), param::text("version", "Marketing version."),
       param::text("buildNumber", "Build number/version code."),
       param::flag("refresh", "Refresh store state, honoring rate limits.", false)},
      "R O", ToolProfile::core));

  tools.push_back(C::makeDescriptor(
      "release_submit", "Resume release submission",
      "Resume an uploaded release without rebuilding. Waits for a VALID exact Apple build, then waits for its "
      "submission deploy and refreshes status. Child deployJobId provides detailed logs. Already-reviewed/live "
      "versions are no-ops. Missing uploads return the next deploy action unless uploadIfMissing is enabled (iOS "
      "only). The job exits 0 only once the version is submitted or beyond; a resumable stop or blocker exits 2 "
      "(the ship_ios_run convention) with the readiness phase as its last status. Play returns a structured "
      "browser handoff; it does not submit Console-only forms.",
      {C::appIdParam(), C::platformParam(), param::text("version", "Marketing version."),
       param::text("buildNumber", "Build number/version code."),
       param::flag("uploadIfMissing",
                   "Build/upload a missing exact iOS version/build before processing and submission; defaults false.",
                   false),
       // The 1800 s default and 3600 s cap are the service's; the schema only refuses negatives.
       param::integer("waitForProcessingSeconds", "Bounded processing wait; default 1800, maximum 3600.", false, 0.0),
       C::confirmParam()},
      "D O J", ToolProfile::core,
      {.job = CatalogJob{"release_submit", {"processing", "submitting", "done"}}, .mutation = "release"}));

  tools.push_back(C::makeDescriptor(
      "store_state_get", "Cached store state",
      "Cached Play tracks/reviews and ASC TestFlight/versions/screenshot-order state with fetched-at and "
      "rate-limit info. No network.",
      {C::appIdParam(), C::platformOrBothParam(),
       C::includeParam({"tracks", "reviews", "testflight", "build_uploads", "versions", "screenshot_order", "drift",
                        "fetched_at", "rate_limit"},
                       "Sections to include; omit for all.")},
      "R", ToolProfile::core));

  tools.push_back(C::makeDescriptor(
      "store_state_refresh", "Refresh store state",
      "Sync Play or ASC state (60 s floor → {rateLimited, nextSyncAt}; 30 s debounce → {debounced} unless force), "
      "then infer submissions, check drift and rescan.",
      {C::appIdParam(), C::platformParam(),
       param::flag("force", "Bypass the 30 s debounce (the 60 s store rate floor always applies).", false)},
      "W O", ToolProfile::core));

  tools.push_back(C::makeDescriptor(
      "store_reconcile_asc", "Sync from ASC",
      "Run the ASC reconcile pipeline as a job (sync, pull, questionnaires import, screenshot order, rescan).",
      {C::appIdParam(), param::flag("repairOrder", "Repair the screenshot order.", false),
       param::flag("overwriteQuestionnaires", "Overwrite local questionnaire answers.", false), C::confirmParam()},
      "D O J", ToolProfile::full,
      {.job = CatalogJob{"asc_reconcile", {"sync", "pull", "questionnaires", "order", "rescan", "done"}},
       .mutation = "metadata"}));

  tools.push_back(C::makeDescriptor(
      "deploy_get", "Deploy tab snapshot",
      "Lanes, contract, inventory, lock, cached preflight, signing status, version context, dSYM prerequisites, iOS "
      "advice/readiness, recent deploys and release history.",
      {C::appIdParam(), C::platformParam(),
       C::includeParam({"lanes", "contract", "inventory", "lock", "preflight", "signing", "version_context",
                        "dsym_prereqs", "ios_advice", "ios_readiness", "recent", "release_history"},
                       "Sections to include; omit for all.")},
      "R", ToolProfile::core));

  tools.push_back(C::makeDescriptor(
      "deploy_preflight", "Run preflight",
      "Run (or reuse within 60 s) the platform preflight; a runner failure is a failing result, not an error.",
      {C::appIdParam(), C::platformParam(), param::flag("force", "Ignore the cache.", false)}, "R",
      ToolProfile::core));

  tools.push_back(C::makeDescriptor(
      "deploy_plan", "Plan a deploy",
      "Compute the confirm-modal preview and gates without deploying: version plan with store floors, default "
      "selection, widening notices, lane/lock/preflight gates.",
      C::deployParams(), "R", ToolProfile::core));

  std::vector<SchemaProperty> startParams = C::deployParams();
  startParams.push_back(C::confirmParam());
  tools.push_back(C::makeDescriptor(
      "deploy_start", "Start a deploy",
      "Plan, gate and start a fastlane deploy job. Missing fresh passing preflight without skipPreflight → "
      "precondition_failed.preflight_required; lock held → conflict.lock_held.",
      std::move(startParams), "D O J", ToolProfile::core,
      {.job = CatalogJob{"deploy", {"starting", "staging", "spawned", "retrying", "finishing", "done"}},
       .mutation = "deploy"}));

  tools.push_back(C::makeDescriptor(
      "deploy_upload_dsyms", "Upload dSYMs",
      "Upload the last iOS build's dSYMs to Crashlytics as a job (prereqs missing → precondition_failed).",
      {C::appIdParam(), C::confirmParam()}, "D O J", ToolProfile::full,
      {.job = CatalogJob{"dsym_upload", {"uploading", "done"}}, .mutation = "deploy"}));

  // Last of the group: the catalogue sets the signing and credential tools in before it.
  tools.push_back(C::makeDescriptor(
      "ship_ios_run", "Ship to iOS pipeline",
      "Run the Ship-to-iOS pipeline stages as a job (scaffold, signing, ASC app, metadata skill, assets, "
      "questionnaires, deploy). A pause ends the job as paused {stage, reason} with exit code 2 (0 = completed, an "
      "error = failed); fix and re-run with a stages subset. Refused from inside an embedded session.",
      {C::appIdParam(), param::textList("stages", "Stage ids to run (default: all in order)."),
       param::oneOf("lane", "Upload lane for the deploy stage.", false, {"testflight", "app_store"}),
       param::flag("deployArmed", "Arm the upload stage (consumed per attempt).", false), C::confirmParam()},
      "D O J H", ToolProfile::full,
      {.job = CatalogJob{"ship_ios", {"skip", "blocked", "needs_user", "paused", "running", "done"}},
       .mutation = "tree"}));
  return tools;
}

}  // namespace tw
