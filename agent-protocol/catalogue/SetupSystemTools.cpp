#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

namespace {
using C = CommandCatalog;
namespace p = param;
using catalogue_profiles::core;
using catalogue_profiles::full;
}  // namespace

std::vector<ToolDescriptor> setupSystemTools() {
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "setup_status", "Getting-started checklist",
      "What stands between the person and their apps on Google Play and the App Store. Call it first when the "
      "person is new or asks how to make or publish an app, and again after each step. Only what creating and "
      "publishing an app requires — the optional features (analytics, AdMob revenue, crash reports, …) are "
      "extras_status, for after the first release. account: developer tools, apps folder, developer identity, the "
      "store developer accounts, the Google Play key, the App Store Connect key, Apple Team ID / Apple ID, the "
      "shared Android upload key. apps: each app's release steps (buildApp while the app is still Flutter's "
      "starter counter — version 1 comes first; package name, signing + fastlane, the store app records, "
      "questionnaires, privacy policy, Play Console's console-only release steps). Every step: {id, done, "
      "required, summary, how} — how names the tool to call (with example args), the bundled skill to follow "
      "(read it with skill_get; browser skills drive the person's Chrome through your browser tools), a Terminal "
      "command, and personOnly: what only the person can do (sign-ups, payments, passwords, terms). next is the "
      "first open required step; setup_guide(task: <step id>, appId) gives any step's step-by-step runbook. With "
      "no app yet, firstApp holds app ideas, what keeps a first app easy to publish, the build-and-try loop and "
      "messages to suggest to the person. language: talk to the person in their language — everything here is "
      "English for you — and which language Tidewell's screens are in, for before they write. No network; "
      "refresh re-probes the developer tools.",
      {p::text("appId", "Only this app's release steps (default: every app)."),
       p::flag("refresh", "Re-probe the developer tools (a fresh login-shell PATH) instead of the cached check.")},
      "R", core, {.positionals = std::vector<std::string>{"appId"}}));

  tools.push_back(C::makeDescriptor(
      "skill_get", "Read a bundled skill",
      "Read a skill Tidewell ships, to follow it yourself: kel-app-to-stores (the getting-started playbook), the "
      "store-console chores in the person's Chrome (kel-play-api-access-browser, kel-play-create-app-browser, "
      "kel-play-release-browser, kel-asc-api-key-browser, kel-asc-create-app-browser, the questionnaire browser "
      "skills), signing, store listings, screenshots, questionnaires, privacy policies, AdMob, Firebase. Without "
      "name: the index {name, description, browser}. With name: the SKILL.md text, files (its other files; read "
      "one with file) and environment — the TW_* values the skill reads (pass appId for an app's skill); envFile "
      "exports them, so run each shell snippet from the skill as `source <envFile> && …`. An unknown name returns "
      "not_found with candidates.",
      {p::text("name", "Skill folder name (omit for the index)."),
       p::text("file",
               "A file inside the skill, relative to its folder (e.g. references/play-console.md); omit for "
               "SKILL.md."),
       p::text("appId",
               "The app the skill works on: adds TW_SESSION_APP and projectPath (run the skill from that folder).")},
      "R", core, {.positionals = std::vector<std::string>{"name"}}));

  tools.push_back(C::makeDescriptor(
      "extras_status", "Optional features",
      "Tidewell's optional features — none needed to create or publish an app, so they are NOT part of "
      "setup_status: review inbox and replies, daily active users and retention (Firebase / GA4), AdMob revenue, "
      "crash reports (Crashlytics via BigQuery), Play Console reports, Firebase project setup, landing pages and "
      "hosted privacy policies. Each: {id, name, gives, status ready|partial|not_set_up, needs (each done or not), "
      "perApp, how, verify}; plus addToAnApp (ads, in-app review prompt, Firebase — skills, no keys). Offer them "
      "after the first release, one at a time, only if the person wants them; skill_get kel-tidewell-extras walks "
      "through each. Reads the cached logins report (≤ 30 min); refresh re-checks the logins live.",
      {p::flag("refresh",
               "Re-check the logins (Google sign-in, service accounts, Firebase CLI) live instead of the cached "
               "report.")},
      "R", core));

  tools.push_back(C::makeDescriptor(
      "setup_guide", "Step-by-step runbook for one setup task",
      "The exact steps for one setup task — what Tidewell's \"Ask Your Agent\" buttons hand you: the person "
      "pastes a message naming a task (and appId), and this says how to do it. task: get_started (everything "
      "setup_status lists, in order), a setup_status step id — account: developer_tools (any tools.* item), doctor "
      "(whatever Tidewell's Doctor flags), apps_folder, identity, play_developer_account, play_key (also "
      "playAccess), apple_developer_account, asc_key (also ascAccess), apple_identity, shared_upload_key, "
      "first_app; app: release (all of the app's open steps), buildApp, androidPackage, androidSigning, "
      "playAppRecord, androidForms, playRelease, iosProject, iosBundle, iosSigning, iosStoreRecord, iosForms, "
      "iosRelease, privacyPolicy — an optional feature from extras_status: extras (all of them), review_replies, "
      "analytics, admob_revenue, crash_reports, play_reports, firebase_cli, landing_pages — or something to add to "
      "an app: ads, review_prompt, firebase. Returns {task, title, scope, goal, app, status (live, from "
      "setup_status / extras_status: done, summary, how), steps (in order — do, tool with example args, skill, "
      "note), personOnly (what only the person can do), skill {name, read}, verify (how to check it worked), "
      "afterwards, rules, instructions (all of it as text)}. App tasks need appId; features take one for the "
      "app's own part. Without task: the list of tasks.",
      {p::text("task", "Task id (omit to list them)."),
       p::text("appId",
               "The app — required for app tasks (release, buildApp, androidSigning, …, ads, review_prompt, "
               "firebase); optional for features with a per-app part.")},
      "R", core, {.positionals = std::vector<std::string>{"task", "appId"}}));

  tools.push_back(C::makeDescriptor(
      "terminal_run", "Run a command in Terminal",
      "Open Terminal with a command for the person to run: it shows the command and waits for them to press "
      "Enter (or Ctrl-C). For hosts without a shell (Claude Desktop chat) and for commands that need the person — "
      "a password prompt (sudo, the Homebrew installer), a browser sign-in (gcloud, firebase login, gh auth "
      "login). Nothing runs until they press Enter, and the output stays in their Terminal: ask them how it went.",
      {p::text("command", "The shell command (bash).", true),
       p::text("label", "One line saying what it does (shown above the command).")},
      "W", full, {.positionals = std::vector<std::string>{"command"}}));

  tools.push_back(C::makeDescriptor(
      "system_get", "System status",
      "Tidewell version, boot phase, API quota counters, cert/profile expiry watchdog, socket and helper info.",
      {C::includeParam({"version", "phase", "quota", "cert_watchdog", "socket", "helper"},
                       "Sections to include; omit for all."),
       p::flag("refreshCertWatchdog", "Recompute the cert/profile expiry state now (reads key files).")},
      "R", core, {.allowedBeforeReady = true}));

  tools.push_back(C::makeDescriptor(
      "system_errors", "Read the error log",
      "Tidewell's persistent error journal, newest first: error toasts, failed agent tool calls (with code and "
      "argument keys), failed jobs (with their stderr tail), boot failures and crash reports of TW's own "
      "processes. Rotated by size and age (a few MB at most); secrets redacted. Use it to see what went wrong "
      "recently and what to improve. summary groups identical records.",
      {p::integer("limit", "Max records (default 100).", false, 1.0, 1000.0),
       p::text("since", "ISO 8601 time; only newer records."),
       p::oneOf("source", "Only one source.", false, {"toast", "agent_tool", "job", "crash_report", "boot"}),
       p::oneOf("level", "Only errors or only warnings.", false, {"error", "warning"}),
       p::text("query", "Case-insensitive substring of the message or category."),
       p::flag("summary", "Also group the returned records by source + category + message.")},
      "R", core, {.allowedBeforeReady = true}));

  tools.push_back(C::makeDescriptor(
      "system_logins", "External logins",
      "Every external login Tidewell depends on — Google user ADC (AdMob, Firebase provisioning), the Play / "
      "Google service accounts, the App Store Connect API key, Apple signing certificates + profiles, Firebase "
      "CLI, Claude Code, Codex, GitHub push. Each row: state ok|expiring|renew|unverified|not_set_up, summary, "
      "account, expiresAt with expiry exact|estimated|never|unknown, usedBy (the features it powers) and renewal "
      "actions (Terminal commands + console URLs, returned as text, never executed — a sign-in is the user's to "
      "do). Serves the cached report (≤ 30 min old, also what the Portfolio Logins tile shows); refresh re-checks "
      "live in a few seconds (token mints, one ASC call, CLI status commands). Call it when a tool returns "
      "needs_reauth or an auth error.",
      {p::flag("refresh", "Re-check every login now instead of serving the cached report (≤ 30 min old)."),
       p::flag("problemsOnly", "Only rows in renew, expiring or unverified state.")},
      "R O", core));

  tools.push_back(C::makeDescriptor(
      "system_update", "Tidewell updates",
      "Reports the version of this copy and the newest release published on Tidewell's release feed; while that "
      "release is newer the app shows a banner, a status-bar pill and a notification. action=status: installed, "
      "latest {version, build, publishedAt, critical, notes, minimumOS}, updateAvailable, needsNewerMacOS, phase "
      "idle|downloading|verifying|ready|failed (+ error), lastCheckedAt. action=check asks the release feed now, "
      "then answers like status. install (needs confirm: true): download the release, verify its checksum and "
      "that it is signed by the same team, then quit and reopen Tidewell on it — this ends embedded agent "
      "sessions (the caller's too), and while tasks run the person is asked first; a declined quit leaves it "
      "staged for the next quit.",
      {p::oneOf("action", "What to do.", true, {"status", "check", "install"}), C::variantConfirmParam()}, "W D O",
      full, {.positionals = std::vector<std::string>{"action"}, .mutation = "system"}));

  return tools;
}

}  // namespace tw
