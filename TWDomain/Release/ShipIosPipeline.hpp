#pragma once
// The engine of one Ship-to-iOS run: audits, walks the nine stages in order, executes those that
// can run unattended, audits again after each, and stops at the first stage that needs the user,
// is blocked, waits for the upload to be armed or is still not done after it ran.
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Release/IosShipAudit.hpp"

namespace tw::ShipIosPipeline {

struct Options {
  std::optional<std::set<IosShipAudit::Stage>> stages;  // none: all nine; empty: none
  std::string lane = "ios_testflight";
  bool deployArmed = false;
  bool operator==(const Options&) const = default;
};

struct Notice {
  enum class Kind { yourTurn, failed };
  Kind kind = Kind::yourTurn;
  IosShipAudit::Stage stage = IosShipAudit::Stage::scaffold;
  std::string title;
  std::string detail;
  bool operator==(const Notice&) const = default;

  static Notice forYourTurn(IosShipAudit::Stage stage, std::string detail);
  static Notice forFailure(IosShipAudit::Stage stage, std::string message);
};

struct Outcome {
  enum class Kind { paused, blocked, failed, cannotRun, completed, cancelled };
  Kind kind = Kind::completed;
  std::optional<IosShipAudit::Stage> stage;  // paused, blocked, failed
  std::string text;                          // the reason, or the message of a failure
  bool operator==(const Outcome&) const = default;

  // Every member a string: "status" and, by case, "stage", "reason" or "message".
  JSONValue json() const;
};

// Each may be called from any thread; the run awaits each call before it goes on.
struct Deps {
  std::function<std::optional<IosShipAudit::Readiness>()> audit;
  // Returning normally means the stage's work was done. AgentError::cancelled() is a cancellation.
  std::function<void(IosShipAudit::Stage, const IosShipAudit::Readiness&)> execute;
  std::function<void(const std::string&)> log;
  std::function<void(std::optional<IosShipAudit::Stage>)> onStage;
  std::function<void(const Notice&)> notice;
};

// "App Store" for "ios_app_store", "TestFlight" for every other lane.
std::string uploadTargetLabel(const std::string& lane);

// Never fails: every path ends in one of the six outcomes.
Outcome run(const Options& options, const Deps& deps, std::stop_token stop = {});

}  // namespace tw::ShipIosPipeline

namespace tw {

// At most one Ship-to-iOS run in flight per app.
class ShipIosRunGuard {
 public:
  bool tryBegin(const std::string& appId);
  void end(const std::string& appId);
  bool isRunning(const std::string& appId) const;
  // Ascending.
  std::vector<std::string> inFlightApps() const;
  static const std::string& busyMessage();

 private:
  mutable std::mutex lock_;
  std::set<std::string> inFlight_;
};

}  // namespace tw
