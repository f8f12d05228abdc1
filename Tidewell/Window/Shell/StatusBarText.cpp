#include "Tidewell/Window/Shell/StatusBarText.hpp"

#include <cmath>

#include "TWCore/Localization.hpp"

namespace tw::StatusBarText {

std::string gitSummary(const AppServices::GitActivity& first, std::size_t count) {
  std::string text = "git " + first.label + " · " + first.appId;
  if (count >= 2) text += "  +" + std::to_string(count - 1) + localized(" more");
  return text;
}

std::string gitTooltipLine(const AppServices::GitActivity& activity, Instant now) {
  const auto elapsed = std::chrono::duration<double>(now - activity.startedAt).count();
  const auto seconds = elapsed > 0 ? static_cast<long long>(elapsed) : 0LL;
  return activity.appId + " — git " + activity.label + " (" + std::to_string(seconds) + "s)";
}

std::string jobLine(const JobSummary& job) {
  std::string line = AppServices::jobKindTitle(job.kind);
  if (const auto app = job.meta.find("appId"); app != job.meta.end()) line += " · " + app->second;
  if (const auto lane = job.meta.find("lane"); lane != job.meta.end()) line += " (" + lane->second + ")";
  return line;
}

std::string jobsLabel(std::size_t count) {
  return std::to_string(count) + (count == 1 ? localized(" job running") : localized(" jobs running"));
}

std::string jobsTooltip(const std::vector<JobSummary>& jobs) {
  std::string text;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (i > 0) text += "\n";
    text += jobLine(jobs[i]);
  }
  return text + "\n" + localized("Click to open the Queue");
}

QuotaBand quotaBand(std::int64_t count, std::int64_t limit) {
  if (limit <= 0) return QuotaBand::tertiary;
  const double percent = static_cast<double>(count) / static_cast<double>(limit) * 100.0;
  if (percent >= 95) return QuotaBand::red;
  if (percent >= 80) return QuotaBand::orange;
  if (percent >= 50) return QuotaBand::primary;
  return QuotaBand::tertiary;
}

std::string resetText(Instant resetsAt, Instant now) {
  const double seconds = std::chrono::duration<double>(resetsAt - now).count();
  if (!(seconds > 0) || !std::isfinite(seconds)) return localized("soon");
  const auto minutes = static_cast<long long>(std::round(seconds / 60.0));
  if (minutes <= 59) return localizedFormat("%lldm", {minutes});
  const long long hours = minutes / 60;
  const long long rest = minutes % 60;
  if (rest == 0) return localizedFormat("%lldh", {hours});
  return localizedFormat("%lldh %lldm", {hours, rest});
}

}  // namespace tw::StatusBarText
