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

std::vector<ToolDescriptor> appTools() {
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "app_get", "App detail",
      "One app's summary, identity rows, health, cached store state, signing status (ids only), Firebase state, "
      "privacy status, landing page, findings, plugin map, run status, deploy lock, jobs, git, competitors, feature "
      "tours and pending handoffs. landing_page checks <GitHub Pages repo>/apps/<app id>/index.html: state "
      "not_configured | repo_missing | not_created | not_committed | not_pushed | published | unverified, with url, "
      "folderPath, pendingChanges and unpushedCommits (published = on the repo's last-fetched upstream branch). No "
      "network.",
      {C::appIdParam(),
       C::includeParam({"summary", "identity", "health", "store_state", "signing", "firebase", "privacy",
                        "landing_page", "findings", "plugin_map", "run", "deploy_lock", "jobs", "git", "competitors",
                        "feature_tours", "handoffs"},
                       "Sections to include; omit for all.")},
      "R", core));

  tools.push_back(C::makeDescriptor(
      "app_targets_set", "Set which stores an app ships to",
      "Mark an app Android-only, iOS-only or both — the Overview \"ships to\" picker. Display only: a one-store app "
      "hides the other store's rows on Overview, in the platform bar and on Portfolio; every tool and deploy still "
      "works for both platforms. portfolio_list and app_get(summary) report it as storeTargets.",
      {C::appIdParam(), p::oneOf("targets", "Stores the app ships to.", true, {"both", "android", "ios"})}, "W I",
      full, {.positionals = Names{"appId", "targets"}, .mutation = "portfolio"}));

  tools.push_back(C::makeDescriptor(
      "app_audit", "Run an audit",
      "iOS bootstrap audit, export-compliance audit, iOS ship-readiness, or the Data Safety SDK auto-detect. "
      "Read-only, no network.",
      {C::appIdParam(),
       p::oneOf("kind", "Audit kind.", true,
                {"ios_bootstrap", "export_compliance", "ios_ship_readiness", "data_safety_detect"})},
      "R", core, {.positionals = Names{"appId", "kind"}}));

  tools.push_back(C::makeDescriptor(
      "app_create", "Create a Flutter app",
      "flutter create into a portfolio root with the Add App modal's name/reserved-prefix/id-clash rules and the "
      "R8 heal, as a job; the result carries the new app id once it is indexed. A new person's first app: "
      "setup_status's firstApp block has ideas and the build-and-try loop.",
      {p::text("name", "Project name (snake_case).", true),
       p::text("rootId", "Portfolio root id (default: the first root).")},
      "W J", core,
      {.positionals = Names{"name"}, .job = CatalogJob{"app_create", {"creating", "done"}}, .mutation = "portfolio"}));

  tools.push_back(C::makeDescriptor(
      "app_delete", "Delete an app",
      "Move the project folder to the Trash. Refuses while a deploy lock, a Flutter run, any job for the app or a "
      "legacy tovrik lock is live, or when expectedName does not match the app id.",
      {C::appIdParam(), p::text("expectedName", "Type-to-confirm value: must equal the app id.", true),
       C::confirmParam()},
      "D", full, {.mutation = "portfolio"}));

  tools.push_back(C::makeDescriptor(
      "app_open", "Open in…",
      "Reveal in Finder, open a Terminal, Xcode or the configured editor, or open the Play Console / App Store "
      "Connect / privacy URL / landing page / Firebase console page. landing_page opens the GitHub Pages URL once "
      "the page is published (app_get include landing_page).",
      {C::appIdParam(),
       p::oneOf("target", "Where to open.", true,
                {"finder", "terminal", "xcode", "editor", "play_console", "asc", "privacy_url", "landing_page",
                 "firebase_console"})},
      "W I", full, {.positionals = Names{"appId", "target"}}));

  tools.push_back(C::makeDescriptor(
      "ui_navigate", "Navigate the GUI",
      "Move the Tidewell window to a screen or an app tab, optionally with a deploy lane, a sheet (Ship to iOS / "
      "Sync from ASC) or an embedded agent panel.",
      {p::oneOf("route", "Destination.", true, {"portfolio", "queue", "agents", "guide", "settings", "doctor", "app"}),
       p::text("appId", "App id for route=app."),
       p::oneOf("tab", "Detail tab.", false,
                {"overview", "run", "metadata", "assets", "questionnaires", "storeState", "deploy", "git", "files"}),
       C::platformOrBothParam(),
       p::text("deployLane", "Pre-pick a deploy lane (opens the confirm modal; does not deploy)."),
       p::oneOf("section", "route=settings: scroll to this section.", false,
                {"account", "roots", "coding-agent", "flutter", "credentials", "signing", "competitors",
                 "github-pages", "notifications", "agent"}),
       p::oneOf("sheet",
                "Open a sheet: ship_ios / sync_asc over an app (route=app); shared_upload_key = Settings → Android "
                "signing → Create shared upload key, where the person types the keystore password (poll "
                "signing_shared_key_get).",
                false, {"ship_ios", "sync_asc", "shared_upload_key"}),
       p::oneOf("openPanel", "Open an embedded agent panel.", false, {"claude", "codex"})},
      "W I", full, {.positionals = Names{"route", "appId"}}));

  return tools;
}

}  // namespace tw
