#pragma once
// Checks, and on request repairs, the order of an app's App Store screenshot sets; records the
// per-set verdicts in the app's cached App Store Connect state and answers a report.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/DeployChecks/ScreenshotOrderPlan.hpp"

namespace tw {

class ASCClient;

struct ScreenshotOrderReport {
  std::vector<std::string> lines;
  std::map<std::string, bool> perSet;
  std::int64_t repaired = 0;
  std::int64_t outOfOrder = 0;
  std::int64_t pending = 0;
  Instant verifiedAt{};

  bool isClean() const { return outOfOrder == 0 && pending == 0; }
  bool operator==(const ScreenshotOrderReport&) const = default;
  JSONValue toJSON() const;
};

class ScreenshotOrderService {
 public:
  using PerSet = std::map<std::string, bool>;

  struct Deps {
    std::function<std::vector<AscScreenshotSet>(const std::string& bundleId)> listSets;
    std::function<void(const std::string& setId, const std::vector<std::string>& ids)> reorder;
    std::function<void(const std::string& bundleId, const PerSet& perSet, const std::vector<std::string>& carried,
                       Instant at)>
        persist;
    // Optional: the current screenshots of one set.
    std::function<std::vector<AscScreenshot>(const std::string& setId)> refreshSet;
    // Waits the seconds on a monotonic clock; a stop request ends the wait at once.
    std::function<void(double seconds, std::stop_token stop)> sleep;
    std::function<Instant()> now;

    static Deps live(std::shared_ptr<ASCClient> client);
  };

  struct DoctorInput {
    std::string appId;
    std::optional<Instant> verifiedAt;
    PerSet perSet;
    std::optional<Instant> lastScreenshotDeployAt;
    std::optional<std::string> lastScreenshotDeployLane;
    bool operator==(const DoctorInput&) const = default;
  };

  static const std::set<std::string>& screenshotLanes();
  static constexpr double defaultTimeout = 90;
  static constexpr double defaultPollInterval = 10;

  explicit ScreenshotOrderService(Deps deps) : deps_(std::move(deps)) {}

  // Judges and records; reorders nothing. Throws what listing throws.
  ScreenshotOrderReport checkOrder(const std::string& bundleId) const;
  // Reorders every set out of order, then records. Throws what listing or a reorder throws.
  ScreenshotOrderReport applyOrder(const std::string& bundleId) const;
  // The check after an iOS deploy: waits for processing images, never throws. A stop request
  // ends the wait at once without recording anything.
  std::vector<std::string> verifyAfterDeploy(const std::string& bundleId, bool repair, double timeout,
                                             double pollInterval, std::stop_token stop = {}) const;

  static std::vector<std::string> doctorLines(const std::vector<DoctorInput>& inputs);
  static PerSet mergePerSet(const std::optional<PerSet>& stored, const PerSet& fresh,
                            const std::vector<std::string>& carried);

 private:
  ScreenshotOrderReport finish(const std::string& bundleId, const ScreenshotOrderPlan::Plan& plan,
                               const std::set<std::string>& repaired) const;
  Deps deps_;
};

}  // namespace tw
