#pragma once
// The state behind an app's daily-active-users card: the usage service's last answer applied and
// whether the newest load still runs. Loads overlap when the range changes under a running one;
// only the newest load's answer is applied. Refreshing drops the service's cache first (which
// also drops the retention card's cached answers).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/Analytics/DauService.hpp"
#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Insights/InsightModelBase.hpp"

namespace tw {

class AppServices;

// What the figures show of an answer with days in it.
struct DauFigures {
  std::int64_t today = 0;
  std::int64_t yesterday = 0;
  std::optional<double> change;  // percent against yesterday; none below two days or yesterday under 1
  bool partial = false;          // the last day is not yet the last finalized one
  bool split = false;            // some day has Android users and some day iOS users
};

DauFigures dauFigures(const std::vector<DauPoint>& series, const std::optional<std::string>& lastFinalizedDate);
// "Mar 7" for a GA4 day "20260307"; anything that is not such a day comes back unchanged.
std::string gaDayLabel(const std::string& day);

class DauSectionModel final : public InsightModelBase {
 public:
  struct Deps {
    // Blocking: the service's answer for (app id, project folder, days).
    std::function<DauResponse(const std::string&, const std::filesystem::path&, std::int64_t)> fetch;
    std::function<void()> clearCache;
    OffGui offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui);

  DauSectionModel(Deps deps, AppSummary app);

  const AppSummary& app() const { return app_; }
  const std::optional<DauResponse>& data() const { return data_; }

  // Loads the last `days` days (corrected into 1...365).
  void load(std::int64_t days);
  // Drops the service's cache, then loads.
  void refresh(std::int64_t days);

 private:
  void start(std::int64_t days, bool clearFirst);

  Deps deps_;
  AppSummary app_;
  std::optional<DauResponse> data_;
};

}  // namespace tw
