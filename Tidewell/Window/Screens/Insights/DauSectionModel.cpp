#include "Tidewell/Window/Screens/Insights/DauSectionModel.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "TWCore/CivilDay.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

DauFigures dauFigures(const std::vector<DauPoint>& series, const std::optional<std::string>& lastFinalizedDate) {
  DauFigures figures;
  if (series.empty()) return figures;
  figures.today = series.back().users;
  figures.yesterday = series.size() >= 2 ? series[series.size() - 2].users : 0;
  if (series.size() >= 2 && figures.yesterday >= 1)
    figures.change = static_cast<double>(figures.today - figures.yesterday) / static_cast<double>(figures.yesterday) * 100;
  figures.partial = lastFinalizedDate && *lastFinalizedDate != series.back().date;
  const bool android = std::any_of(series.begin(), series.end(), [](const DauPoint& point) { return point.android.value_or(0) >= 1; });
  const bool ios = std::any_of(series.begin(), series.end(), [](const DauPoint& point) { return point.ios.value_or(0) >= 1; });
  figures.split = android && ios;
  return figures;
}

std::string gaDayLabel(const std::string& day) {
  if (day.size() != 8 || !std::all_of(day.begin(), day.end(), [](unsigned char c) { return std::isdigit(c); })) return day;
  const std::string dashed = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
  if (!CivilDay::fromString(dashed)) return day;  // month 13, day 32, 30 February …
  return TWFormatters::dayLabel(dashed);
}

DauSectionModel::Deps DauSectionModel::liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui) {
  std::weak_ptr<AppServices> weak = services;
  Deps deps;
  deps.fetch = [weak](const std::string& appId, const std::filesystem::path& folder, std::int64_t days) {
    const auto held = weak.lock();
    if (!held || !held->dauService) {
      DauResponse closing;
      closing.detail = "The usage service is not running.";
      return closing;
    }
    return held->dauService->dau(appId, folder, days);
  };
  deps.clearCache = [weak] {
    if (const auto held = weak.lock(); held && held->dauService) held->dauService->clearCache();
  };
  deps.offGui = std::move(offGui);
  return deps;
}

DauSectionModel::DauSectionModel(Deps deps, AppSummary app)
    : InsightModelBase(std::move(deps.offGui)), deps_(std::move(deps)), app_(std::move(app)) {}

void DauSectionModel::load(std::int64_t days) { start(days, false); }

void DauSectionModel::refresh(std::int64_t days) { start(days, true); }

void DauSectionModel::start(std::int64_t days, bool clearFirst) {
  if (!DauService::isValidDauDays(days)) days = DauService::defaultDauDays;
  runLoad<DauResponse>(
      [fetch = deps_.fetch, clear = clearFirst ? deps_.clearCache : nullptr, appId = app_.id,
       folder = std::filesystem::path(app_.path), days] {
        try {
          if (clear) clear();
          return fetch(appId, folder, days);
        } catch (const std::exception& error) {
          DauResponse failed;
          failed.detail = error.what();
          return failed;
        }
      },
      [this](DauResponse answer) { assign(data_, std::move(answer)); }, true);
}

}  // namespace tw
