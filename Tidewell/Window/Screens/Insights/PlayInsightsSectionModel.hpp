#pragma once
// The state behind an app's Play Console card: the Play insights service's last report view of
// the app, the tab on show (installed audience, acquisition funnel or ratings), and the linking
// of the developer's bulk-report bucket while none is linked. Switching tabs never fetches. Of
// loads that overlap, the newest one's answer is kept.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/Analytics/PlayInsightsProvisioning.hpp"
#include "TWDomain/Analytics/PlayInsightsService.hpp"
#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Insights/InsightModelBase.hpp"

namespace tw {

class AppServices;

class PlayInsightsSectionModel final : public InsightModelBase {
 public:
  enum class ViewTab { audience, acquisition, quality };
  static constexpr std::int64_t days = 30;
  static std::string label(ViewTab tab);
  static std::string rawValue(ViewTab tab);
  static std::optional<ViewTab> tabFromRawValue(const std::string& raw);

  struct Deps {
    // Blocking: the app's report view for (app id, project folder, days).
    std::function<PlayInsightsAppResponse(const std::string&, const std::filesystem::path&, std::int64_t)> fetch;
    // Blocking: validates and saves the bucket as typed.
    std::function<PlayInsightsProvisionResponse(const std::string&)> provision;
    OffGui offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui);

  PlayInsightsSectionModel(Deps deps, AppSummary app);

  const AppSummary& app() const { return app_; }
  const std::optional<PlayInsightsAppResponse>& data() const { return data_; }
  ViewTab tab() const { return tab_; }
  const std::string& bucketUri() const { return bucketUri_; }
  bool linking() const { return linking_; }
  const std::optional<std::string>& linkError() const { return linkError_; }
  // The as-of day of the figures on the chosen tab.
  std::optional<std::string> tabAsOf() const;

  void setTab(ViewTab tab);
  void setBucketUri(std::string uri);
  void appeared();
  void load();
  // Links the typed bucket; reloads once it is linked.
  void linkBucket();

 private:
  Deps deps_;
  AppSummary app_;
  std::optional<PlayInsightsAppResponse> data_;
  ViewTab tab_ = ViewTab::audience;
  std::string bucketUri_;
  bool linking_ = false;
  std::optional<std::string> linkError_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tw
