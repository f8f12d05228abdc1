#pragma once
// What the update views show of the self-updater, read as one snapshot, and the few things they
// ask of it. The updater changes on its own threads (the feed, the download); the watch reads it
// on the GUI thread and tells its observers only when the snapshot differs.
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/Updates/AppUpdater.hpp"

class QTimer;

namespace tw {

struct UpdateSnapshot {
  AppUpdater::Phase phase;
  InstalledVersion installed;
  std::optional<UpdateRelease> pending;
  std::optional<UpdateRelease> blocked;
  bool shouldOffer = false;
  std::optional<std::string> releaseNotes;
  bool sheetOpen = false;
  std::optional<std::chrono::system_clock::time_point> releaseCheckedAt;
  bool installing = false;
  bool operator==(const UpdateSnapshot&) const = default;
};

class UpdateWatch final : public QObject {
 public:
  struct Actions {
    std::function<void()> snooze;
    // The Update action; may start a download, so it runs away from the GUI thread.
    std::function<void()> downloadAndStage;
    std::function<void()> cancel;
    std::function<void(bool open)> setSheetOpen;
    // Asks the feed at once; blocking, run away from the GUI thread.
    std::function<void()> checkNow;
  };

  // Over the container's updater and feed (either may be null: nothing to offer).
  static std::unique_ptr<UpdateWatch> over(std::shared_ptr<AppUpdater> updater, std::shared_ptr<UpdateFeed> feed,
                                           QObject* parent = nullptr);

  UpdateWatch(std::function<UpdateSnapshot()> read, Actions actions, QObject* parent = nullptr);

  const UpdateSnapshot& snapshot() const { return snapshot_; }
  const Actions& actions() const { return actions_; }
  // Reads the updater again; observers hear of a different snapshot.
  void refresh();
  void setSheetOpen(bool open);

  std::uint64_t addObserver(std::function<void()> observer);
  void removeObserver(std::uint64_t token);

 private:
  std::function<UpdateSnapshot()> read_;
  Actions actions_;
  UpdateSnapshot snapshot_;
  QTimer* poll_;
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t nextToken_ = 1;
};

}  // namespace tw
