// "job_list", "job_wait", "job_logs", "job_cancel" and "events_wait": reading the arguments and
// handing them to the job back ends and the event log.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/JobTools.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/PendingServices.hpp"

namespace tw::AgentBindings {

namespace {

constexpr std::int64_t kMaxEventsWaitSeconds = 25;

// No list selects every kind; an empty list selects none, so only the terminal events show.
std::optional<std::set<std::string>> kindsArgument(const ToolArguments& args) {
  auto kinds = args.stringArray("kinds");
  if (!kinds) return std::nullopt;
  return std::set<std::string>(kinds->begin(), kinds->end());
}

// The lane runner's own reader of a job's saved log, shared with the deploy screen.
JobTools::LogTail jobLogTail(const FastlaneRunner& runner, const std::string& jobId, std::int64_t from,
                             std::int64_t maxBytes) {
  FastlaneRunner::LogTail read = runner.tail(jobId, from, maxBytes);
  return JobTools::LogTail{read.from, read.to, read.size, std::move(read.data)};
}

}  // namespace

bool isWellFormedJobId(std::string_view jobId) { return JobTools::isJobId(jobId); }

std::optional<JSONValue> archivedJobRecord(const std::filesystem::path& jobsFolder, const std::string& jobId) {
  if (!JobTools::isJobId(jobId)) return std::nullopt;
  std::ifstream in(jobsFolder / (jobId + ".json"), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  try {
    return JSONValue::parse(bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace detail {

Handler jobListHandler(AppServices& services) {
  return [jobs = services.jobs](const ToolCall& call) -> JSONValue {
    return JobTools::list(*jobs, call.args.boolValue("includeDone", false), call.args.intValue("limit", 100));
  };
}

Handler jobWaitHandler(AppServices& services) {
  return [jobs = services.jobs, jobsFolder = services.paths.jobsDirectory()](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string jobId = args.requireString("jobId");
    return JobTools::wait(
        *jobs, jobId, args.intValue("afterSeq", 0), args.intValue("timeoutSec", 20), args.intValue("maxEvents", 400),
        kindsArgument(args), call.progress,
        [jobsFolder](const std::string& id) { return archivedJobRecord(jobsFolder, id); }, call.cancellation);
  };
}

Handler jobLogsHandler(AppServices& services) {
  return [jobs = services.jobs, runner = services.fastlaneRunner](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string jobId = args.requireString("jobId");
    return JobTools::logs(*jobs, jobId, args.intValue("fromByte"), args.intValue("maxBytes"), args.intValue("afterSeq"),
                          args.intValue("limit"),
                          [&runner](const std::string& id, std::int64_t from, std::int64_t maxBytes) {
                            return jobLogTail(*runner, id, from, maxBytes);
                          });
  };
}

Handler jobCancelHandler(AppServices& services) {
  return [jobs = services.jobs](const ToolCall& call) -> JSONValue {
    return JobTools::cancel(*jobs, call.args.requireString("jobId"));
  };
}

Handler eventsWaitHandler(const Surface& surface) {
  return [wait = surface.eventsWait](const ToolCall& call) -> JSONValue {
    if (!wait) throw ServiceUnavailable("Event log");
    const ToolArguments& args = call.args;
    const std::int64_t timeout = std::clamp<std::int64_t>(args.intValue("timeoutSec", 20), 0, kMaxEventsWaitSeconds);
    return wait(args.intValue("afterSeq", 0), kindsArgument(args), timeout, args.string("launch"), call.cancellation);
  };
}

}  // namespace detail
}  // namespace tw::AgentBindings
