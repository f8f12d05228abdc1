#include "Tidewell/Window/Screens/Insights/Tiles/AttentionTileModel.hpp"

#include "Tidewell/Container/AppServices.hpp"

namespace tw {

AttentionTileModel::Deps AttentionTileModel::liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui) {
  Deps deps;
  deps.snapshot = [service = services->attentionService] {
    return service ? service->snapshot() : PortfolioAttentionSnapshot{};
  };
  deps.offGui = std::move(offGui);
  return deps;
}

void AttentionTileModel::load() {
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<int> life = life_;
  auto read = deps_.snapshot;
  deps_.offGui([this, life, generation, read](std::stop_token) -> std::function<void()> {
    PortfolioAttentionSnapshot snapshot = read();
    return [this, life, generation, snapshot = std::move(snapshot)]() mutable {
      if (life.expired() || generation != generation_) return;
      observers_.set(snapshot_, std::optional<PortfolioAttentionSnapshot>(std::move(snapshot)));
    };
  });
}

}  // namespace tw
