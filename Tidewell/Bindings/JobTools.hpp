#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/JobEvent.hpp"
#include "TWExecution/JobManager.hpp"

namespace tw {

// The back ends of the job tools: the JSON forms of jobs and events, event windows, and the
// list, log, cancel and wait operations over the job manager. Stateless.
namespace JobTools {

inline constexpr std::int64_t windowByteBudget = 150000;
inline constexpr std::size_t lineClipBytes = 32768;

// Read from a job's persisted log file: the byte window read and the file's size.
struct LogTail {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::int64_t size = 0;
  std::string data;
  bool operator==(const LogTail&) const = default;
};
// (job id, from byte, max bytes) to the tail; size 0 for a job without a log file.
using TailReader = std::function<LogTail(const std::string& jobId, std::int64_t from, std::int64_t maxBytes)>;
using RecordReader = std::function<std::optional<JSONValue>(const std::string& jobId)>;
using Progress = std::function<void(const std::string& message)>;

// Exactly twelve characters of 0-9 and a-f.
bool isJobId(std::string_view text);
// "log", "status", "progress", "frame", "token"; "terminal" for done and error.
std::string_view kindName(const JobEvent& event);
std::string clipLine(const std::string& line);
JSONValue jobJSON(const JobSummary& summary, const std::optional<JobOutcome>& outcome);
JSONValue eventJSON(const JobEnvelope& envelope);
JSONValue window(const JobManager::Snapshot& snapshot, std::int64_t afterSeq, std::int64_t limit,
                 const std::optional<std::set<std::string>>& kinds);

JSONValue list(JobManager& jobs, bool includeDone, std::int64_t limit);
// Throws the not_found AgentError for an unknown job.
JSONValue logs(JobManager& jobs, const std::string& jobId, std::optional<std::int64_t> fromByte,
               std::optional<std::int64_t> maxBytes, std::optional<std::int64_t> afterSeq,
               std::optional<std::int64_t> limit, const TailReader& tail);
JSONValue cancel(JobManager& jobs, const std::string& jobId);
// Long-polls one job for up to 25 seconds; a stop request ends the wait with what was taken.
JSONValue wait(JobManager& jobs, const std::string& jobId, std::int64_t afterSeq, std::int64_t timeoutSec,
               std::int64_t maxEvents, const std::optional<std::set<std::string>>& kinds, const Progress& progress,
               const RecordReader& readRecord, std::stop_token stop = {});

}  // namespace JobTools
}  // namespace tw
