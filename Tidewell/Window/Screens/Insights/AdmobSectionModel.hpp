#pragma once
// The state behind an app's AdMob revenue card: the AdMob service's last answer for the app and
// whether a load runs. The card loads once on its first showing; refreshing asks the service to
// bypass its cache. Every problem arrives as the answer's status, never as a failure. Of loads
// that overlap, the newest one's answer is kept, whichever ends last.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "TWDomain/Admob/AdmobAggregate.hpp"
#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Insights/InsightModelBase.hpp"

namespace tw {

class AppServices;

class AdmobSectionModel final : public InsightModelBase {
 public:
  static constexpr std::int64_t days = 30;
  struct Deps {
    // Blocking: the service's answer for (app id, project folder, days, force).
    std::function<AdmobAppResponse(const std::string&, const std::filesystem::path&, std::int64_t, bool)> fetch;
    OffGui offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui);

  AdmobSectionModel(Deps deps, AppSummary app);

  const AppSummary& app() const { return app_; }
  const std::optional<AdmobAppResponse>& data() const { return data_; }

  // The card came on screen: loads only while there is no answer yet.
  void appeared();
  void load(bool force);

 private:
  Deps deps_;
  AppSummary app_;
  std::optional<AdmobAppResponse> data_;
};

}  // namespace tw
