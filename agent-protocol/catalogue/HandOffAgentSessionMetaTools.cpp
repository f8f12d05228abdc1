#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

namespace {

using Names = std::vector<std::string>;

SchemaProperty scopeParam() { return param::text("scope", "metadata_writeback scope: all or a field name."); }

}  // namespace

std::vector<ToolDescriptor> handOffAgentSessionMetaTools() {
  using C = CommandCatalog;
  // The hand-off tools take the app first although it is optional: portfolio features omit it.
  const Names appAndFeature{"appId", "feature"};
  const Names kindAndApp{"kind", "appId"};
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "handoff_start", "Start a skill handoff",
      "Stage inputs, build the skill prompt and (by default) inject it into the app's embedded Claude/Codex session "
      "— the GUI's Generate/Run buttons. inject: false only stages and returns the prompt so the caller can do the "
      "work itself. A pending handoff of the same kind → conflict.handoff_pending unless restart.",
      {C::portfolioAppIdParam(), C::portfolioParam(),
       param::text("feature", "Feature id (see prompt_get with no feature for the list).", true),
       param::object("params",
                     "Feature params (per-feature list: prompt_get with no feature): locale, platform, scope/field, "
                     "text, rating, reviewerName, reviewId, crash, targets, contextBlock, referenceImages, "
                     "slashCommands, reviews, payload, appIds."),
       param::flag("inject", "Inject into the embedded session (default true).", true),
       param::oneOf("agent",
                    "Embedded agent. Default: the coding agent chosen in Settings (config codingAgent); gpt_image2 "
                    "generates images and always runs in codex.",
                    false, {"claude", "codex"}),
       param::text("model", "Model override for the session."),
       param::flag("openPanel", "Open the terminal panel (default true).", true),
       param::flag("restart", "Restart a pending handoff of the same kind.", false),
       param::flag("evict", "Allow evicting an idle session when the cap is reached (default true).", true),
       param::flag("confirm",
                   "Inject even though someone has typed into the open panel without submitting (otherwise "
                   "confirm_required).",
                   false)},
      "W H", ToolProfile::core, {.positionals = appAndFeature, .mutation = "handoff"}));

  tools.push_back(C::makeDescriptor(
      "handoff_status", "Handoff status",
      "Whether a handoff's result marker is pending, ready, missing, stale (staged > 15 min ago with no result) or "
      "staged (review inbox fetched, no handoff running), with the payload when ready. A pending status carries the "
      "embedded session (running, idleSeconds) and a hint when that session is not running. metadata_writeback "
      "markers are keyed by platform + locale (+ scope).",
      {C::portfolioAppIdParam(), C::portfolioParam(), param::text("feature", "Feature id.", true),
       C::platformOrBothParam(), C::localeOrAllParam(), scopeParam()},
      "R", ToolProfile::core, {.positionals = appAndFeature}));

  tools.push_back(C::makeDescriptor(
      "handoff_wait", "Wait for a handoff",
      "Long-poll a handoff's done marker (≤ 25 s per call); returns early when the embedded session running it is "
      "gone (status pending + hint). Refused from the embedded session that is executing it.",
      {C::portfolioAppIdParam(), C::portfolioParam(), param::text("feature", "Feature id.", true),
       C::timeoutSecParam(), C::platformOrBothParam(), C::localeOrAllParam(), scopeParam()},
      "R L", ToolProfile::core, {.positionals = appAndFeature}));

  tools.push_back(C::makeDescriptor(
      "handoff_clear", "Clear a handoff",
      "Clear a handoff's staged inputs and result markers. metadata_writeback markers are keyed by platform + "
      "locale (+ scope); portfolio features take portfolio: true.",
      {C::portfolioAppIdParam(), C::portfolioParam(), param::text("feature", "Feature id.", true),
       C::platformOrBothParam(), C::localeOrAllParam(), scopeParam(),
       param::object("params", "Feature params (see handoff_start); platform/locale/scope may also go here.")},
      "W I", ToolProfile::full, {.positionals = appAndFeature, .mutation = "handoff"}));

  tools.push_back(C::makeDescriptor(
      "prompt_get", "Get a skill prompt",
      "The prompt text a skill handoff would inject (no staging). Omit feature to list every feature with its skill "
      "availability.",
      {param::text("feature", "Feature id."), param::text("appId", "App id (app-scoped features)."),
       C::localeOrAllParam(), C::platformOrBothParam(),
       param::object("params", "Feature params (see handoff_start).")},
      "R", ToolProfile::core, {.positionals = Names{"feature", "appId"}}));

  tools.push_back(C::makeDescriptor(
      "agent_session_list", "List embedded sessions",
      "Embedded Claude/Codex sessions with status, engine (structured = native conversation over the CLI's machine "
      "protocol; terminal = legacy PTY), phase (connecting|idle|working|ended), pending prompts, conversation id, "
      "idle time and panel subscribers.",
      {param::oneOf("kind", "Filter by agent kind.", false, {"claude", "codex"})}, "R", ToolProfile::full,
      {.positionals = Names{"kind"}}));

  tools.push_back(C::makeDescriptor(
      "agent_session_inject", "Send a message to a session",
      "Send text to an embedded session (spawns it if needed; a stopped structured session resumes its "
      "conversation). Structured sessions take it as a message of its own — it never merges with a person's draft "
      "— and queue it if a turn is running; trailingNewline false puts the text into the open panel's composer "
      "instead of sending. Terminal sessions get a bracketed paste + Return. Refused on the caller's own session; "
      "on a terminal session confirm_required when a human has an unsubmitted line in the open panel.",
      {C::agentKindParam(), C::portfolioAppIdParam(), C::portfolioParam(), param::text("text", "Text to send.", true),
       param::flag("trailingNewline",
                   "Send it (default true); false leaves it in the panel's composer (structured) or types it without "
                   "Return (terminal).",
                   true),
       param::textList("imagePaths", "Absolute paths of images to attach (structured sessions)."),
       param::integer("settleMs",
                      "Terminal sessions only: pause between paste and Return (default 500; 1500 when the text "
                      "starts with /).",
                      false, 0.0, 10000.0),
       param::flag("openPanel", "Open the panel (default true).", true),
       param::flag("confirm",
                   "Terminal sessions: inject even though someone has typed into the open panel without submitting "
                   "(otherwise confirm_required).",
                   false)},
      "W H", ToolProfile::full, {.positionals = kindAndApp}));

  tools.push_back(C::makeDescriptor(
      "agent_session_control", "Control a session",
      "Spawn, restart (a fresh conversation), kill, interrupt the running turn, switch model (Claude switches the "
      "live conversation; Codex restarts) or open/close the panel. kill/restart (and a Codex set_model) need confirm "
      "when a panel is open (a human may be using it).",
      {C::agentKindParam(), C::portfolioAppIdParam(), C::portfolioParam(),
       param::oneOf("action", "Action.", true,
                    {"spawn", "restart", "kill", "interrupt", "set_model", "open_panel", "close_panel"}),
       param::text("model", "Model override (spawn/restart/set_model; omit on set_model for the CLI default)."),
       param::flag("clearModel", "Drop the model override on restart.", false), C::variantConfirmParam()},
      "W D", ToolProfile::full, {.positionals = kindAndApp}));

  tools.push_back(C::makeDescriptor(
      "agent_session_read", "Read a session's conversation",
      "The conversation so far as text — structured sessions: messages, tool calls and notices plus phase, model, "
      "conversation id and pending prompts with their ids (answer with agent_session_respond); terminal sessions: "
      "the scrollback tail, ANSI stripped. Optionally just the last fenced code block of the agent's replies.",
      {C::agentKindParam(), param::text("appId", "App id; omit for the portfolio-wide session."),
       param::integer("tailBytes", "Characters from the end (default 16 KiB, ≤ 64 KiB).", false, 1.0, 65536.0),
       param::flag("extractFence", "Return the last fenced block only.", false)},
      "R", ToolProfile::full, {.positionals = kindAndApp}));

  tools.push_back(C::makeDescriptor(
      "agent_session_respond", "Answer a session's prompt",
      "Answer a permission prompt or question an embedded structured session is waiting on (ids from "
      "agent_session_read / agent_session_list). allow / allow_always need \"allow destructive\" (Settings → Agent "
      "access) — approving a tool runs it; deny always works. Refused on the caller's own session.",
      {C::agentKindParam(), C::portfolioAppIdParam(), C::portfolioParam(),
       param::text("requestId", "The pending prompt's id.", true),
       param::oneOf("decision",
                    "allow | allow_always (don't ask again for this kind of action, this session) | deny | answer "
                    "(questions).",
                    true, {"allow", "allow_always", "deny", "answer"}),
       C::exampleParam("answers", "decision answer: question id → chosen label (string) or labels (array).", false,
                       JSONValue::object({{"Do you prefer red or blue?", JSONValue("Blue")}}),
                       SchemaType::object()),
       param::text("message", "decision deny: why, passed to the agent.")},
      "W", ToolProfile::full, {.positionals = kindAndApp}));

  tools.push_back(C::makeDescriptor(
      "agent_activity_get", "Agent activity",
      "Live and historical MCP usage through this gateway (the Agents screen): connections (who — origin, client, "
      "embedded panel, cwd, peer pid), in-flight calls with elapsed ms, finished calls (tool, caller, app, "
      "duration, outcome ok|error|cancelled|failed, error code) and per-tool stats (calls, outcomes, "
      "avg/p50/p95/max ms); bursts lists callers sustaining 2+ calls a second — usually a script polling in a "
      "loop. Argument values and results are never recorded — only argument key names and result size.",
      {C::includeParam({"connections", "active", "history", "tools"}, "Sections to include; omit for all."),
       param::integer("limit", "Max history rows, newest first (default 50).", false, 1.0, 500.0, JSONValue(50)),
       param::text("tool", "Only calls of this tool."),
       param::text("origin", "Only calls from this origin (agent:claude-code, agent:codex, cli)."),
       param::oneOf("outcome", "Only calls with this outcome.", false, {"ok", "error", "cancelled", "failed"}),
       param::flag("includeClosed", "Include recently closed connections (default true).", true)},
      "R", ToolProfile::full, {.positionals = Names{}, .allowedBeforeReady = true}));

  tools.push_back(C::makeDescriptor(
      "doctor", "System Doctor",
      "get = the cached Doctor report; run = kick off a run if idle and return {running: true, report: cached} "
      "immediately. Fix commands are returned as text, never executed.",
      {param::oneOf("action", "get or run.", true, {"get", "run"})}, "R O", ToolProfile::core,
      {.positionals = Names{"action"}, .allowedBeforeReady = true}));

  tools.push_back(C::makeDescriptor(
      "describe", "Describe a tool",
      "Full descriptor of any catalog tool (schema, hints, CLI form, job phases) — reaches tools outside the core "
      "profile. Without tool: the index of every tool {name, title, hints, profile}, optionally filtered by query. "
      "An unknown name returns not_found with candidates.",
      {param::text("tool", "Tool name (omit for the index)."),
       param::text("query", "Index filter: substring of a tool's name or title.")},
      "R", ToolProfile::coreHelper, {.positionals = Names{"tool"}, .allowedBeforeReady = true}));

  tools.push_back(C::makeDescriptor(
      "call", "Call any tool",
      "Invoke any catalog tool by name with identical validation, guardrails and confirm enforcement — the core "
      "profile's route to the full catalog.",
      {param::text("tool", "Tool name.", true), param::object("args", "Arguments for the tool (default {}).")}, "D",
      ToolProfile::coreHelper, {.positionals = Names{"tool"}}));
  return tools;
}

}  // namespace tw
