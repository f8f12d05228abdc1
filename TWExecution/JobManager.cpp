#include "TWExecution/JobManager.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "TWCore/Graphemes.hpp"
#include "TWExecution/JobOrigin.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace {

using EnvelopeChannel = Channel<JobEnvelope>;

bool isTrimmable(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trims white space and line breaks, Unicode ones included.
std::string trimmed(const std::string& text) {
  auto plainEdge = [](unsigned char c) { return c < 0x80 && !isTrimmable(c); };
  if (text.empty() || (plainEdge(text.front()) && plainEdge(text.back()))) return text;
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  auto blank = [](UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85; };
  int32_t start = 0;
  int32_t end = unicode.length();
  while (start < end && blank(unicode.char32At(start))) start = unicode.moveIndex32(start, 1);
  while (end > start) {
    int32_t previous = unicode.moveIndex32(end, -1);
    if (!blank(unicode.char32At(previous))) break;
    end = previous;
  }
  std::string out;
  unicode.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

// The first `limit` user-perceived characters followed by "…", or the line when it is not longer.
std::string cutToGraphemes(const std::string& line, std::size_t limit) {
  auto prefix = graphemePrefix(line, limit);
  return prefix ? *prefix + "\u2026" : line;
}

}  // namespace

struct JobManager::JobState {
  JobSummary summary;
  std::deque<JobEnvelope> ringStorage;
  std::map<std::string, std::shared_ptr<EnvelopeChannel>> subscribers;
  bool done = false;
  std::optional<Instant> finishedAt;
  Canceller canceller;
  std::int64_t nextSeq = 1;
  std::optional<std::int32_t> exitCode;
  std::optional<std::string> errorMessage;
  std::vector<std::string> errorTail;

  std::size_t windowStart() const {
    return ringStorage.size() > windowSize ? ringStorage.size() - windowSize : 0;
  }

  // Subscriptions whose consumer went away are removed lazily, before the manager looks at them.
  void pruneSubscribers() {
    for (auto it = subscribers.begin(); it != subscribers.end();) {
      if (it->second->isClosed()) it = subscribers.erase(it);
      else ++it;
    }
  }

  JobOutcome outcome(bool evicted) const {
    JobOutcome result;
    result.summary = summary;
    result.finishedAt = finishedAt.value_or(std::chrono::system_clock::now());
    result.exitCode = exitCode;
    result.errorMessage = errorMessage;
    result.lastSeq = nextSeq - 1;
    result.evicted = evicted;
    result.errorTail = errorTail;
    return result;
  }

  bool hasGap(std::int64_t after) const {
    std::size_t start = windowStart();
    if (start == ringStorage.size()) return after < nextSeq - 1;
    return after + 1 < ringStorage[start].seq;
  }

  std::vector<std::string> buildErrorTail() const {
    std::vector<std::string> stderrLines;
    std::vector<std::string> allLines;
    std::size_t examined = 0;
    std::size_t start = windowStart();
    for (std::size_t i = ringStorage.size(); i > start; --i) {
      const auto* log = ringStorage[i - 1].event.as<JobEvent::Log>();
      if (!log) continue;
      std::string line = trimmed(log->line);
      if (line.empty()) continue;
      if (examined >= tailLinesExamined) break;
      line = cutToGraphemes(line, tailLineCharacters);
      if (log->stream == JobEvent::Stream::stdErr && stderrLines.size() < tailLines) stderrLines.push_back(line);
      if (allLines.size() < tailLines) allLines.push_back(line);
      ++examined;
      if (stderrLines.size() == tailLines) break;
    }
    auto tail = stderrLines.size() >= stderrOnlyThreshold ? std::move(stderrLines) : std::move(allLines);
    std::reverse(tail.begin(), tail.end());
    return tail;
  }
};

struct JobManager::State {
  std::mutex mutex;
  std::map<std::string, JobState> jobs;
  std::map<std::string, JobOutcome> evictedOutcomes;
  std::deque<std::string> evictedOrder;
  std::vector<TerminalObserver> terminalObservers;
  std::vector<OutcomeObserver> outcomeObservers;
  // Serialises observer calls, which run after the state lock is released so an observer may call
  // back into the manager.
  std::recursive_mutex observerMutex;

  void evictFinished() {
    std::vector<JobState*> finished;
    for (auto& [id, job] : jobs)
      if (job.done) finished.push_back(&job);
    if (finished.size() <= keptFinishedJobs) return;
    std::stable_sort(finished.begin(), finished.end(), [](const JobState* a, const JobState* b) {
      return a->finishedAt.value_or(Instant::min()) < b->finishedAt.value_or(Instant::min());
    });
    std::size_t excess = finished.size() - keptFinishedJobs;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < excess; ++i) {
      const JobState& job = *finished[i];
      evictedOutcomes[job.summary.id] = job.outcome(true);
      evictedOrder.push_back(job.summary.id);
      ids.push_back(job.summary.id);
    }
    for (const auto& id : ids) jobs.erase(id);
    while (evictedOrder.size() > keptEvictedOutcomes) {
      evictedOutcomes.erase(evictedOrder.front());
      evictedOrder.pop_front();
    }
  }
};

JobManager::JobManager() : state_(std::make_shared<State>()) {}

JobManager::~JobManager() {
  // Followers see their streams end rather than wait forever.
  std::lock_guard lock(state_->mutex);
  for (auto& [id, job] : state_->jobs)
    for (auto& [key, channel] : job.subscribers) channel->close();
}

JobSummary JobManager::create(std::string kind, std::map<std::string, std::string> meta, Canceller canceller) {
  std::string origin = JobOrigin::current();
  std::string uuid = newUUIDLowercase();
  uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());

  JobState job;
  job.summary.id = uuid.substr(0, idLength);
  job.summary.kind = std::move(kind);
  job.summary.createdAt = std::chrono::system_clock::now();
  if (!meta.count(std::string(JobOrigin::metaKey))) meta[std::string(JobOrigin::metaKey)] = origin;
  job.summary.meta = std::move(meta);
  job.canceller = std::move(canceller);

  std::lock_guard lock(state_->mutex);
  state_->evictFinished();
  JobSummary summary = job.summary;
  state_->jobs[summary.id] = std::move(job);
  return summary;
}

void JobManager::append(const std::string& jobID, JobEvent event) {
  const bool terminal = event.isTerminal();
  JobSummary summary;
  std::optional<JobOutcome> outcome;
  std::int64_t seq = 0;
  std::vector<TerminalObserver> terminalObservers;
  std::vector<OutcomeObserver> outcomeObservers;
  {
    std::lock_guard lock(state_->mutex);
    auto found = state_->jobs.find(jobID);
    if (found == state_->jobs.end()) return;
    JobState& job = found->second;
    seq = job.nextSeq++;
    job.ringStorage.push_back(JobEnvelope{jobID, event, seq});
    std::size_t n = job.ringStorage.size();
    if (n > ringLimit || (terminal && n > windowSize)) {
      job.ringStorage.erase(job.ringStorage.begin(),
                            job.ringStorage.begin() + static_cast<std::ptrdiff_t>(n - windowSize));
    }

    if (terminal) {
      job.done = true;
      job.finishedAt = std::chrono::system_clock::now();
      job.canceller = nullptr;
      if (const auto* done = event.as<JobEvent::Done>()) job.exitCode = done->exitCode;
      if (const auto* error = event.as<JobEvent::Error>()) job.errorMessage = error->message;
      if ((job.exitCode && *job.exitCode != 0) || job.errorMessage) job.errorTail = job.buildErrorTail();
    }

    job.pruneSubscribers();
    for (auto& [key, channel] : job.subscribers) {
      channel->send(job.ringStorage.back());
      if (terminal) channel->close();
    }
    if (!terminal) return;

    job.subscribers.clear();
    summary = job.summary;
    terminalObservers = state_->terminalObservers;
    outcomeObservers = state_->outcomeObservers;
    if (!outcomeObservers.empty()) outcome = job.outcome(false);
  }

  std::lock_guard observing(state_->observerMutex);
  for (auto& observer : terminalObservers) observer(summary, event, seq);
  if (outcome)
    for (auto& observer : outcomeObservers) observer(*outcome, event);
}

std::optional<ChannelReceiver<JobEnvelope>> JobManager::subscribe(const std::string& jobID, std::int64_t after) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->jobs.find(jobID);
  if (found == state_->jobs.end()) return std::nullopt;
  JobState& job = found->second;
  auto channel = EnvelopeChannel::make();
  for (std::size_t i = job.windowStart(); i < job.ringStorage.size(); ++i)
    if (job.ringStorage[i].seq > after) channel->send(job.ringStorage[i]);
  if (job.done) {
    channel->close();
  } else {
    job.pruneSubscribers();
    job.subscribers[newUUIDLowercase()] = channel;
  }
  return ChannelReceiver<JobEnvelope>(channel);
}

std::optional<JobManager::Snapshot> JobManager::snapshot(const std::string& jobID, std::int64_t after) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->jobs.find(jobID);
  if (found == state_->jobs.end()) return std::nullopt;
  const JobState& job = found->second;
  Snapshot result;
  for (std::size_t i = job.windowStart(); i < job.ringStorage.size(); ++i)
    if (job.ringStorage[i].seq > after) result.events.push_back(job.ringStorage[i]);
  result.lastSeq = job.nextSeq - 1;
  result.done = job.done;
  if (job.done) result.outcome = job.outcome(false);
  result.gap = job.hasGap(after);
  return result;
}

bool JobManager::hasGap(const std::string& jobID, std::int64_t after) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->jobs.find(jobID);
  return found != state_->jobs.end() && found->second.hasGap(after);
}

std::optional<JobOutcome> JobManager::outcome(const std::string& jobID) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->jobs.find(jobID);
  if (found != state_->jobs.end()) {
    if (!found->second.done) return std::nullopt;
    return found->second.outcome(false);
  }
  auto evicted = state_->evictedOutcomes.find(jobID);
  if (evicted == state_->evictedOutcomes.end()) return std::nullopt;
  return evicted->second;
}

std::optional<JobSummary> JobManager::summary(const std::string& jobID) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->jobs.find(jobID);
  if (found == state_->jobs.end()) return std::nullopt;
  return found->second.summary;
}

bool JobManager::isDone(const std::string& jobID) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->jobs.find(jobID);
  return found == state_->jobs.end() || found->second.done;
}

std::int64_t JobManager::subscriberCount(const std::string& jobID) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->jobs.find(jobID);
  if (found == state_->jobs.end()) return 0;
  found->second.pruneSubscribers();
  return static_cast<std::int64_t>(found->second.subscribers.size());
}

std::vector<JobSummary> JobManager::summaries() {
  std::vector<JobSummary> result;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& [id, job] : state_->jobs)
      if (!job.done) result.push_back(job.summary);
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const JobSummary& a, const JobSummary& b) { return a.createdAt < b.createdAt; });
  return result;
}

std::vector<JobOutcome> JobManager::recentOutcomes(std::int64_t limit) {
  if (limit <= 0) return {};
  std::vector<JobOutcome> result;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& [id, job] : state_->jobs)
      if (job.done) result.push_back(job.outcome(false));
    for (const auto& [id, outcome] : state_->evictedOutcomes) result.push_back(outcome);
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const JobOutcome& a, const JobOutcome& b) { return a.finishedAt > b.finishedAt; });
  if (result.size() > static_cast<std::size_t>(limit)) result.resize(static_cast<std::size_t>(limit));
  return result;
}

bool JobManager::cancel(const std::string& jobID) {
  Canceller canceller;
  {
    std::lock_guard lock(state_->mutex);
    auto found = state_->jobs.find(jobID);
    if (found == state_->jobs.end() || found->second.done || !found->second.canceller) return false;
    canceller = found->second.canceller;
  }
  bool cancelled = canceller();
  if (cancelled) {
    std::lock_guard lock(state_->mutex);
    auto found = state_->jobs.find(jobID);
    if (found != state_->jobs.end()) found->second.canceller = nullptr;
  }
  return cancelled;
}

void JobManager::addTerminalObserver(TerminalObserver observer) {
  std::lock_guard lock(state_->mutex);
  state_->terminalObservers.push_back(std::move(observer));
}

void JobManager::addOutcomeObserver(OutcomeObserver observer) {
  std::lock_guard lock(state_->mutex);
  state_->outcomeObservers.push_back(std::move(observer));
}

}  // namespace tw
