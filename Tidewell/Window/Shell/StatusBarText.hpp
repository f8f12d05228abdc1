#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWExecution/JobEvent.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::StatusBarText {

std::string gitSummary(const AppServices::GitActivity& first, std::size_t count);
std::string gitTooltipLine(const AppServices::GitActivity& activity, Instant now);
std::string jobLine(const JobSummary& job);
std::string jobsLabel(std::size_t count);
std::string jobsTooltip(const std::vector<JobSummary>& jobs);

// How close a quota figure is to its limit; the bar colours each band.
enum class QuotaBand { tertiary, primary, orange, red };
QuotaBand quotaBand(std::int64_t count, std::int64_t limit);
std::string resetText(Instant resetsAt, Instant now);

}  // namespace tw::StatusBarText
