#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

namespace {
using C = CommandCatalog;
namespace p = param;
using Names = std::vector<std::string>;
using catalogue_profiles::core;
}  // namespace

std::vector<ToolDescriptor> jobEventTools() {
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "job_list", "List jobs", "Active jobs (and optionally retained finished ones) with kind, meta and origin.",
      {p::flag("includeDone", "Include retained finished jobs."),
       p::integer("limit", "Max jobs (default 100).", false, 1.0, 1000.0)},
      "R", core));

  tools.push_back(C::makeDescriptor(
      "job_wait", "Wait on a job",
      "Long-poll a job's event ring: returns events after afterSeq, or on the terminal event, or at timeoutSec. "
      "Result: {events, nextSeq, done, exitCode?, errorMessage?, errorTail? (a failed job's last stderr lines), "
      "gap, evicted}. Evicted deploy/dSYM jobs fall back to their durable record.",
      {p::text("jobId", "Job id.", true),
       p::integer("afterSeq", "Return events with seq > afterSeq (default 0).", false, 0.0, std::nullopt,
                  JSONValue(0)),
       C::timeoutSecParam(),
       p::integer("maxEvents", "Max events per call (default 400).", false, 1.0, 1000.0, JSONValue(400)),
       C::choicesParam("kinds", "Event kinds to include (default all).", false,
                       {"log", "status", "progress", "frame", "token"})},
      "R L", core, {.positionals = Names{"jobId"}}));

  tools.push_back(C::makeDescriptor(
      "job_logs", "Read job logs",
      "Read a job's persisted log by byte window (deploys, dSYM uploads) or its event ring by sequence window.",
      {p::text("jobId", "Job id.", true), p::integer("fromByte", "Byte offset into the log file.", false, 0.0),
       p::integer("maxBytes",
                  "Max bytes (default 120 KB, ≤ 150 KB — the result must fit the 200 KB cap once JSON-escaped).",
                  false, 1.0, 150000.0),
       p::integer("afterSeq", "Ring events with seq > afterSeq.", false, 0.0),
       p::integer("limit", "Max ring events.", false, 1.0, 1000.0)},
      "R", core, {.positionals = Names{"jobId"}}));

  tools.push_back(C::makeDescriptor(
      "job_cancel", "Cancel a job",
      "Invoke the job's cancel hook — deploy, run, dSYM upload, pull, Sync from ASC, Firebase create/provision, "
      "Ship to iOS, release submission, sweep. app_create has none (flutter create is killed after 300 s); "
      "cancelled: false means nothing was interrupted. Interrupting is reversible by re-running, so no confirm.",
      {p::text("jobId", "Job id.", true)}, "W I", core, {.positionals = Names{"jobId"}, .mutation = "jobs"}));

  tools.push_back(C::makeDescriptor(
      "events_wait", "Wait for events",
      "Long-poll app-wide events after afterSeq: file changes, config changes, device hot-plug, aggregator "
      "snapshots, job terminals, agent mutations, run/deploy/store-state adoption events. Result: {events, nextSeq, "
      "gap, launch}; reset: true when afterSeq came from an earlier app launch (seqs restart at 1) — the window "
      "then replays from the start. Pass the previous result's launch back so a cursor from a short earlier launch "
      "is caught too.",
      {p::integer("afterSeq", "Return events with seq > afterSeq (0 = from the oldest retained).", false, 0.0,
                  std::nullopt, JSONValue(0)),
       C::timeoutSecParam(), p::text("launch", "The launch id from the previous result (detects an app relaunch)."),
       C::choicesParam("kinds", "Event kinds to include (default all).", false,
                       {"file", "config", "run_device", "aggregator", "job_terminal", "mutation", "run_state",
                        "deploy_started", "store_state", "answers"})},
      "R L", core));

  return tools;
}

}  // namespace tw
