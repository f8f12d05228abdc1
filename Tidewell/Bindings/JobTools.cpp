#include "Tidewell/Bindings/JobTools.hpp"

#include <algorithm>
#include <chrono>

#include "TWCore/ISODate.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/NumberText.hpp"

namespace tw::JobTools {

namespace {

constexpr std::int64_t kDefaultLogBytes = 120000;
constexpr std::int64_t kMaxLogBytes = 150000;
constexpr std::int64_t kDefaultRingLimit = 500;
constexpr std::int64_t kMaxRingLimit = 1000;
constexpr std::int64_t kMaxWaitSeconds = 25;
constexpr std::int64_t kMaxEvents = 1000;
constexpr std::int64_t kProgressEvery = 50;

std::int64_t encodedSize(const JSONValue& value) {
  try {
    return static_cast<std::int64_t>(value.encoded().size());
  } catch (const std::exception&) {
    return 0;
  }
}

JSONValue texts(const std::vector<std::string>& lines) {
  JSONValue::Array list;
  for (const auto& line : lines) list.emplace_back(line);
  return JSONValue(std::move(list));
}

JSONValue textMap(const std::map<std::string, std::string>& map) {
  JSONValue json = JSONValue::object();
  for (const auto& [key, value] : map) json.set(key, value);
  return json;
}

bool wanted(const JobEvent& event, const std::optional<std::set<std::string>>& kinds) {
  return !kinds || event.isTerminal() || kinds->contains(std::string(kindName(event)));
}

void addOutcomeFields(JSONValue& result, const JobOutcome& outcome) {
  if (outcome.exitCode) result.set("exitCode", static_cast<std::int64_t>(*outcome.exitCode));
  if (outcome.errorMessage) result.set("errorMessage", *outcome.errorMessage);
  if (!outcome.errorTail.empty()) result.set("errorTail", texts(outcome.errorTail));
}

// Where a job known only by its record file stands.
bool recordSaysDone(const JSONValue& record) {
  static const std::set<std::string, std::less<>> terminal{"succeeded", "failed", "cancelled", "done", "error"};
  const JSONValue* status = record["status"];
  const std::string text = status && status->stringPointer() ? *status->stringPointer() : "unknown";
  if (terminal.contains(text)) return true;
  const JSONValue* finished = record["finishedAt"];
  return finished && finished->stringPointer();
}

}  // namespace

bool isJobId(std::string_view text) {
  return text.size() == 12 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string_view kindName(const JobEvent& event) {
  struct Visitor {
    std::string_view operator()(const JobEvent::Log&) const { return "log"; }
    std::string_view operator()(const JobEvent::Status&) const { return "status"; }
    std::string_view operator()(const JobEvent::Progress&) const { return "progress"; }
    std::string_view operator()(const JobEvent::Frame&) const { return "frame"; }
    std::string_view operator()(const JobEvent::Token&) const { return "token"; }
    std::string_view operator()(const JobEvent::Done&) const { return "terminal"; }
    std::string_view operator()(const JobEvent::Error&) const { return "terminal"; }
  };
  return std::visit(Visitor{}, event.value);
}

std::string clipLine(const std::string& line) {
  if (line.size() <= lineClipBytes) return line;
  std::string kept = line.substr(0, lineClipBytes);
  // A character cut in half by the limit becomes one replacement character.
  std::size_t lead = kept.size();
  while (lead > 0 && kept.size() - lead < 4 && (static_cast<unsigned char>(kept[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const auto first = static_cast<unsigned char>(kept[lead - 1]);
    std::size_t length = first < 0x80           ? 1
                         : (first >> 5) == 0x6  ? 2
                         : (first >> 4) == 0xE  ? 3
                         : (first >> 3) == 0x1E ? 4
                                                : 1;
    if (first >= 0x80 && kept.size() - (lead - 1) < length) kept.replace(lead - 1, std::string::npos, "\xEF\xBF\xBD");
  }
  return kept + " \u2026 [clipped " + NumberText::integer(static_cast<std::int64_t>(line.size() - lineClipBytes)) +
         " bytes]";
}

JSONValue jobJSON(const JobSummary& summary, const std::optional<JobOutcome>& outcome) {
  auto origin = summary.meta.find("origin");
  JSONValue json = JSONValue::object({
      {"jobId", summary.id},
      {"kind", summary.kind},
      {"createdAt", ISODate::plain(summary.createdAt)},
      {"meta", textMap(summary.meta)},
      {"origin", origin == summary.meta.end() ? std::string("gui") : origin->second},
      {"done", outcome.has_value()},
  });
  if (auto appId = summary.meta.find("appId"); appId != summary.meta.end()) json.set("appId", appId->second);
  if (outcome) {
    json.set("finishedAt", ISODate::plain(outcome->finishedAt));
    addOutcomeFields(json, *outcome);
    json.set("evicted", outcome->evicted);
  }
  return json;
}

JSONValue eventJSON(const JobEnvelope& envelope) {
  JSONValue json = JSONValue::object({{"seq", envelope.seq}});
  const JobEvent& event = envelope.event;
  if (const auto* log = event.as<JobEvent::Log>()) {
    json.set("type", "log");
    json.set("stream", toString(log->stream));
    json.set("line", clipLine(log->line));
    json.set("ts", ISODate::plain(log->ts));
  } else if (const auto* status = event.as<JobEvent::Status>()) {
    json.set("type", "status");
    json.set("phase", status->phase);
    if (status->pid) json.set("pid", static_cast<std::int64_t>(*status->pid));
    if (status->attempt) json.set("attempt", *status->attempt);
    if (!status->detail.empty()) json.set("detail", textMap(status->detail));
  } else if (const auto* progress = event.as<JobEvent::Progress>()) {
    json.set("type", "progress");
    json.set("percent", progress->percent);
    json.set("step", progress->step);
  } else if (const auto* frame = event.as<JobEvent::Frame>()) {
    json.set("type", "frame");
    json.set("number", frame->frame.number);
    json.set("buildMs", frame->frame.buildMs);
    json.set("rasterMs", frame->frame.rasterMs);
    json.set("totalMs", frame->frame.totalMs);
    json.set("budgetMs", frame->frame.budgetMs);
    json.set("phase", toString(frame->frame.phase));
  } else if (const auto* token = event.as<JobEvent::Token>()) {
    json.set("type", "token");
    json.set("token", token->token);
  } else if (const auto* done = event.as<JobEvent::Done>()) {
    json.set("type", "done");
    json.set("exitCode", static_cast<std::int64_t>(done->exitCode));
  } else if (const auto* error = event.as<JobEvent::Error>()) {
    json.set("type", "error");
    json.set("message", error->message);
  }
  return json;
}

JSONValue window(const JobManager::Snapshot& snapshot, std::int64_t afterSeq, std::int64_t limit,
                 const std::optional<std::set<std::string>>& kinds) {
  const std::size_t taken =
      std::min<std::size_t>(snapshot.events.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 1)));
  std::size_t consumed = taken;
  JSONValue::Array events;
  std::int64_t bytes = 0;
  std::optional<std::int64_t> cursor;
  for (std::size_t i = 0; i < taken; ++i) {
    const JobEnvelope& envelope = snapshot.events[i];
    if (wanted(envelope.event, kinds)) {
      JSONValue rendered = eventJSON(envelope);
      const std::int64_t size = encodedSize(rendered);
      if (!events.empty() && bytes + size > windowByteBudget) {
        consumed = i;
        break;
      }
      events.push_back(std::move(rendered));
      bytes += size;
    }
    cursor = envelope.seq;
  }

  JSONValue result = JSONValue::object({
      {"events", JSONValue(std::move(events))},
      {"nextSeq", cursor.value_or(std::max(afterSeq, snapshot.lastSeq))},
      {"done", snapshot.done},
      {"gap", snapshot.gap},
      {"evicted", false},
      {"truncated", consumed < snapshot.events.size()},
  });
  if (snapshot.outcome) addOutcomeFields(result, *snapshot.outcome);
  return result;
}

JSONValue list(JobManager& jobs, bool includeDone, std::int64_t limit) {
  const std::vector<JobSummary> running = jobs.summaries();
  JSONValue::Array rendered;
  for (const JobSummary& summary : running) {
    if (static_cast<std::int64_t>(rendered.size()) >= limit) break;
    rendered.push_back(jobJSON(summary, std::nullopt));
  }
  if (includeDone) {
    const std::int64_t room = std::max<std::int64_t>(limit - static_cast<std::int64_t>(rendered.size()), 0);
    if (room > 0)
      for (const JobOutcome& outcome : jobs.recentOutcomes(room)) rendered.push_back(jobJSON(outcome.summary, outcome));
  }
  return JSONValue::object({
      {"jobs", JSONValue(std::move(rendered))},
      {"active", static_cast<std::int64_t>(running.size())},
  });
}

JSONValue logs(JobManager& jobs, const std::string& jobId, std::optional<std::int64_t> fromByte,
               std::optional<std::int64_t> maxBytes, std::optional<std::int64_t> afterSeq,
               std::optional<std::int64_t> limit, const TailReader& tail) {
  if (!afterSeq && isJobId(jobId) && tail) {
    const std::int64_t bytes = maxBytes ? std::clamp<std::int64_t>(*maxBytes, 1, kMaxLogBytes) : kDefaultLogBytes;
    const LogTail read = tail(jobId, fromByte.value_or(0), bytes);
    if (read.size > 0 || fromByte) {
      return JSONValue::object({
          {"jobId", jobId},
          {"from", read.from},
          {"to", read.to},
          {"size", read.size},
          {"data", read.data},
          {"truncated", read.to < read.size},
          {"source", "file"},
      });
    }
  }

  const std::int64_t after = afterSeq.value_or(0);
  if (auto snapshot = jobs.snapshot(jobId, after)) {
    const std::int64_t count = limit ? std::clamp<std::int64_t>(*limit, 1, kMaxRingLimit) : kDefaultRingLimit;
    JSONValue result = window(*snapshot, after, count, std::nullopt);
    result.set("jobId", jobId);
    result.set("source", "ring");
    return result;
  }
  if (auto outcome = jobs.outcome(jobId); outcome && outcome->evicted)
    throw AgentError::notFound("job log (ring evicted; only deploy/dSYM jobs persist a file)", jobId);
  throw AgentError::notFound("job", jobId);
}

JSONValue cancel(JobManager& jobs, const std::string& jobId) {
  if (!jobs.summary(jobId) && !jobs.outcome(jobId)) throw AgentError::notFound("job", jobId);
  const bool cancelled = jobs.cancel(jobId);
  const bool done = jobs.isDone(jobId);
  return JSONValue::object({{"jobId", jobId}, {"cancelled", cancelled}, {"done", done}});
}

JSONValue wait(JobManager& jobs, const std::string& jobId, std::int64_t afterSeq, std::int64_t timeoutSec,
               std::int64_t maxEvents, const std::optional<std::set<std::string>>& kinds, const Progress& progress,
               const RecordReader& readRecord, std::stop_token stop) {
  const std::int64_t seconds = std::clamp<std::int64_t>(timeoutSec, 0, kMaxWaitSeconds);
  const std::int64_t most = std::clamp<std::int64_t>(maxEvents, 1, kMaxEvents);
  auto report = [&](const std::string& text) {
    if (progress) progress(text);
  };
  auto record = [&]() -> std::optional<JSONValue> {
    if (!isJobId(jobId) || !readRecord) return std::nullopt;
    return readRecord(jobId);
  };

  std::int64_t cursor = afterSeq;
  if (auto snapshot = jobs.snapshot(jobId, afterSeq)) {
    const bool showsSomething = std::any_of(snapshot->events.begin(), snapshot->events.end(),
                                            [&](const JobEnvelope& envelope) { return wanted(envelope.event, kinds); });
    if (showsSomething || timeoutSec == 0 || snapshot->done) {
      JSONValue result = window(*snapshot, afterSeq, most, kinds);
      if (!snapshot->events.empty())
        report(NumberText::integer(std::min<std::int64_t>(most, static_cast<std::int64_t>(snapshot->events.size()))) +
               " event(s)");
      if (snapshot->done)
        if (auto saved = record()) result.set("record", *saved);
      return result;
    }
    if (!snapshot->events.empty()) cursor = std::max(afterSeq, snapshot->events.back().seq);
  }

  if (auto stream = jobs.subscribe(jobId, cursor)) {
    const bool gap = jobs.hasGap(jobId, afterSeq);
    JSONValue::Array events;
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::optional<std::int64_t> lastSeq;
    bool done = false;
    std::optional<std::int32_t> exitCode;
    std::optional<std::string> errorMessage;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stop.stop_requested()) {
      std::optional<JobEnvelope> envelope = stream->channel()->receiveUntil(deadline, stop);
      if (!envelope) break;
      JSONValue value = wanted(envelope->event, kinds) ? eventJSON(*envelope) : JSONValue();
      bytes += encodedSize(value);
      events.push_back(std::move(value));
      ++count;
      lastSeq = envelope->seq;
      if (const auto* finished = envelope->event.as<JobEvent::Done>()) {
        done = true;
        exitCode = finished->exitCode;
      } else if (const auto* failed = envelope->event.as<JobEvent::Error>()) {
        done = true;
        errorMessage = failed->message;
      }
      if (count == 1 || count % kProgressEvery == 0)
        report(NumberText::integer(count) + (count == 1 ? " event" : " events"));
      if (done || count >= most || bytes >= windowByteBudget) break;
    }
    stream->reset();

    JSONValue result = JSONValue::object({
        {"events", JSONValue(std::move(events))},
        {"done", done},
        {"nextSeq", lastSeq.value_or(cursor)},
        {"gap", gap},
        {"evicted", false},
    });
    if (exitCode) result.set("exitCode", static_cast<std::int64_t>(*exitCode));
    if (errorMessage) result.set("errorMessage", *errorMessage);
    if (auto outcome = jobs.outcome(jobId)) {
      result.set("done", true);
      addOutcomeFields(result, *outcome);
    }
    if (result["done"] && result["done"]->boolValue() == true)
      if (auto saved = record()) result.set("record", *saved);
    return result;
  }

  if (auto outcome = jobs.outcome(jobId)) {
    JSONValue result = JSONValue::object({
        {"events", JSONValue::array()},
        {"nextSeq", outcome->lastSeq},
        {"done", true},
        {"gap", afterSeq < outcome->lastSeq},
        {"evicted", true},
        {"kind", outcome->summary.kind},
    });
    addOutcomeFields(result, *outcome);
    if (auto saved = record()) result.set("record", *saved);
    return result;
  }

  std::optional<JSONValue> saved = record();
  if (!saved) throw AgentError::notFound("job", jobId);
  JSONValue result = JSONValue::object({
      {"events", JSONValue::array()},
      {"nextSeq", afterSeq},
      {"done", recordSaysDone(*saved)},
      {"gap", true},
      {"evicted", true},
      {"source", "file"},
      {"record", *saved},
  });
  for (const char* key : {"exitCode", "errorMessage"}) {
    if (const JSONValue* value = (*saved)[key]; value && !value->isNull()) result.set(key, *value);
  }
  return result;
}

}  // namespace tw::JobTools
