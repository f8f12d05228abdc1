#include "Tidewell/Bindings/EventLog.hpp"

#include <algorithm>

#include "TWCore/EventBus.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace {

JSONValue textOrNull(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

}  // namespace

JSONValue EventLog::Entry::json() const {
  JSONValue json = payload.objectValue() ? payload : JSONValue::object({{"value", payload}});
  json.set("seq", seq);
  json.set("kind", kind);
  json.set("ts", ISODate::plain(ts));
  return json;
}

JSONValue EventLog::Window::json() const {
  JSONValue::Array list;
  for (const Entry& entry : events) list.push_back(entry.json());
  JSONValue json = JSONValue::object({{"events", JSONValue(std::move(list))}, {"nextSeq", nextSeq}, {"gap", gap}});
  if (reset) json.set("reset", true);
  if (!launch.empty()) json.set("launch", launch);
  return json;
}

std::shared_ptr<EventLog> EventLog::create(std::size_t capacity) {
  return std::shared_ptr<EventLog>(new EventLog(capacity));
}

EventLog::EventLog(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)), launch_(newUUIDLowercase().substr(0, 8)) {}

EventLog::~EventLog() { stop(); }

std::int64_t EventLog::lastSeq() const {
  std::lock_guard lock(mutex_);
  return nextSeq_ - 1;
}

void EventLog::append(std::string kind, JSONValue payload) {
  {
    std::lock_guard lock(mutex_);
    ring_.push_back(Entry{nextSeq_++, std::move(kind), std::chrono::system_clock::now(), std::move(payload)});
    while (ring_.size() > capacity_) ring_.pop_front();
    ++generation_;
  }
  appended_.notify_all();
}

std::optional<std::pair<std::string, JSONValue>> EventLog::entryFor(const TWEvent& event) {
  if (const auto* file = event.as<TWEvent::File>()) {
    return std::make_pair("file", JSONValue::object({{"fileKind", std::string(toString(file->kind))},
                                                     {"appId", textOrNull(file->appID)},
                                                     {"path", file->path},
                                                     {"change", std::string(toString(file->change))}}));
  }
  if (const auto* devices = event.as<TWEvent::RunDeviceChanged>()) {
    JSONValue::Array added;
    for (const RunDeviceHint& hint : devices->added) {
      added.push_back(
          JSONValue::object({{"id", hint.id},
                             {"name", hint.name},
                             {"platform", hint.platform == RunDeviceHint::Platform::ios ? "ios" : "android"},
                             {"emulator", hint.emulator}}));
    }
    JSONValue::Array removed;
    for (const std::string& id : devices->removed) removed.emplace_back(id);
    return std::make_pair("run_device", JSONValue::object({{"added", JSONValue(std::move(added))},
                                                           {"removed", JSONValue(std::move(removed))}}));
  }
  if (const auto* snapshot = event.as<TWEvent::AggregatorSnapshotUpdated>())
    return std::make_pair("aggregator", JSONValue::object({{"type", snapshot->type}, {"snapshotTs", snapshot->ts}}));
  if (const auto* run = event.as<TWEvent::RunStateChanged>())
    return std::make_pair("run_state", JSONValue::object({{"appId", run->appID}, {"jobId", textOrNull(run->jobID)}}));
  if (const auto* deploy = event.as<TWEvent::DeployStarted>()) {
    return std::make_pair("deploy_started", JSONValue::object({{"appId", deploy->appID},
                                                               {"platform", deploy->platform},
                                                               {"jobId", deploy->jobID},
                                                               {"origin", deploy->origin}}));
  }
  if (const auto* state = event.as<TWEvent::StoreStateUpdated>())
    return std::make_pair("store_state", JSONValue::object({{"appId", state->appID}, {"platform", state->platform}}));
  if (const auto* mutation = event.as<TWEvent::AgentMutation>()) {
    // The app id may be the agent's own text, not a resolved id.
    const std::optional<std::string> appID =
        mutation->appID ? std::optional(SecretsRedactor::redact(*mutation->appID)) : std::nullopt;
    return std::make_pair("mutation", JSONValue::object({{"mutation", mutation->kind},
                                                         {"appId", textOrNull(appID)},
                                                         {"origin", mutation->origin},
                                                         {"tool", SecretsRedactor::redact(mutation->tool)}}));
  }
  if (event.is<TWEvent::ConfigRootsChanged>()) return std::make_pair("config", JSONValue::object({{"what", "roots"}}));
  if (event.is<TWEvent::ConfigSettingsChanged>())
    return std::make_pair("config", JSONValue::object({{"what", "settings"}}));
  return std::nullopt;
}

void EventLog::ingest(const TWEvent& event) {
  if (auto entry = entryFor(event)) append(std::move(entry->first), std::move(entry->second));
}

void EventLog::start(EventBus& bus) {
  std::lock_guard lock(mutex_);
  if (busTask_.joinable()) return;
  auto stream = std::make_shared<EventBus::Stream>(bus.subscribe());
  busTask_ = std::jthread([weak = weak_from_this(), stream](std::stop_token stop) {
    while (auto event = stream->receive(stop)) {
      auto self = weak.lock();
      if (!self) return;
      self->ingest(*event);
    }
  });
}

void EventLog::observe(JobManager& jobs) {
  jobs.addOutcomeObserver([weak = weak_from_this()](const JobOutcome& outcome, const JobEvent& terminal) {
    auto self = weak.lock();
    if (!self) return;
    JSONValue meta = JSONValue::object();
    for (const auto& [key, value] : outcome.summary.meta) meta.set(key, value);
    JSONValue payload = JSONValue::object({{"jobId", outcome.summary.id},
                                           {"jobKind", outcome.summary.kind},
                                           {"lastSeq", outcome.lastSeq},
                                           {"meta", meta}});
    if (const auto* done = terminal.as<JobEvent::Done>())
      payload.set("exitCode", static_cast<std::int64_t>(done->exitCode));
    if (const auto* error = terminal.as<JobEvent::Error>()) payload.set("errorMessage", error->message);
    if (!outcome.errorTail.empty()) {
      JSONValue::Array tail;
      for (const auto& line : outcome.errorTail) tail.emplace_back(line);
      payload.set("errorTail", JSONValue(std::move(tail)));
    }
    self->append("job_terminal", std::move(payload));
  });
}

EventLog::Window EventLog::window(std::int64_t after, const std::optional<std::set<std::string>>& kinds,
                                  std::size_t limit, const std::optional<std::string>& launch) const {
  std::lock_guard lock(mutex_);
  return windowLocked(after, kinds, limit, launch);
}

EventLog::Window EventLog::windowLocked(std::int64_t after, const std::optional<std::set<std::string>>& kinds,
                                        std::size_t limit, const std::optional<std::string>& launch) const {
  Window result;
  result.launch = launch_;
  const std::int64_t last = nextSeq_ - 1;
  const bool launchMatches = !launch || launch->empty() || *launch == launch_;
  result.reset = after > last || (!launchMatches && after > 0);
  const std::int64_t cursor = result.reset ? 0 : after;
  const bool lost = ring_.empty() ? cursor < last : ring_.front().seq > cursor + 1;
  result.gap = result.reset || (cursor > 0 && lost);

  limit = std::max<std::size_t>(limit, 1);
  for (const Entry& entry : ring_) {
    if (entry.seq <= cursor) continue;
    bool take = !kinds || kinds->contains(entry.kind);
    if (!take && kinds->contains("answers") && entry.kind == "file") {
      const JSONValue* fileKind = entry.payload["fileKind"];
      take = fileKind && fileKind->stringPointer() && *fileKind->stringPointer() == "answers";
    }
    if (!take) continue;
    result.events.push_back(entry);
    if (result.events.size() == limit) break;
  }
  result.nextSeq = result.events.size() == limit ? result.events.back().seq : last;
  return result;
}

EventLog::Window EventLog::wait(std::int64_t after, const std::optional<std::set<std::string>>& kinds,
                                std::size_t limit, std::chrono::steady_clock::duration timeout,
                                const std::optional<std::string>& launch, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  Window current = windowLocked(after, kinds, limit, launch);
  if (!current.events.empty() || timeout <= std::chrono::steady_clock::duration::zero()) return current;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!stop.stop_requested()) {
    const std::uint64_t seen = generation_;
    if (!appended_.wait_until(lock, stop, deadline, [&] { return generation_ != seen; })) break;
    current = windowLocked(after, kinds, limit, launch);
    if (!current.events.empty()) return current;
  }
  return windowLocked(after, kinds, limit, launch);
}

void EventLog::stop() {
  std::jthread task;
  {
    std::lock_guard lock(mutex_);
    task = std::move(busTask_);
    ++generation_;
  }
  appended_.notify_all();
  if (task.joinable()) {
    task.request_stop();
    if (task.get_id() != std::this_thread::get_id()) {
      task.join();
    } else {
      task.detach();
    }
  }
}

}  // namespace tw
