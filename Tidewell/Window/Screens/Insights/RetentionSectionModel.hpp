#pragma once
// The state behind an app's retention card: the usage service's last retention answer applied for
// the cohorts of the last 14 days and whether the newest load still runs. Only the newest load's
// answer is applied, so a late answer for an earlier metric never replaces a newer one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Analytics/DauService.hpp"
#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Insights/InsightModelBase.hpp"

namespace tw {

class AppServices;

// One unbroken run of cohorts that all have a retention value.
struct RetentionSegment {
  int id = 0;
  std::vector<GaTrendPoint> points;
  bool operator==(const RetentionSegment&) const = default;
};

struct RetentionFigures {
  std::vector<double> values;  // the present retention fractions, in order
  double mean = 0;
  double peak = 0;
  double yUpper = 10;  // the chart's top, in percent
};

std::vector<RetentionSegment> retentionSegments(const std::vector<GaTrendPoint>& points);
RetentionFigures retentionFigures(const std::optional<std::vector<GaTrendPoint>>& points);
// A cohort's axis label: its "yyyy-MM-dd" without the year.
std::string retentionLabel(const std::string& date);

class RetentionSectionModel final : public InsightModelBase {
 public:
  static constexpr std::int64_t cohortDays = 14;
  struct Deps {
    // Blocking: the service's answer for (app id, project folder, metric day, days).
    std::function<RetentionResponse(const std::string&, const std::filesystem::path&, std::int64_t, std::int64_t)> fetch;
    std::function<void()> clearCache;
    OffGui offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui);

  RetentionSectionModel(Deps deps, AppSummary app);

  const AppSummary& app() const { return app_; }
  const std::optional<RetentionResponse>& data() const { return data_; }

  // A metric other than 1, 7 or 30 is read as 1: the service takes no other.
  void load(std::int64_t metric);
  void refresh(std::int64_t metric);

 private:
  void start(std::int64_t metric, bool clearFirst);

  Deps deps_;
  AppSummary app_;
  std::optional<RetentionResponse> data_;
};

}  // namespace tw
