#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"
#include "TWDomain/StoreTargets.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"

namespace tw {

class NavigationModel;

// One app's detail screen without its widgets: which app, which tab and platform are committed or
// pending, which tab models exist, which sheet is asked for, and the answers to the navigation
// requests addressed to the app. Lives on the GUI thread; observers hear a field only when it
// changed.
class AppDetailModel {
 public:
  enum class Field { tab, pendingTab, platform, pendingPlatform, tabModels, sheet, ascAppId, storeAccess, app };
  using Observer = std::function<void(Field)>;

  // The sheets the screen's own actions and the navigation requests open.
  enum class Sheet { shipToIos, ascReconcile, signingAndroid, signingIos, iosAudit, registerAsc, manualStep,
                     firebase, admobFull, admobIos, reviewPrompt, reviewReply, featureReply, reviewInbox, deleteApp };
  struct SheetRequest {
    Sheet kind = Sheet::shipToIos;
    std::uint64_t id = 0;  // new for every opening
    std::string detail;    // the manual step's kind, the inbox's platform
    bool operator==(const SheetRequest&) const = default;
  };

  // The inputs of one store-access evaluation; a change of any of them runs it again.
  struct StoreAccessKey {
    std::optional<std::string> pkg;
    std::optional<std::string> track;
    std::optional<std::string> playGlob;
    std::optional<std::string> ascGlob;
    int generation = 0;
    bool operator==(const StoreAccessKey&) const = default;
  };

  struct Deps {
    std::shared_ptr<AppServices> services;
    std::shared_ptr<NavigationModel> navigation;
    WindowScheduler scheduler;
    std::function<bool()> reduceMotion;  // none: off
  };

  static constexpr std::chrono::milliseconds switchDelay{120};
  static constexpr std::chrono::milliseconds reducedSwitchDelay{20};

  AppDetailModel(Deps deps, std::string appId);
  ~AppDetailModel();
  AppDetailModel(const AppDetailModel&) = delete;
  AppDetailModel& operator=(const AppDetailModel&) = delete;

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const std::string& appId() const { return appId_; }
  // The app of the current scan with this id, read afresh each time.
  std::optional<AppSummary> app() const;
  bool hasScan() const;
  StoreTargets targets() const;
  std::vector<Platform> allowedPlatforms() const;

  DetailTab tab() const { return tab_; }
  const std::optional<DetailTab>& pendingTab() const { return pendingTab_; }
  DetailTab displayedTab() const { return pendingTab_.value_or(tab_); }
  Platform platform() const { return platform_; }
  const std::optional<Platform>& pendingPlatform() const { return pendingPlatform_; }
  Platform displayedPlatform() const { return pendingPlatform_.value_or(platform_); }
  bool switching() const { return pendingTab_.has_value() || pendingPlatform_.has_value(); }
  bool hasTabModel(DetailTab tab) const { return tabModels_.count(tab) > 0; }
  // The deploy lane a request handed to the Deploy tab.
  const std::optional<std::string>& pickedLane() const { return pickedLane_; }
  const std::optional<SheetRequest>& sheet() const { return sheet_; }
  const std::optional<std::string>& ascAppId() const { return ascAppId_; }
  const StoreSetupAccess& storeAccess() const { return storeAccess_; }

  // The screen came on show: the app's default platform, its remembered selection, then the
  // four requests.
  void appeared();
  // The container changed: the app entering or leaving the scan, or its store targets.
  void servicesChanged(AppServices::Property property);

  void selectTab(DetailTab tab);
  void selectPlatform(Platform platform);
  void ensureTabModel(DetailTab tab);
  // An overview action: the platform only when the app's targets allow it, then the tab.
  void openTab(DetailTab tab, std::optional<Platform> platform);

  void consumePendingDetail();
  void consumePendingShipIos();
  void consumePendingSyncAsc();
  void consumePendingTabCycle();

  // Opens a sheet (each opening is a new request); `close` ends whichever is shown.
  void openSheet(Sheet kind, std::string detail = {});
  void closeSheet();
  // The manual-step sheet is done: it closes and the store access is evaluated again.
  void manualStepDone();
  // A pipeline or sync sheet reports whether it runs; a running one is not replaced by a request.
  void setSheetRunning(bool running) { sheetRunning_ = running; }
  // The bundle registration goes on in App Store Connect: its sheet closes at once and the
  // manual step of creating the app record opens once it has gone.
  void registrationContinuesInBrowser();
  static constexpr std::chrono::milliseconds followUpDelay{400};
  // The header's inbox action: a request for the committed platform.
  void openReviewInbox();

  StoreAccessKey storeAccessKey() const;
  void bumpStoreAccessGeneration();
  void setStoreAccess(StoreSetupAccess access);
  void setAscAppId(std::optional<std::string> id);
  // Both key flags from the configured key files. Reads the file system: off the GUI thread.
  static StoreSetupAccess storeSetupAccess(const std::optional<TWConfig>& config, PlayAppPresence playPresence,
                                           bool productionLive);

 private:
  void arrive();
  void setTab(DetailTab tab);
  void setPlatform(Platform platform);
  void setPendingTab(std::optional<DetailTab> tab);
  void setPendingPlatform(std::optional<Platform> platform);
  void rememberSelection();
  void restoreRememberedSelection(const AppSummary& app);
  std::chrono::milliseconds delay() const;
  void navigationChanged(int field);
  void notify(Field field);

  Deps deps_;
  std::string appId_;
  DetailTab tab_ = DetailTab::overview;
  std::optional<DetailTab> pendingTab_;
  Platform platform_ = Platform::android;
  std::optional<Platform> pendingPlatform_;
  std::set<DetailTab> tabModels_;
  std::optional<std::string> pickedLane_;
  std::optional<SheetRequest> sheet_;
  bool sheetRunning_ = false;
  std::uint64_t nextSheetId_ = 0;
  std::optional<std::string> ascAppId_;
  StoreSetupAccess storeAccess_{true, true, PlayAppPresence::present, true};
  int storeAccessGeneration_ = 0;
  std::optional<std::string> resolvedId_;
  StoreTargets lastTargets_ = StoreTargets::both;
  std::uint64_t navigationObserver_ = 0;
  // Deferred commits hold this weakly, so a commit after the screen is gone does nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

// The platform a per-app screen opens on: Android when listed and its fastlane set-up is done,
// else iOS likewise, else the first listed; with none listed, iOS for `iosOnly`, else Android.
Platform defaultPlatform(const AppSummary& app, StoreTargets targets);
std::vector<Platform> allowedPlatforms(const AppSummary& app, StoreTargets targets);

}  // namespace tw
