#include "Tidewell/Container/LegacyTovrik.hpp"

#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLockReadLimit = 64 * 1024;

bool isLockNameComponent(const std::string& text) {
  return !text.empty() && text != "." && text != ".." && text.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace

std::vector<fs::path> LegacyTovrik::supportDirectories(const std::optional<std::string>& repositoryPath,
                                                       const fs::path& home) {
  std::vector<fs::path> candidates{TWPaths::legacyToolDirectory()};
  if (repositoryPath && !trimmingWhitespaceAndNewlines(*repositoryPath).empty()) {
    std::string path = *repositoryPath;
    if (path == "~") {
      path = home.string();
    } else if (path.starts_with("~/")) {
      path = (home / path.substr(2)).string();
    }
    fs::path folder(path);
    if (folder.filename().empty()) folder = folder.parent_path();
    if (folder.filename() != LegacyMarker::runtimeFolder) folder /= std::string(LegacyMarker::runtimeFolder);
    candidates.push_back(folder);
  }
  std::vector<fs::path> found;
  std::set<std::string> seen;
  for (const auto& candidate : candidates) {
    const std::string standardized = candidate.lexically_normal().string();
    if (!seen.insert(standardized).second) continue;
    std::error_code ec;
    if (fs::is_directory(standardized, ec)) found.push_back(candidate);
  }
  return found;
}

std::optional<LegacyTovrik::HeldLock> LegacyTovrik::heldLock(const fs::path& folder, const std::string& appId,
                                                             const std::string& platform, const Liveness& isAlive) {
  // The id names a file in tovrik's folder: it must stay one plain name there.
  if (!isLockNameComponent(appId) || !isLockNameComponent(platform)) return std::nullopt;
  JSONValue json;
  try {
    json = JSONValue::parse(BoundedFileRead::read(folder / "locks" / (appId + "." + platform + ".lock"), kLockReadLimit));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (json.objectValue() == nullptr) return std::nullopt;
  const JSONValue* pidValue = json["pid"];
  if (pidValue == nullptr || pidValue->kind() != JSONValue::Kind::Int) return std::nullopt;
  const std::int64_t pid = *pidValue->intValue();
  if (pid < std::numeric_limits<std::int32_t>::min() || pid > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  if (!isAlive(static_cast<std::int32_t>(pid))) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    const JSONValue* value = json[key];
    return value ? value->stringValue() : std::nullopt;
  };
  return HeldLock{text("jobId"), text("lane"), text("platform"), text("startedAt")};
}

std::optional<LegacyTovrik::HeldLock> LegacyTovrik::scan(const std::optional<std::string>& repositoryPath,
                                                         const std::string& appId, const std::string& platform,
                                                         const fs::path& home, const Liveness& isAlive) {
  for (const auto& folder : supportDirectories(repositoryPath, home))
    if (auto lock = heldLock(folder, appId, platform, isAlive)) return lock;
  return std::nullopt;
}

}  // namespace tw
