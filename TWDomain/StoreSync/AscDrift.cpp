#include "TWDomain/StoreSync/AscDrift.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace tw {

namespace {

std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0x0f]);
  }
  return out;
}

}  // namespace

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
