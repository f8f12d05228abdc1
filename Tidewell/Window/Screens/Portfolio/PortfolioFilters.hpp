#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreTargets.hpp"

namespace tw {

enum class PortfolioLayout { grid, table };
std::string_view rawValue(PortfolioLayout layout);
// An unknown stored value reads as the grid.
PortfolioLayout portfolioLayoutFromRaw(std::string_view raw);

enum class PlatformFilter { all, androidOnly, iosOnly, missingIos };
inline constexpr PlatformFilter allPlatformFilters[] = {PlatformFilter::all, PlatformFilter::androidOnly,
                                                        PlatformFilter::iosOnly, PlatformFilter::missingIos};
std::string_view rawValue(PlatformFilter filter);
// An unknown stored value reads as all.
PlatformFilter platformFilterFromRaw(std::string_view raw);
std::string platformFilterTitle(PlatformFilter filter);

// An explicit store target decides the single-platform filters by itself; "missing iOS setup"
// needs the iOS platform and never lists an app that ships to Google Play only.
bool platformFilterAdmits(PlatformFilter filter, const AppSummary& app, StoreTargets targets);

StoreTargets storeTargetsOf(const std::map<std::string, StoreTargets>& targets, const std::string& appId);

// Spaces and tabs trimmed (not line breaks), then lower-cased.
std::string normalizedQuery(std::string_view filter);
// What the name rule searches: name, Android application id, iOS bundle id and id, lower-cased,
// joined by a character no query holds. Computed once per scan.
std::string searchText(const AppSummary& app);
bool matchesQuery(const std::string& searchText, const std::string& query);

}  // namespace tw
