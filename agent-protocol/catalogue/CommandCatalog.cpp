#include "agent-protocol/catalogue/CommandCatalog.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "TWCore/Digest.hpp"
#include "agent-protocol/AgentLanguage.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

namespace {

void append(std::vector<ToolDescriptor>& into, std::vector<ToolDescriptor> group) {
  for (auto& descriptor : group) into.push_back(std::move(descriptor));
}

std::vector<ToolDescriptor> assemble() {
  std::vector<ToolDescriptor> all;
  all.reserve(117);
  append(all, setupSystemTools());
  append(all, configurationPortfolioTools());
  append(all, appTools());
  append(all, jobEventTools());
  append(all, runTools());
  append(all, metadataStorePullTools());
  append(all, assetTools());
  append(all, questionnaireTools());
  // ship_ios_run closes the eighth group, after the signing and credential tools.
  std::vector<ToolDescriptor> release = releaseStoreStateDeployTools();
  std::optional<ToolDescriptor> shipIOS;
  if (!release.empty() && release.back().name == "ship_ios_run") {
    shipIOS = std::move(release.back());
    release.pop_back();
  }
  append(all, std::move(release));
  append(all, signingCredentialTools());
  if (shipIOS) all.push_back(std::move(*shipIOS));
  append(all, privacyReviewCompetitorTools());
  append(all, firebaseAnalyticsTools());
  append(all, handOffAgentSessionMetaTools());
  return all;
}

using NameTable = std::unordered_map<std::string_view, const ToolDescriptor*>;

const NameTable& byName() {
  static const NameTable table = [] {
    const auto& all = CommandCatalog::all();
    NameTable names;
    names.reserve(all.size());
    for (const auto& descriptor : all) {
      if (!names.emplace(descriptor.name, &descriptor).second) {
        // A duplicate name is a build mistake in the tables; never serve such a catalogue.
        std::fprintf(stderr, "duplicate agent tool name in the catalogue: %s\n", descriptor.name.c_str());
        std::abort();
      }
    }
    return names;
  }();
  return table;
}


}  // namespace

const std::vector<ToolDescriptor>& CommandCatalog::all() {
  static const std::vector<ToolDescriptor> descriptors = assemble();
  return descriptors;
}

const ToolDescriptor* CommandCatalog::descriptor(std::string_view name) {
  const auto& table = byName();
  auto found = table.find(name);
  return found == table.end() ? nullptr : found->second;
}

std::vector<ToolDescriptor> CommandCatalog::tools(std::string_view profile) {
  const bool core = profile == "core";
  std::vector<ToolDescriptor> offered;
  for (const auto& descriptor : all()) {
    const bool keep = core ? descriptor.profile != ToolProfile::full : descriptor.profile != ToolProfile::coreHelper;
    if (keep) offered.push_back(descriptor);
  }
  return offered;
}

std::string CommandCatalog::hashOf(const std::vector<ToolDescriptor>& descriptors) {
  std::string bytes;
  try {
    JSONValue::Array entries;
    entries.reserve(descriptors.size());
    for (const auto& descriptor : descriptors) entries.push_back(descriptor.listingEntry());
    bytes = JSONValue(std::move(entries)).encoded(false);
  } catch (...) {
    bytes.clear();  // hashed over no bytes, as documented
  }
  return sha256Hex(bytes);
}

const std::string& CommandCatalog::catalogHash() {
  static const std::string hash = hashOf(all());
  return hash;
}

const std::vector<std::string>& CommandCatalog::destructiveToolNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const auto& descriptor : all()) {
      if (descriptor.traits.destructive) list.push_back(descriptor.name);
    }
    return list;
  }();
  return names;
}

const std::string& CommandCatalog::serverInstructions() {
  static const std::string text = [] {
    const std::vector<std::string> lines{
        "Tidewell exposes every GUI action as a tool. Conventions:",
        "• Language: " + AgentLanguage::conversationBase() +
            " Before they have written anything, setup_status's language says which language Tidewell's screens "
            "are in.",
        "• Start here: when the person is new, or asks how to make an app or publish it on Google Play or the App "
        "Store, read the get_started prompt (or skill_get kel-app-to-stores) and call setup_status — it lists "
        "what is done and the next step, with the tool or skill that does it. It covers only what publishing "
        "needs. No app yet, or no idea what to make? setup_status's firstApp block and the make_an_app prompt "
        "carry app ideas, the build-and-try loop and messages to suggest to the person. Analytics, AdMob revenue, "
        "crash reports and other optional features are separate (extras_status, the set_up_extras prompt): "
        "mention them once the first app is out, never as part of first setup.",
        "• \"Ask Your Agent\": Tidewell's setup screens give the person a message to paste that names "
        "setup_guide(task, appId) — call it first: its runbook lists the exact tools, skill, the person's part "
        "and how to check the result. Every setup_status / extras_status id is a task.",
        "• No shell (e.g. Claude Desktop chat)? terminal_run opens Terminal with a command for the person to run.",
        "• Jobs: long operations return a jobId. Poll with job_wait(jobId, afterSeq, timeoutSec ≤ 25) until done; "
        "job_logs reads persisted logs; job_cancel interrupts. events_wait long-polls app-wide events (file "
        "changes, job terminals, agent mutations).",
        "• Confirm: destructive tools need confirm: true. Without it they return confirm_required with a preview "
        "— the same one the GUI shows. Tools with a dry run default to dryRun: true.",
        "• Errors are business results: isError with {error: {code, message, …}}. Codes: not_ready, bad_input, "
        "not_found, not_configured, precondition_failed, conflict, validation_failed, confirm_required, "
        "rate_limited, busy, denied, self_reference, upstream_failed, tool_missing, timeout, app_unavailable, "
        "internal, cancelled. A not_found for a tool, feature or app carries candidates.",
        "• Status-shaped reads (analytics, competitors, Firebase) return status: ok|needs_reauth|needs_*|error.",
        "• Profiles: core lists ~40 tools; describe() with no tool lists every tool (filter with query), "
        "describe(tool) gives one schema, and call(tool, args) reaches the rest.",
        "• system_errors reads Tidewell's own error log (failed tools, jobs, toasts, crashes).",
        "• Self-reference: from inside an Tidewell embedded session, tools that would wait on that same session "
        "(handoff_wait, ship_ios_run, injecting into yourself) are refused; stage with handoff_start(inject: "
        "false) and do the work yourself.",
        "• Paths are absolute; secrets accept a …File path instead of a literal and are never echoed.",
    };
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) joined += "\n";
      joined += lines[i];
    }
    return joined;
  }();
  return text;
}

}  // namespace tw
