#pragma once
// The model behind one app's Store tab: the cached Google Play and App Store Connect states, their
// loads from the store clients' caches, manual and automatic (stale) refreshes, reloads after a
// store-state event, and the review handed to the reply sheet. Lives on the GUI thread; every
// client call runs off it and comes back before any field changes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "TWCore/ISODate.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreSync/StoreStateRefreshFlow.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class AppServices;

class StoreStateModel {
 public:
  enum class Field { platform, replyRequest, state, syncing, playAutoRefreshNote, serviceAccountPresent, iosState,
                     iosSyncing, iosAutoRefreshNote, ascKeyPresent, lastAutoRefreshPlay, lastAutoRefreshIos };
  using Observer = std::function<void(Field)>;
  using Done = std::function<void()>;
  // Runs blocking work off the GUI thread; the continuation it returns runs back on the GUI thread.
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;

  struct Deps {
    // Blocking (off the GUI thread): the clients' caches and key checks, and the refresh flow.
    std::function<std::optional<PlayState>(const std::string& packageName)> playCached;
    std::function<bool()> serviceAccountAvailable;
    std::function<std::optional<IosStoreState>(const std::string& bundleId)> ascCached;
    std::function<bool()> ascKeyPresent;
    std::function<StoreStateRefreshFlow::Outcome(const AppSummary&, const std::filesystem::path& projectFolder,
                                                 Platform, bool force, bool debounce)>
        refresh;
    // GUI thread.
    std::function<TWConfig::StoreState()> settings;
    std::function<Instant()> now;
    // The app of the current scan with this id; none when there is no scan or no such app.
    std::function<std::optional<AppSummary>(const std::string& id)> scannedApp;
    std::function<void(ToastTone, const std::string& title, const std::optional<std::string>& detail)> toast;
    OffGui offGui;
  };

  // What the reply sheet is opened with; a new `id` for every request.
  struct ReplyRequest {
    std::uint64_t id = 0;
    std::string reviewText;
    std::optional<std::int64_t> rating;
    std::string reviewerName;
    std::optional<std::string> reviewId;
    bool operator==(const ReplyRequest&) const = default;
  };

  static constexpr std::chrono::seconds autoRefreshGap{30};

  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui);

  StoreStateModel(Deps deps, AppSummary initialApp, Platform platform);
  ~StoreStateModel();
  StoreStateModel(const StoreStateModel&) = delete;
  StoreStateModel& operator=(const StoreStateModel&) = delete;

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  // The current scan's entry of the app, else the app as it was when the model was made.
  AppSummary app() const;
  const AppSummary& initialApp() const { return initialApp_; }
  TWConfig::StoreState settings() const;

  Platform platform() const { return platform_; }
  const std::optional<ReplyRequest>& replyRequest() const { return replyRequest_; }
  const std::optional<PlayState>& state() const { return state_; }
  bool syncing() const { return syncing_; }
  const std::optional<std::string>& playAutoRefreshNote() const { return playAutoRefreshNote_; }
  bool serviceAccountPresent() const { return serviceAccountPresent_; }
  const std::optional<IosStoreState>& iosState() const { return iosState_; }
  bool iosSyncing() const { return iosSyncing_; }
  const std::optional<std::string>& iosAutoRefreshNote() const { return iosAutoRefreshNote_; }
  bool ascKeyPresent() const { return ascKeyPresent_; }
  const std::optional<Instant>& lastAutoRefreshPlay() const { return lastAutoRefreshPlay_; }
  const std::optional<Instant>& lastAutoRefreshIos() const { return lastAutoRefreshIos_; }

  void setPlatform(Platform platform);

  // Each calls `done` on the GUI thread once it has finished (at once when it stops early).
  void loadPlay(bool autoRefresh, Done done = nullptr);
  void loadIos(bool autoRefresh, Done done = nullptr);
  void autoRefreshPlayIfStale(Done done = nullptr);
  void autoRefreshIosIfStale(Done done = nullptr);
  void autoRefreshSelectedPlatform(Done done = nullptr);
  void refreshPlay(bool automatic, Done done = nullptr);
  void refreshIos(bool automatic, Done done = nullptr);
  // Both caches, then both staleness checks, one after another.
  void fullReload(Done done = nullptr);
  // After a store-state event: "android" or "ios"; any other text does nothing.
  void reloadFromCache(const std::string& platform, Done done = nullptr);

  void openReply(const ReviewInfo& review);
  // The reply sheet closed.
  void clearReply();

  // The three age texts; pure.
  static std::string compactAge(const std::optional<Instant>& fetchedAt, Instant now);
  static std::string fetchedAgeText(const std::optional<Instant>& fetchedAt, Instant now);
  static std::string autoRefreshNote(const std::optional<Instant>& fetchedAt, Instant now);

 private:
  bool isStale(const std::optional<Instant>& fetchedAt, Instant now) const;
  void finishRefresh(Platform platform, std::optional<StoreStateRefreshFlow::Outcome> outcome,
                     std::optional<std::string> failure, bool keyPresent);
  // Runs `work` off the GUI thread and `apply` with its result on it, while the model lives.
  template <class Result>
  void offGui(std::function<Result()> work, std::function<void(Result)> apply);

  void setState(std::optional<PlayState> value);
  void setIosState(std::optional<IosStoreState> value);
  void setFlag(bool& slot, bool value, Field field);
  void setNote(std::optional<std::string>& slot, std::optional<std::string> value, Field field);
  void notify(Field field);

  Deps deps_;
  AppSummary initialApp_;
  Platform platform_;
  std::optional<ReplyRequest> replyRequest_;
  std::uint64_t nextReply_ = 1;
  std::optional<PlayState> state_;
  bool syncing_ = false;
  std::optional<std::string> playAutoRefreshNote_;
  bool serviceAccountPresent_ = false;
  std::optional<IosStoreState> iosState_;
  bool iosSyncing_ = false;
  std::optional<std::string> iosAutoRefreshNote_;
  bool ascKeyPresent_ = false;
  std::optional<Instant> lastAutoRefreshPlay_;
  std::optional<Instant> lastAutoRefreshIos_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
