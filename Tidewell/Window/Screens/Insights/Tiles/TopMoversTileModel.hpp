#pragma once
// The top movers tile's state: the last Play portfolio answer (kept once it came), a pull under
// way and the modal's flag.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "TWDomain/Analytics/PlayInsightsService.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileObservers.hpp"

namespace tw {

class AppServices;

class TopMoversTileModel {
 public:
  struct Deps {
    std::function<PlayInsightsPortfolioResponse()> portfolio;  // blocking, never fails
    TileWork offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui);

  explicit TopMoversTileModel(Deps deps) : deps_(std::move(deps)) {}

  std::uint64_t addObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
  void removeObserver(std::uint64_t token) { observers_.remove(token); }

  const std::optional<PlayInsightsPortfolioResponse>& data() const { return data_; }
  bool isLoading() const { return isLoading_; }
  bool open() const { return open_; }
  void setOpen(bool open) { observers_.set(open_, open); }

  // An answer that a later appearance pulls again: no bucket, no access, a bad address, an error.
  bool needsRepull() const;
  // Pulls unless a pull runs.
  void refresh();
  // What the tile does when it comes on screen: a pull without an answer or after a failed one.
  void appeared();

 private:
  Deps deps_;
  TileObservers observers_;
  std::optional<PlayInsightsPortfolioResponse> data_;
  bool isLoading_ = false;
  bool open_ = false;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tw
