#include "Tidewell/Window/Screens/Insights/Tiles/TopMoversTileModel.hpp"

#include "Tidewell/Container/AppServices.hpp"

namespace tw {

TopMoversTileModel::Deps TopMoversTileModel::liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui) {
  Deps deps;
  deps.portfolio = [service = services->playInsightsService] {
    if (!service) return PlayInsightsPortfolioResponse{};
    return service->portfolio();
  };
  deps.offGui = std::move(offGui);
  return deps;
}

bool TopMoversTileModel::needsRepull() const {
  if (!data_) return false;
  switch (data_->status) {
    case PlayInsightsStatus::needsProvisioning:
    case PlayInsightsStatus::needsPermission:
    case PlayInsightsStatus::badUri:
    case PlayInsightsStatus::error:
      return true;
    case PlayInsightsStatus::ok:
    case PlayInsightsStatus::noData:
      return false;
  }
  return false;
}

void TopMoversTileModel::appeared() {
  if (!data_ || needsRepull()) refresh();
}

void TopMoversTileModel::refresh() {
  if (isLoading_) return;
  observers_.set(isLoading_, true);
  std::weak_ptr<int> life = life_;
  auto pull = deps_.portfolio;
  deps_.offGui([this, life, pull](std::stop_token) -> std::function<void()> {
    PlayInsightsPortfolioResponse answer = pull();
    return [this, life, answer = std::move(answer)]() mutable {
      if (life.expired()) return;
      observers_.set(data_, std::optional<PlayInsightsPortfolioResponse>(std::move(answer)));
      observers_.set(isLoading_, false);
    };
  });
}

}  // namespace tw
