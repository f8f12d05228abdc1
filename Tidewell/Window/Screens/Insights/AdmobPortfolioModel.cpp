#include "Tidewell/Window/Screens/Insights/AdmobPortfolioModel.hpp"

#include <algorithm>
#include <exception>

#include "TWDomain/Admob/AdmobService.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

double admobEarnerShare(double earnings, double totalToday) {
  const double share = totalToday > 0 ? earnings / totalToday : 0;
  return std::clamp(share, 0.0, 1.0);
}

AdmobPortfolioModel::Deps AdmobPortfolioModel::liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui) {
  std::weak_ptr<AppServices> weak = services;
  Deps deps;
  deps.fetch = [weak](std::int64_t range, bool force) {
    const auto held = weak.lock();
    if (!held || !held->admobService) {
      AdmobPortfolioResponse closing(AdmobPortfolioStatus::error);
      closing.detail = "The AdMob service is not running.";
      return closing;
    }
    return held->admobService->portfolio(range, force);
  };
  deps.offGui = std::move(offGui);
  return deps;
}

AdmobPortfolioModel::AdmobPortfolioModel(Deps deps) : InsightModelBase(std::move(deps.offGui)), deps_(std::move(deps)) {}

bool AdmobPortfolioModel::isRetryable() const {
  if (!data_) return false;
  switch (data_->status) {
    case AdmobPortfolioStatus::needsReauth:
    case AdmobPortfolioStatus::needsApiEnabled:
    case AdmobPortfolioStatus::needsAdmobAccount:
    case AdmobPortfolioStatus::error:
      return true;
    case AdmobPortfolioStatus::ok:
    case AdmobPortfolioStatus::noAppsLinked:
      return false;
  }
  return false;
}

void AdmobPortfolioModel::appeared() {
  if (!data_ || isRetryable()) load(false);
}

void AdmobPortfolioModel::load(bool force) {
  if (isLoading()) return;
  runLoad<AdmobPortfolioResponse>(
      [fetch = deps_.fetch, force] {
        try {
          return fetch(days, force);
        } catch (const std::exception& error) {
          AdmobPortfolioResponse failed(AdmobPortfolioStatus::error);
          failed.detail = error.what();
          return failed;
        }
      },
      [this](AdmobPortfolioResponse answer) { assign(data_, std::move(answer)); }, false);
}

}  // namespace tw
