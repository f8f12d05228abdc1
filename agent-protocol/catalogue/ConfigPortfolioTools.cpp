#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

namespace {
using C = CommandCatalog;
namespace p = param;
using Names = std::vector<std::string>;
using catalogue_profiles::core;
using catalogue_profiles::full;
}  // namespace

std::vector<ToolDescriptor> configurationPortfolioTools() {
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "config_get", "Read configuration",
      "The non-secret view of config.json: settings, portfolio roots, prefs, configured-path booleans, skill "
      "paths, agent guardrails.",
      {C::includeParam({"settings", "roots", "prefs", "paths", "skills", "agent"}, "Sections to include; omit for all.")},
      "R", core));

  tools.push_back(C::makeDescriptor(
      "config_patch", "Patch settings",
      "Shallow-merge a settings patch (flutter, apple, google.preferredAccount, githubPages, playApi, "
      "notifications, excludeDirs, editor, storeState, codingAgent: claude | codex, competitors: defaultCountry — "
      "the 2-letter App Store storefront every app's competitor checks use unless competitors_set gives one; "
      "playScrapingEnabled and defaultLang are kept for Google Play lookups, which this build does not have, so "
      "competitor data is App Store only either way). Validated like the Settings screen. Key-file locations "
      "(credentials_set / credentials_clear), portfolio roots (portfolio_roots) and the agent section are not "
      "patchable.",
      {C::exampleParam("patch", "Sections to merge; nil fields are left unchanged.", true,
                       JSONValue::object({{"apple", JSONValue::object({{"defaultTeamId", JSONValue("ABCDE12345")}})},
                                          {"storeState", JSONValue::object({{"staleAfterMinutes", JSONValue(30)}})}}),
                       SchemaType::object())},
      "W I", full, {.mutation = "config"}));

  tools.push_back(C::makeDescriptor("config_reload", "Reload config.json",
                                    "Re-read config.json from disk (Settings → Reload from disk).", {}, "W I", full,
                                    {.mutation = "config"}));

  tools.push_back(C::makeDescriptor(
      "config_import_legacy", "Legacy tovrik import",
      "First-run/re-import from a tovrik config, runtime-state import, or a parity report. action=offer lists "
      "candidates; confirm replaces the whole config (needs confirm: true); skip materializes empty defaults; "
      "set_repo_path stores the tovrik checkout; import_runtime copies state files; parity_report compares one "
      "app.",
      {p::oneOf("action", "What to do.", true,
                {"offer", "confirm", "skip", "set_repo_path", "import_runtime", "parity_report"}),
       p::text("tovrikRepoPath",
               "Path to a tovrik checkout (set_repo_path; empty clears) or the config.json to import (confirm)."),
       p::text("appId", "App id for parity_report."), C::variantConfirmParam()},
      "D O", full, {.positionals = Names{"action"}, .mutation = "config", .allowedBeforeReady = true}));

  tools.push_back(C::makeDescriptor(
      "prefs_set", "Set cross-project prefs",
      "Update prefs.json: Apple Team ID, Apple ID email, default keystore folder, default DN profile, analytics "
      "account id.",
      {p::text("appleTeamId", "10-char Apple Team ID."), p::text("appleIdEmail", "Apple ID email."),
       p::text("defaultKeystoreDir", "Absolute folder for generated keystores (empty clears)."),
       p::object("defaultDname", "Default keystore DN {cn, o, c, ou?, l?, st?}."),
       p::text("analyticsAccountId", "Google Analytics account id.")},
      "W I", full, {.mutation = "prefs"}));

  tools.push_back(C::makeDescriptor(
      "portfolio_roots", "Manage portfolio roots",
      "Add, remove or rename a configured portfolio folder. remove is destructive (needs confirm) and refuses the "
      "last root; its preview names the app count.",
      {p::oneOf("action", "Operation.", true, {"add", "remove", "rename"}),
       p::text("path", "Absolute folder to add."), p::text("label", "Display label (add/rename)."),
       p::text("rootId", "Root id (remove/rename)."), C::variantConfirmParam()},
      "W D", full, {.positionals = Names{"action"}, .mutation = "config"}));

  tools.push_back(C::makeDescriptor(
      "portfolio_list", "List apps",
      "Every scanned app with health, tracks, versions and git glance. Filter like the Portfolio screen. Release "
      "status comes from Tidewell's store caches, not the network: `track` (Android) with `trackSource` play | "
      "deploy_notes | none and `playRelease` (live, statuses, version codes) from the last Play sync; `iosTrack` "
      "from the last App Store Connect sync. `unknown` means never synced — call store_state_refresh first; only "
      "`none` means the store reports no release. `releaseCounts` aggregates the same way over the filtered set. "
      "`storeTargets` (both | android | ios) is the stores the app ships to (app_targets_set); the platform "
      "filters honor it.",
      {p::oneOf("platform",
                "Platform filter (default all): android_only / ios_only = ships to that store alone (marked, or only "
                "that folder exists); missing_ios = ships to iOS but has no ios/ folder or its iOS setup is missing.",
                false, {"all", "android_only", "ios_only", "missing_ios"}),
       p::text("query", "Substring match on name, package id or app id."),
       C::includeParam({"health", "tracks", "versions", "git", "warnings"}, "Sections to include; omit for all."),
       p::integer("limit", "Page size (default 100).", false, 1.0, 500.0),
       p::text("cursor", "Opaque cursor from a previous page.")},
      "R", core));

  tools.push_back(C::makeDescriptor("portfolio_rescan", "Rescan portfolio",
                                    "Invalidate the scanner cache and rescan every root.", {}, "W I", core));

  tools.push_back(C::makeDescriptor(
      "portfolio_sweep", "Refresh-all sweep",
      "Start, inspect or stop the portfolio-wide store-state sweep (Refresh all). A daemon sweep cannot be stopped "
      "(precondition_failed.not_stoppable).",
      {p::oneOf("action", "Operation.", true, {"start", "status", "stop"})}, "W O", full,
      {.positionals = Names{"action"}}));

  tools.push_back(C::makeDescriptor(
      "portfolio_get", "Portfolio intelligence",
      "Needs-attention list, review/crash inbox snapshots (with stale flag), release ages, top movers, ranked apps "
      "and the weekly-digest summary.",
      {C::includeParam({"attention", "reviews_snapshot", "crashes_snapshot", "release_ages", "top_movers", "ranked",
                        "digest_summary"},
                       "Sections to include; omit for all."),
       p::integer("days", "Window for ranked/digest metrics (default 30).", false, 7.0, 90.0)},
      "R O", core));

  tools.push_back(C::makeDescriptor(
      "portfolio_snapshot_refresh", "Run an inbox sweep",
      "Run the review-inbox or crash-inbox aggregator sweep as a job (joins an in-flight sweep).",
      {p::oneOf("kind", "Which aggregator.", true, {"reviews", "crashes"})}, "W O J", full,
      {.positionals = Names{"kind"}, .job = CatalogJob{"sweep", {"running", "done"}}}));

  return tools;
}

}  // namespace tw
