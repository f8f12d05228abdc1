#pragma once
// The attention tile's state: the last attention snapshot (never cleared once loaded) and whether
// its modal is shown. Reads are newest-wins.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "TWDomain/Health/AttentionService.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileObservers.hpp"

namespace tw {

class AppServices;

class AttentionTileModel {
 public:
  struct Deps {
    std::function<PortfolioAttentionSnapshot()> snapshot;  // blocking, never fails
    TileWork offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui);

  explicit AttentionTileModel(Deps deps) : deps_(std::move(deps)) {}

  std::uint64_t addObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
  void removeObserver(std::uint64_t token) { observers_.remove(token); }

  const std::optional<PortfolioAttentionSnapshot>& snapshot() const { return snapshot_; }
  bool open() const { return open_; }
  void setOpen(bool open) { observers_.set(open_, open); }
  bool interactive() const { return snapshot_ && !snapshot_->items.empty(); }

  void load();

 private:
  Deps deps_;
  TileObservers observers_;
  std::optional<PortfolioAttentionSnapshot> snapshot_;
  bool open_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tw
