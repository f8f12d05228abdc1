#pragma once
#include <QFrame>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/FeatureTourRuns.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"

class QPushButton;

namespace tw {

class AppServices;
class MainQueueBridge;

// The past feature-tour runs of an app, each with its first screenshots and "Use as base", which
// hands that run's screenshots to the store-assets skill in the app's agent session.
class FeatureTourGalleryView final : public QFrame {
 public:
  struct Env {
    // Whether a send under the key runs now.
    std::function<bool(const std::string& key)> inFlight;
    // Marks the key, shows the sending toast and starts the hand-off off the GUI thread; the
    // outcome is reported by toast and the key released.
    std::function<void(const std::string& key, const FeatureTourRun& run)> send;
  };
  static constexpr const char* skillDetail = "/kel-app-store-assets";

  static Env liveEnv(const std::shared_ptr<AppServices>& services, const AppSummary& app);
  // The hand-off of one run: its own screenshots and its timestamp, so the service never falls
  // back to another run.
  static HandoffService::Request request(const AppSummary& app, const FeatureTourRun& run);
  static std::string sendKey(const AppSummary& app, const FeatureTourRun& run);
  static std::string countText(std::int64_t pngCount);

  FeatureTourGalleryView(Env env, AppSummary app, std::vector<FeatureTourRun> runs, std::function<void()> onClose,
                         QWidget* parent = nullptr);

  // Follows the in-flight state of the runs; the live gallery calls it when the container's sends change.
  void refresh();
  // Refreshes whenever the bridge reports a change of the container.
  void follow(MainQueueBridge* bridge);
  void useAsBase(const FeatureTourRun& run);

 private:
  Env env_;
  AppSummary app_;
  std::vector<FeatureTourRun> runs_;
  std::function<void()> onClose_;
  std::vector<std::pair<std::string, QPushButton*>> buttons_;
};

}  // namespace tw
