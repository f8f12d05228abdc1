#include "TWDomain/DeployChecks/ReleaseWait.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {

namespace {

void checkCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw ReleaseWaitCancelled();
}

double secondsUntil(Instant deadline, Instant now) {
  return std::chrono::duration<double>(deadline - now).count();
}

Instant deadlineAfter(Instant start, double seconds) {
  return start + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

void markListingWait(ReleaseReadiness& readiness) {
  readiness.phase = "processing";
  readiness.nextActions = {localized("Wait for Apple to list and process the uploaded build.")};
}

}  // namespace

ReleaseVerificationUnavailable::ReleaseVerificationUnavailable(std::string reason)
    : std::runtime_error(reason), reason(std::move(reason)) {}

ReleaseWaitCancelled::ReleaseWaitCancelled() : std::runtime_error("cancelled") {}

ReleaseReadiness ReleaseWait::poll(double timeout, const std::set<std::string>& waiting, const Clock& clock,
                                   const Sleep& sleep, const Fetch& fetch, std::stop_token stop) {
  const Instant deadline = deadlineAfter(clock(), timeout);
  while (true) {
    checkCancelled(stop);
    ReleaseReadiness readiness = fetch();
    if (!waiting.contains(readiness.phase)) return readiness;
    const Instant now = clock();
    if (now >= deadline) return readiness;
    sleep(std::min(std::max(secondsUntil(deadline, clock()), 0.0), longestSleep));
  }
}

ReleaseReadiness ReleaseWait::iosProcessingFetch(const std::function<IosStoreState()>& ascSync,
                                                 const std::string& version, const std::string& buildNumber) {
  IosStoreState state = ascSync();
  if (!state.ascApiKeyAvailable) {
    throw ReleaseVerificationUnavailable(state.error.value_or(localized("no ASC API key configured")));
  }
  // Only the build decides while waiting: the version's review state plays no part.
  state.appStoreVersions.clear();
  ReleaseReadiness readiness = ReleaseReadiness::forIos(state, version, buildNumber);
  if (readiness.phase == "upload_required") markListingWait(readiness);
  return readiness;
}

ReleaseReadiness ReleaseSubmission::run(double timeout, const ReleaseWait::Sleep& sleep,
                                        const ReleaseWait::Fetch& fetch, const std::optional<Upload>& upload,
                                        const Submit& submit, std::stop_token stop, const ReleaseWait::Clock& clock) {
  ReleaseReadiness first = fetch();
  checkCancelled(stop);

  bool uploaded = false;
  std::set<std::string> waiting{"processing"};
  if (first.platform == "ios" && first.phase == "upload_required" && first.blockers.empty() && upload && *upload) {
    (*upload)(first);
    uploaded = true;
    waiting.insert("unknown");
  }

  const Instant deadline = deadlineAfter(clock(), timeout);
  checkCancelled(stop);

  ReleaseReadiness current;
  while (true) {
    current = fetch();
    if (uploaded && current.phase == "upload_required") markListingWait(current);
    const Instant now = clock();
    if (!waiting.contains(current.phase) || now >= deadline) break;
    sleep(std::min(std::max(secondsUntil(deadline, now), 0.0), ReleaseWait::longestSleep));
    checkCancelled(stop);
  }
  checkCancelled(stop);

  if (current.platform == "ios" && current.phase == "valid" && current.blockers.empty()) {
    submit(current);
    ReleaseReadiness after = fetch();
    if (after.phase == "valid") {
      after.phase = "submission_sent_unverified";
      after.nextActions = {localized("Refresh release_status to confirm Apple accepted the review submission.")};
    }
    return after;
  }
  return current;
}

bool ReleaseSubmissionGate::begin(const std::string& key) {
  std::lock_guard lock(mutex_);
  return active_.insert(key).second;
}

void ReleaseSubmissionGate::end(const std::string& key) {
  std::lock_guard lock(mutex_);
  active_.erase(key);
}

std::set<std::string> ReleaseSubmissionGate::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

std::optional<ReleaseSubmissionGate::Hold> ReleaseSubmissionGate::tryHold(const std::string& key) {
  if (!begin(key)) return std::nullopt;
  return std::optional<Hold>(std::in_place, *this, key);
}

}  // namespace tw
