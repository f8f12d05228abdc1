#include "TWDomain/StoreSync/AscDrift.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "TWCore/Digest.hpp"

namespace tw {

std::string AscDrift::stateHash(const IosStoreState& state) {
  std::vector<std::string> versions;
  versions.reserve(state.appStoreVersions.size());
  for (const auto& version : state.appStoreVersions) {
    versions.push_back(version.versionId + "|" + version.versionString.value_or(""));
  }
  std::vector<std::string> builds;
  builds.reserve(state.testflightBuilds.size());
  for (const auto& build : state.testflightBuilds) {
    builds.push_back(build.buildId + "|" + build.buildNumber.value_or(""));
  }
  // Byte order, so the digest does not depend on the locale.
  std::sort(versions.begin(), versions.end());
  std::sort(builds.begin(), builds.end());

  std::string canonical;
  for (const auto& line : versions) canonical += line + "\n";
  canonical += "--";
  for (const auto& line : builds) canonical += "\n" + line;
  return sha256Hex(canonical);
}

std::optional<Instant> AscDrift::latestActivity(const IosStoreState& state) {
  std::optional<Instant> latest;
  auto consider = [&latest](const std::optional<Instant>& date) {
    if (date && (!latest || *date > *latest)) latest = date;
  };
  for (const auto& build : state.testflightBuilds) consider(build.uploadedDate);
  for (const auto& version : state.appStoreVersions) consider(version.createdDate);
  return latest;
}

bool AscDrift::hasDrift(const IosStoreState& state, const std::optional<std::string>& seenHash,
                        const std::optional<Instant>& seenTime) {
  if (state.appStoreVersions.empty() && state.testflightBuilds.empty()) return false;
  if (seenHash && *seenHash == stateHash(state)) return false;
  const auto latest = latestActivity(state);
  if (!latest) return false;
  if (!seenTime) return true;
  return *latest > *seenTime + std::chrono::seconds(graceSeconds);
}

}  // namespace tw
