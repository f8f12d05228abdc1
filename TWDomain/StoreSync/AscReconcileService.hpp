#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/StoreSync/AscPullService.hpp"

namespace tw {

class ASCClient;
class ProjectLanes;

// Sync from App Store Connect: store state, metadata pull, questionnaires, screenshot order and a
// rescan, in that order. A failed step does not stop the run; cancellation does.
struct AscReconcileService {
  AscReconcileService() = delete;

  enum class Step { storeState, metadataPull, questionnaires, screenshotOrder, rescan };
  enum class Status { ok, failed, skipped, cancelled };

  struct Outcome {
    Step step = Step::storeState;
    Status status = Status::ok;
    std::string detail;
    bool operator==(const Outcome&) const = default;
  };

  struct Options {
    bool repairOrder = false;
    bool overwriteQuestionnaires = false;
  };

  struct Deps {
    std::function<std::string(std::stop_token)> storeState;                  // required
    std::function<std::string(std::stop_token)> metadataPull;                // optional
    std::function<std::string(bool overwrite, std::stop_token)> questionnaires;  // optional
    std::function<std::string(bool repair, std::stop_token)> screenshotOrder;    // optional
    std::function<void()> rescan;                                            // required
  };

  using Sink = std::function<void(const Outcome&)>;

  static const std::vector<Step>& allSteps();
  static std::string rawName(Step step);
  static std::string label(Step step);
  static std::string toString(Status status);

  // Never throws.
  static std::vector<Outcome> run(const Options& options, const Deps& deps, const Sink& sink, std::stop_token stop = {});
  // ("4 of 5 steps ok — metadata pull: ...", all ok).
  static std::pair<std::string, bool> summary(const std::vector<Outcome>& outcomes);

  // The step details of the pull and store-state steps, kept apart for the callers' tests.
  static std::string storeStateDetail(const IosStoreState& state);
  static std::string pullDetail(const AscPullResult& result);

  // The live steps. Questionnaires and screenshot order come from their services once those
  // exist; until then those steps are absent and show as "not available".
  static Deps live(const std::string& bundleId, const std::string& appId, const std::filesystem::path& projectRoot,
                   std::shared_ptr<ASCClient> client, std::shared_ptr<const AscPullService> pulls,
                   std::function<void()> rescan, std::shared_ptr<ProjectLanes> lanes = nullptr);
};

}  // namespace tw
