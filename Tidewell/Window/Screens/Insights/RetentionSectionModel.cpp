#include "Tidewell/Window/Screens/Insights/RetentionSectionModel.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "Tidewell/Container/AppServices.hpp"

namespace tw {

std::vector<RetentionSegment> retentionSegments(const std::vector<GaTrendPoint>& points) {
  std::vector<RetentionSegment> segments;
  std::vector<GaTrendPoint> run;
  const auto close = [&] {
    if (run.empty()) return;
    segments.push_back({static_cast<int>(segments.size()), std::move(run)});
    run.clear();
  };
  for (const GaTrendPoint& point : points) {
    if (point.retention) {
      run.push_back(point);
    } else {
      close();
    }
  }
  close();
  return segments;
}

RetentionFigures retentionFigures(const std::optional<std::vector<GaTrendPoint>>& points) {
  RetentionFigures figures;
  for (const GaTrendPoint& point : points.value_or(std::vector<GaTrendPoint>{}))
    if (point.retention) figures.values.push_back(*point.retention);
  if (figures.values.empty()) return figures;
  double sum = 0;
  for (const double value : figures.values) sum += value;
  figures.mean = sum / static_cast<double>(figures.values.size());
  figures.peak = *std::max_element(figures.values.begin(), figures.values.end());
  if (figures.peak > 0) figures.yUpper = std::trunc(figures.peak * 100 / 10) * 10 + 20;
  return figures;
}

std::string retentionLabel(const std::string& date) { return date.size() > 5 ? date.substr(5) : std::string(); }

RetentionSectionModel::Deps RetentionSectionModel::liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui) {
  std::weak_ptr<AppServices> weak = services;
  Deps deps;
  deps.fetch = [weak](const std::string& appId, const std::filesystem::path& folder, std::int64_t metric, std::int64_t days) {
    const auto held = weak.lock();
    if (!held || !held->dauService) {
      RetentionResponse closing;
      closing.detail = "The usage service is not running.";
      return closing;
    }
    return held->dauService->retention(appId, folder, metric, days);
  };
  deps.clearCache = [weak] {
    if (const auto held = weak.lock(); held && held->dauService) held->dauService->clearCache();
  };
  deps.offGui = std::move(offGui);
  return deps;
}

RetentionSectionModel::RetentionSectionModel(Deps deps, AppSummary app)
    : InsightModelBase(std::move(deps.offGui)), deps_(std::move(deps)), app_(std::move(app)) {}

void RetentionSectionModel::load(std::int64_t metric) { start(metric, false); }

void RetentionSectionModel::refresh(std::int64_t metric) { start(metric, true); }

void RetentionSectionModel::start(std::int64_t metric, bool clearFirst) {
  if (metric != 1 && metric != 7 && metric != 30) metric = 1;
  runLoad<RetentionResponse>(
      [fetch = deps_.fetch, clear = clearFirst ? deps_.clearCache : nullptr, appId = app_.id,
       folder = std::filesystem::path(app_.path), metric] {
        try {
          if (clear) clear();
          return fetch(appId, folder, metric, cohortDays);
        } catch (const std::exception& error) {
          RetentionResponse failed;
          failed.detail = error.what();
          return failed;
        }
      },
      [this](RetentionResponse answer) { assign(data_, std::move(answer)); }, true);
}

}  // namespace tw
