#include "TWDomain/DeployChecks/ScreenshotOrderService.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "TWCore/Localization.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {

namespace {

std::string screenshotErrorText(const std::exception& error) { return error.what(); }

std::string checkFailed(const std::string& error) {
  return localized("warning: screenshot order check failed: ") + error;
}

void monotonicSleep(double seconds, std::stop_token stop) {
  if (seconds <= 0) return;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
}

}  // namespace

JSONValue ScreenshotOrderReport::toJSON() const {
  JSONValue lineList = JSONValue::array();
  for (const std::string& line : lines) lineList.push(line);
  JSONValue sets = JSONValue::object();
  for (const auto& [label, ordered] : perSet) sets.set(label, ordered);
  return JSONValue::object({{"lines", std::move(lineList)},
                            {"perSet", std::move(sets)},
                            {"repaired", repaired},
                            {"outOfOrder", outOfOrder},
                            {"pending", pending},
                            {"verifiedAt", ISODate::plain(verifiedAt)}});
}

const std::set<std::string>& ScreenshotOrderService::screenshotLanes() {
  static const std::set<std::string> lanes{"ios_metadata_only", "ios_app_store"};
  return lanes;
}

ScreenshotOrderService::Deps ScreenshotOrderService::Deps::live(std::shared_ptr<ASCClient> client) {
  Deps deps;
  deps.listSets = [client](const std::string& bundleId) { return client->listScreenshotSets(bundleId).sets; };
  deps.reorder = [client](const std::string& setId, const std::vector<std::string>& ids) {
    client->reorderScreenshots(setId, ids);
  };
  deps.persist = [client](const std::string& bundleId, const PerSet& perSet, const std::vector<std::string>& carried,
                          Instant at) {
    client->updateStoredState(bundleId, [&](IosStoreState& state) {
      state.screenshotOrder = mergePerSet(state.screenshotOrder, perSet, carried);
      // A run in which every set was still processing verified nothing.
      if (!(perSet.empty() && !carried.empty())) state.screenshotOrderVerifiedAt = at;
    });
  };
  deps.refreshSet = [client](const std::string& setId) { return client->listScreenshots(setId); };
  deps.sleep = monotonicSleep;
  deps.now = [] { return std::chrono::system_clock::now(); };
  return deps;
}

ScreenshotOrderService::PerSet ScreenshotOrderService::mergePerSet(const std::optional<PerSet>& stored,
                                                                   const PerSet& fresh,
                                                                   const std::vector<std::string>& carried) {
  PerSet merged = fresh;
  if (!stored) return merged;
  for (const std::string& label : carried) {
    if (auto found = stored->find(label); found != stored->end()) merged[label] = found->second;
  }
  return merged;
}

ScreenshotOrderReport ScreenshotOrderService::finish(const std::string& bundleId, const ScreenshotOrderPlan::Plan& plan,
                                                     const std::set<std::string>& repaired) const {
  PerSet perSet;
  for (const std::string& label : plan.ordered) perSet[label] = true;
  for (const auto& reorder : plan.reorders)
    perSet[ScreenshotOrderPlan::setLabel(reorder.locale, reorder.displayType)] = repaired.contains(reorder.setID);
  const Instant at = deps_.now();
  deps_.persist(bundleId, perSet, plan.pending, at);

  ScreenshotOrderReport report;
  report.lines = ScreenshotOrderPlan::summaryLines(plan.reorders, plan.ordered, plan.pending, plan.overCap, repaired);
  report.perSet = std::move(perSet);
  report.repaired = static_cast<std::int64_t>(repaired.size());
  report.outOfOrder = static_cast<std::int64_t>(plan.reorders.size()) - report.repaired;
  report.pending = static_cast<std::int64_t>(plan.pending.size());
  report.verifiedAt = at;
  return report;
}

ScreenshotOrderReport ScreenshotOrderService::checkOrder(const std::string& bundleId) const {
  return finish(bundleId, ScreenshotOrderPlan::plan(deps_.listSets(bundleId)), {});
}

ScreenshotOrderReport ScreenshotOrderService::applyOrder(const std::string& bundleId) const {
  const ScreenshotOrderPlan::Plan plan = ScreenshotOrderPlan::plan(deps_.listSets(bundleId));
  std::set<std::string> repaired;
  for (const auto& reorder : plan.reorders) {
    deps_.reorder(reorder.setID, reorder.desiredIDs);
    repaired.insert(reorder.setID);
  }
  return finish(bundleId, plan, repaired);
}

std::vector<std::string> ScreenshotOrderService::verifyAfterDeploy(const std::string& bundleId, bool repair,
                                                                   double timeout, double pollInterval,
                                                                   std::stop_token stop) const {
  const std::string cancelled = localized("warning: screenshot order check cancelled");
  const Instant start = deps_.now();
  std::vector<AscScreenshotSet> sets;
  try {
    sets = deps_.listSets(bundleId);
  } catch (const std::exception& error) {
    return {checkFailed(screenshotErrorText(error))};
  }

  ScreenshotOrderPlan::Plan plan = ScreenshotOrderPlan::plan(sets);
  while (!plan.pending.empty()) {
    if (std::chrono::duration<double>(deps_.now() - start).count() >= timeout) break;
    if (stop.stop_requested()) return {cancelled};
    deps_.sleep(pollInterval, stop);
    if (stop.stop_requested()) return {cancelled};
    try {
      if (deps_.refreshSet) {
        for (AscScreenshotSet& set : sets) {
          if (ScreenshotOrderPlan::isProcessing(set)) set.screenshots = deps_.refreshSet(set.id);
        }
      } else {
        sets = deps_.listSets(bundleId);
      }
    } catch (const std::exception& error) {
      return {checkFailed(screenshotErrorText(error))};
    }
    plan = ScreenshotOrderPlan::plan(sets);
  }

  std::set<std::string> repaired;
  if (repair) {
    for (const auto& reorder : plan.reorders) {
      try {
        deps_.reorder(reorder.setID, reorder.desiredIDs);
      } catch (const std::exception& error) {
        std::vector<std::string> lines =
            ScreenshotOrderPlan::summaryLines(plan.reorders, plan.ordered, plan.pending, plan.overCap, repaired);
        lines.push_back(localized("warning: screenshot reorder failed for ") + reorder.locale + " " +
                        reorder.displayType + ": " + screenshotErrorText(error));
        return lines;
      }
      repaired.insert(reorder.setID);
    }
  }
  return finish(bundleId, plan, repaired).lines;
}

std::vector<std::string> ScreenshotOrderService::doctorLines(const std::vector<DoctorInput>& inputs) {
  std::vector<std::string> lines;
  for (const DoctorInput& input : inputs) {
    if (input.lastScreenshotDeployAt && (!input.verifiedAt || *input.verifiedAt < *input.lastScreenshotDeployAt)) {
      lines.push_back(input.appId + localized(": order not verified since ") +
                      input.lastScreenshotDeployLane.value_or("deploy") + localized(" on ") +
                      ISODate::iso8601Fractional(*input.lastScreenshotDeployAt));
    }
    std::vector<std::string> outOfOrder;
    for (const auto& [label, ordered] : input.perSet)
      if (!ordered) outOfOrder.push_back(label);
    if (!outOfOrder.empty()) {
      std::string joined;
      for (std::size_t i = 0; i < outOfOrder.size(); ++i) joined += (i ? ", " : "") + outOfOrder[i];
      lines.push_back(input.appId + localized(": out of order \u2014 ") + joined);
    }
  }
  return lines;
}

}  // namespace tw
