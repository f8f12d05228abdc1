#include "Tidewell/Window/Screens/Portfolio/PortfolioFilters.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

bool filterHasPlatform(const AppSummary& app, Platform platform) {
  return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
}

std::string filterLowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}

// Fields hold no line break, so a query never matches across two of them.
constexpr char searchSeparator = '\n';

}  // namespace

std::string_view rawValue(PortfolioLayout layout) { return layout == PortfolioLayout::table ? "table" : "grid"; }

PortfolioLayout portfolioLayoutFromRaw(std::string_view raw) {
  return raw == "table" ? PortfolioLayout::table : PortfolioLayout::grid;
}

std::string_view rawValue(PlatformFilter filter) {
  switch (filter) {
    case PlatformFilter::all: return "all";
    case PlatformFilter::androidOnly: return "android-only";
    case PlatformFilter::iosOnly: return "ios-only";
    case PlatformFilter::missingIos: return "missing-ios";
  }
  return "all";
}

PlatformFilter platformFilterFromRaw(std::string_view raw) {
  for (PlatformFilter filter : allPlatformFilters) {
    if (rawValue(filter) == raw) return filter;
  }
  return PlatformFilter::all;
}

std::string platformFilterTitle(PlatformFilter filter) {
  switch (filter) {
    case PlatformFilter::all: return TW_L("All", "Portfolio platform filter: every app");
    case PlatformFilter::androidOnly: return localized("Android-only");
    case PlatformFilter::iosOnly: return localized("iOS-only");
    case PlatformFilter::missingIos: return localized("Missing iOS setup");
  }
  return localized("All");
}

StoreTargets storeTargetsOf(const std::map<std::string, StoreTargets>& targets, const std::string& appId) {
  const auto found = targets.find(appId);
  return found == targets.end() ? StoreTargets::both : found->second;
}

bool platformFilterAdmits(PlatformFilter filter, const AppSummary& app, StoreTargets targets) {
  const bool android = filterHasPlatform(app, Platform::android);
  const bool ios = filterHasPlatform(app, Platform::ios);
  const bool iosMissing = ios && !(app.health.ios.fastlane && app.health.ios.signing);
  switch (filter) {
    case PlatformFilter::all: return true;
    case PlatformFilter::androidOnly:
      if (targets != StoreTargets::both) return targets == StoreTargets::androidOnly;
      return android && !ios;
    case PlatformFilter::iosOnly:
      if (targets != StoreTargets::both) return targets == StoreTargets::iosOnly;
      return ios && !android;
    case PlatformFilter::missingIos: return targets != StoreTargets::androidOnly && iosMissing;
  }
  return true;
}

std::string normalizedQuery(std::string_view filter) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!filter.empty() && blank(filter.front())) filter.remove_prefix(1);
  while (!filter.empty() && blank(filter.back())) filter.remove_suffix(1);
  return filterLowered(filter);
}

std::string searchText(const AppSummary& app) {
  std::string text = filterLowered(app.name);
  for (const auto* part : {&app.androidApplicationId, &app.iosBundleId}) {
    if (*part) text += searchSeparator + filterLowered(**part);
  }
  text += searchSeparator + filterLowered(app.id);
  return text;
}

bool matchesQuery(const std::string& text, const std::string& query) {
  if (query.empty()) return true;
  return query.find(searchSeparator) == std::string::npos && text.find(query) != std::string::npos;
}

}  // namespace tw
