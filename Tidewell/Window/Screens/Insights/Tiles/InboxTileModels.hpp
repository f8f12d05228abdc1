#pragma once
// The review inbox and crash inbox tiles' state: the last saved sweep snapshot (stale after 25
// hours), whether the first read is still under way, the open sheets and a sweep started here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileObservers.hpp"

namespace tw {

class AppServices;

// "Sweep started", localized.
std::string inboxSweepStartedTitle();

// One inbox tile over one aggregator's state file. Reads are newest-wins: an older read that
// ends after a newer one is dropped.
template <class Snapshot>
class InboxTileModel {
 public:
  struct Deps {
    std::function<std::optional<Snapshot>()> readSnapshot;  // blocking
    std::function<void()> sweep;                             // blocking; throws the sweep's error
    std::function<void(ToastTone, const std::string&, const std::optional<std::string>&)> toast;
    std::function<Instant()> now;
    TileWork offGui;
  };
  struct Texts {
    std::string sweepDetail;   // the info toast's detail
    std::string failedTitle;   // the error toast's title
  };

  InboxTileModel(Deps deps, Texts texts) : deps_(std::move(deps)), texts_(std::move(texts)) {}

  std::uint64_t addObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
  void removeObserver(std::uint64_t token) { observers_.remove(token); }

  const std::optional<Snapshot>& snapshot() const { return snapshot_; }
  bool isLoading() const { return isLoading_; }
  bool open() const { return open_; }
  bool sweeping() const { return sweeping_; }
  void setOpen(bool open) { observers_.set(open_, open); }

  // Re-reads the state file; `then` runs once this read has come back, newest or not.
  void load(std::function<void()> then = {}) {
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<int> life = life_;
    auto read = deps_.readSnapshot;
    deps_.offGui([this, life, generation, read, then](std::stop_token) -> std::function<void()> {
      std::optional<Snapshot> snapshot;
      try {
        snapshot = read();
      } catch (const std::exception&) {
      }
      return [this, life, generation, then, snapshot = std::move(snapshot)]() mutable {
        if (life.expired()) return;
        if (generation == generation_) {
          observers_.set(snapshot_, markedStale(std::move(snapshot), deps_.now()));
          observers_.set(isLoading_, false);
        }
        if (then) then();
      };
    });
  }

  // Runs the aggregator's sweep, then reads its snapshot; ignored while one from here runs.
  void sweep() {
    if (sweeping_) return;
    observers_.set(sweeping_, true);
    deps_.toast(ToastTone::info, inboxSweepStartedTitle(), texts_.sweepDetail);
    std::weak_ptr<int> life = life_;
    auto run = deps_.sweep;
    deps_.offGui([this, life, run](std::stop_token) -> std::function<void()> {
      std::optional<std::string> failure;
      try {
        run();
      } catch (const std::exception& error) {
        failure = std::string(error.what());
      } catch (...) {
        failure = std::string("unknown error");
      }
      return [this, life, failure] {
        if (life.expired()) return;
        if (failure) deps_.toast(ToastTone::err, texts_.failedTitle, failure);
        load([this, life] {
          if (!life.expired()) observers_.set(sweeping_, false);
        });
      };
    });
  }

 protected:
  Deps deps_;
  Texts texts_;
  TileObservers observers_;
  std::optional<Snapshot> snapshot_;
  bool isLoading_ = true;
  bool open_ = false;
  bool sweeping_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

class ReviewInboxTileModel final : public InboxTileModel<PortfolioReviewSnapshot> {
 public:
  explicit ReviewInboxTileModel(Deps deps);
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui);

  bool batchOpen() const { return batchOpen_; }
  void setBatchOpen(bool open) { observers_.set(batchOpen_, open); }

  // The tile's figures: the stored total, the apps of the sweep and those with a store error.
  std::int64_t appCount() const;
  std::int64_t erroredCount() const;
  bool interactive() const { return snapshot_ && !snapshot_->apps.empty(); }

 private:
  bool batchOpen_ = false;
};

class CrashInboxTileModel final : public InboxTileModel<PortfolioCrashSnapshot> {
 public:
  explicit CrashInboxTileModel(Deps deps);
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui);

  // totalUrgentAll when saved, else totalUrgent; 0 without a snapshot.
  std::int64_t urgent() const;
  std::int64_t crashCount() const;
  std::int64_t errorCount() const;
  // Distinct apps among the listed crashes.
  std::int64_t appCount() const;
  bool interactive() const { return crashCount() > 0 || errorCount() > 0; }
};

}  // namespace tw
