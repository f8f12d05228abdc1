#include "Tidewell/Window/Screens/Updates/UpdateWatch.hpp"

#include <QTimer>

#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

namespace {

// Often enough that a download's progress moves smoothly; a read is a few locked copies.
constexpr int pollMs = 250;

}  // namespace

std::unique_ptr<UpdateWatch> UpdateWatch::over(std::shared_ptr<AppUpdater> updater, std::shared_ptr<UpdateFeed> feed,
                                               QObject* parent) {
  auto read = [updater, feed] {
    UpdateSnapshot snapshot;
    if (!updater) return snapshot;
    snapshot.phase = updater->phase();
    snapshot.installed = updater->installed();
    snapshot.pending = updater->pendingRelease();
    snapshot.blocked = updater->blockedRelease();
    snapshot.shouldOffer = updater->shouldOffer();
    snapshot.releaseNotes = updater->releaseNotes();
    snapshot.sheetOpen = updater->sheetOpen();
    snapshot.installing = updater->isInstalling();
    if (feed) snapshot.releaseCheckedAt = feed->releaseCheckedAt();
    return snapshot;
  };
  Actions actions;
  actions.snooze = [updater] { if (updater) updater->snooze(); };
  actions.downloadAndStage = [updater] {
    if (!updater) return;
    if (updater->phase().kind == AppUpdater::Phase::Kind::ready) {
      updater->downloadAndStage();  // the relaunch asks the window to quit, on this thread
      return;
    }
    OffGuiRunner::shared().post([updater](std::stop_token) { updater->downloadAndStage(); });
  };
  actions.cancel = [updater] { if (updater) updater->cancel(); };
  actions.setSheetOpen = [updater](bool open) { if (updater) updater->setSheetOpen(open); };
  actions.checkNow = [feed] { if (feed) feed->checkNow(); };
  return std::make_unique<UpdateWatch>(std::move(read), std::move(actions), parent);
}

UpdateWatch::UpdateWatch(std::function<UpdateSnapshot()> read, Actions actions, QObject* parent)
    : QObject(parent), read_(std::move(read)), actions_(std::move(actions)) {
  snapshot_ = read_();
  poll_ = new QTimer(this);
  poll_->setInterval(pollMs);
  connect(poll_, &QTimer::timeout, this, [this] { refresh(); });
  poll_->start();
}

void UpdateWatch::refresh() {
  UpdateSnapshot fresh = read_();
  if (fresh == snapshot_) return;
  snapshot_ = std::move(fresh);
  const auto observers = observers_;  // an observer may remove itself
  for (const auto& [token, observer] : observers) observer();
}

void UpdateWatch::setSheetOpen(bool open) {
  if (actions_.setSheetOpen) actions_.setSheetOpen(open);
  refresh();
}

std::uint64_t UpdateWatch::addObserver(std::function<void()> observer) {
  observers_.emplace(nextToken_, std::move(observer));
  return nextToken_++;
}

void UpdateWatch::removeObserver(std::uint64_t token) { observers_.erase(token); }

}  // namespace tw
