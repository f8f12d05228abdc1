#include "Tidewell/Window/Screens/Insights/AdmobSectionModel.hpp"

#include <exception>

#include "TWDomain/Admob/AdmobService.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

AdmobSectionModel::Deps AdmobSectionModel::liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui) {
  std::weak_ptr<AppServices> weak = services;
  Deps deps;
  deps.fetch = [weak](const std::string& appId, const std::filesystem::path& folder, std::int64_t range, bool force) {
    const auto held = weak.lock();
    if (!held || !held->admobService) {
      AdmobAppResponse closing(AdmobAppStatus::error, appId);
      closing.detail = "The AdMob service is not running.";
      return closing;
    }
    return held->admobService->app(appId, folder, range, force);
  };
  deps.offGui = std::move(offGui);
  return deps;
}

AdmobSectionModel::AdmobSectionModel(Deps deps, AppSummary app) : InsightModelBase(std::move(deps.offGui)), deps_(std::move(deps)), app_(std::move(app)) {}

void AdmobSectionModel::appeared() {
  if (!data_ && !isLoading()) load(false);
}

void AdmobSectionModel::load(bool force) {
  runLoad<AdmobAppResponse>(
      [fetch = deps_.fetch, appId = app_.id, folder = std::filesystem::path(app_.path), force] {
        try {
          return fetch(appId, folder, days, force);
        } catch (const std::exception& error) {
          // The service reports problems as statuses; anything else still shows as an error.
          AdmobAppResponse failed(AdmobAppStatus::error, appId);
          failed.detail = error.what();
          return failed;
        }
      },
      [this](AdmobAppResponse answer) { assign(data_, std::move(answer)); }, true);
}

}  // namespace tw
