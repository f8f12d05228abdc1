#pragma once
// Waiting for a release to leave its processing phases, the submission flow that makes an iOS
// version reviewable, and the gate that lets one submission run per key.
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <string>

#include "TWCore/ISODate.hpp"
#include "TWDomain/DeployChecks/ReleaseReadiness.hpp"

namespace tw {

struct IosStoreState;

// The iOS processing wait cannot verify anything without an App Store Connect key.
struct ReleaseVerificationUnavailable : std::runtime_error {
  explicit ReleaseVerificationUnavailable(std::string reason);
  std::string reason;
};

// The task was cancelled.
struct ReleaseWaitCancelled : std::runtime_error {
  ReleaseWaitCancelled();
};

struct ReleaseWait {
  ReleaseWait() = delete;

  using Clock = std::function<Instant()>;
  using Sleep = std::function<void(double seconds)>;
  using Fetch = std::function<ReleaseReadiness()>;

  static constexpr double longestSleep = 60;

  // Polls `fetch` until its phase leaves `waiting` or the deadline passes; returns the last
  // readiness. Throws what fetch or sleep throw, and ReleaseWaitCancelled.
  static ReleaseReadiness poll(double timeout, const std::set<std::string>& waiting, const Clock& clock,
                               const Sleep& sleep, const Fetch& fetch, std::stop_token stop = {});

  // The lane runner's fetch step of the iOS processing wait: the app's synced state judged by its
  // build alone. Throws ReleaseVerificationUnavailable without a key.
  static ReleaseReadiness iosProcessingFetch(const std::function<IosStoreState()>& ascSync, const std::string& version,
                                             const std::string& buildNumber);
};

struct ReleaseSubmission {
  ReleaseSubmission() = delete;

  using Upload = std::function<void(const ReleaseReadiness&)>;
  using Submit = std::function<void(const ReleaseReadiness&)>;

  static ReleaseReadiness run(double timeout, const ReleaseWait::Sleep& sleep, const ReleaseWait::Fetch& fetch,
                              const std::optional<Upload>& upload, const Submit& submit, std::stop_token stop = {},
                              const ReleaseWait::Clock& clock = [] { return std::chrono::system_clock::now(); });
};

// One submission per key at a time; begin and end are serialised.
class ReleaseSubmissionGate {
 public:
  // True when the key was free (the caller may go ahead).
  bool begin(const std::string& key);
  void end(const std::string& key);
  std::set<std::string> active() const;

  // Holds a key from a successful begin until it goes out of scope, on every path.
  class Hold {
   public:
    Hold(ReleaseSubmissionGate& gate, std::string key) : gate_(&gate), key_(std::move(key)) {}
    Hold(Hold&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), key_(std::move(other.key_)) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold() {
      if (gate_) gate_->end(key_);
    }

   private:
    ReleaseSubmissionGate* gate_;
    std::string key_;
  };
  // A hold on the key, or nothing when a submission with it already runs.
  std::optional<Hold> tryHold(const std::string& key);

 private:
  mutable std::mutex mutex_;
  std::set<std::string> active_;
};

}  // namespace tw
