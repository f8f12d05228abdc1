#include "Tidewell/Window/Screens/Insights/PlayInsightsSectionModel.hpp"

#include <exception>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

std::string PlayInsightsSectionModel::label(ViewTab tab) {
  switch (tab) {
    case ViewTab::audience: return TW_L("audience", "Play Console view: installed audience");
    case ViewTab::acquisition: return TW_L("acquisition", "Play Console view: store-listing acquisition funnel");
    case ViewTab::quality: return TW_L("quality", "Play Console view: ratings");
  }
  return {};
}

std::string PlayInsightsSectionModel::rawValue(ViewTab tab) {
  switch (tab) {
    case ViewTab::audience: return "audience";
    case ViewTab::acquisition: return "acquisition";
    case ViewTab::quality: return "quality";
  }
  return {};
}

std::optional<PlayInsightsSectionModel::ViewTab> PlayInsightsSectionModel::tabFromRawValue(const std::string& raw) {
  for (const ViewTab tab : {ViewTab::audience, ViewTab::acquisition, ViewTab::quality})
    if (rawValue(tab) == raw) return tab;
  return std::nullopt;
}

PlayInsightsSectionModel::Deps PlayInsightsSectionModel::liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui) {
  std::weak_ptr<AppServices> weak = services;
  Deps deps;
  deps.fetch = [weak](const std::string& appId, const std::filesystem::path& folder, std::int64_t range) {
    const auto held = weak.lock();
    if (!held || !held->playInsightsService) {
      PlayInsightsAppResponse closing;
      closing.appID = appId;
      closing.detail = "The Play insights service is not running.";
      return closing;
    }
    return held->playInsightsService->app(appId, folder, range);
  };
  deps.provision = [weak](const std::string& uri) {
    const auto held = weak.lock();
    if (!held || !held->playInsightsService || !held->playInsightsProvisioning) {
      PlayInsightsProvisionResponse closing;
      closing.detail = "The Play insights service is not running.";
      return closing;
    }
    return held->playInsightsService->provision(uri, *held->playInsightsProvisioning);
  };
  deps.offGui = std::move(offGui);
  return deps;
}

PlayInsightsSectionModel::PlayInsightsSectionModel(Deps deps, AppSummary app)
    : InsightModelBase(std::move(deps.offGui)), deps_(std::move(deps)), app_(std::move(app)) {}

std::optional<std::string> PlayInsightsSectionModel::tabAsOf() const {
  if (!data_) return std::nullopt;
  if (data_->status != PlayInsightsStatus::ok) return data_->asOf;
  switch (tab_) {
    case ViewTab::audience: return data_->audience ? data_->audience->asOf : std::nullopt;
    case ViewTab::acquisition: return data_->acquisition ? data_->acquisition->asOf : std::nullopt;
    case ViewTab::quality: return data_->quality ? data_->quality->asOf : std::nullopt;
  }
  return std::nullopt;
}

void PlayInsightsSectionModel::setTab(ViewTab tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  notify();
}

void PlayInsightsSectionModel::setBucketUri(std::string uri) {
  if (bucketUri_ == uri) return;
  bucketUri_ = std::move(uri);
  notify();
}

void PlayInsightsSectionModel::appeared() {
  if (!data_ && !isLoading()) load();
}

void PlayInsightsSectionModel::load() {
  runLoad<PlayInsightsAppResponse>(
      [fetch = deps_.fetch, appId = app_.id, folder = std::filesystem::path(app_.path)] {
        try {
          return fetch(appId, folder, days);
        } catch (const std::exception& error) {
          PlayInsightsAppResponse failed;
          failed.appID = appId;
          failed.detail = error.what();
          return failed;
        }
      },
      [this](PlayInsightsAppResponse answer) { assign(data_, std::move(answer)); }, true);
}

void PlayInsightsSectionModel::linkBucket() {
  linking_ = true;
  linkError_.reset();
  notify();
  std::weak_ptr<int> life = life_;
  runOffGui([this, life, provision = deps_.provision, uri = bucketUri_](std::stop_token) -> std::function<void()> {
    PlayInsightsProvisionResponse answer;
    try {
      answer = provision(uri);
    } catch (const std::exception& error) {
      answer.detail = error.what();
    }
    return [this, life, answer] {
      if (life.expired()) return;
      linking_ = false;
      if (answer.status != PlayInsightsProvisionResponse::Status::ok) {
        linkError_ = answer.detail.value_or(localized("status: ") + toString(answer.status));
        notify();
        return;
      }
      notify();
      load();
    };
  });
}

}  // namespace tw
