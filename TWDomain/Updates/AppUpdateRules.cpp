#include "TWDomain/Updates/AppUpdateRules.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace tw {

namespace {

// A piece that is not a whole signed decimal integer counts as 0.
std::int64_t versionPieceValue(std::string_view piece) { return InstalledVersion::parseInteger(piece).value_or(0); }

std::vector<std::int64_t> versionPieces(std::string_view text) {
  std::vector<std::int64_t> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t dot = text.find('.', start);
    const std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!piece.empty()) pieces.push_back(versionPieceValue(piece));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return pieces;
}

}  // namespace

int AppUpdateRules::compareVersions(std::string_view a, std::string_view b) {
  const std::vector<std::int64_t> left = versionPieces(a);
  const std::vector<std::int64_t> right = versionPieces(b);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const std::int64_t x = i < left.size() ? left[i] : 0;
    const std::int64_t y = i < right.size() ? right[i] : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

bool AppUpdateRules::isNewer(const UpdateRelease& release, const InstalledVersion& installed) {
  if (installed.build) return *installed.build < release.build;
  return compareVersions(release.version, installed.version) == 1;
}

bool AppUpdateRules::needsNewerOS(const UpdateRelease& release, const std::array<long long, 3>& system) {
  if (!release.minimumOS) return false;
  const std::string running =
      std::to_string(system[0]) + "." + std::to_string(system[1]) + "." + std::to_string(system[2]);
  return compareVersions(*release.minimumOS, running) == 1;
}

std::optional<std::string> AppUpdateRules::releaseNotes(const UpdateRelease& release,
                                                        const std::vector<std::string>& preferredLanguages) {
  for (const std::string& tag : preferredLanguages) {
    std::string language = tag.substr(0, tag.find_first_of("-_"));
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (const auto found = release.notes.find(language); found != release.notes.end()) return found->second;
  }
  if (const auto english = release.notes.find("en"); english != release.notes.end()) return english->second;
  // The map is ordered, so its first entry is the first key in ascending order.
  if (!release.notes.empty()) return release.notes.begin()->second;
  return std::nullopt;
}

bool AppUpdateRules::shouldNotify(const UpdateRelease& release, const AppUpdateRecord& record,
                                  std::chrono::system_clock::time_point now) {
  if (!record.notifiedBuild || *record.notifiedBuild != release.build || !record.notifiedAt) return true;
  const auto interval = release.critical ? criticalRenotifyInterval : renotifyInterval;
  return now - *record.notifiedAt >= interval;
}

bool AppUpdateRules::mayOffer(const UpdateRelease& release, const AppUpdateRecord& record,
                              std::chrono::system_clock::time_point now) {
  if (release.critical) return true;
  if (!record.snoozedBuild || *record.snoozedBuild != release.build || !record.snoozedUntil) return true;
  return now >= *record.snoozedUntil;
}

}  // namespace tw
