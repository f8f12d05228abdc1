#include "TWDomain/Handoffs/FeatureTourRuns.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "TWCore/PathContainment.hpp"
#include "TWCore/TWError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

bool isAsciiAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A folder of the walk: a real directory, never a link to one.
bool isPlainDirectory(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::is_directory(status);
}

bool hasPngExtension(const std::string& name) {
  if (name.size() < 5 || name[name.size() - 4] != '.') return false;
  std::string extension = name.substr(name.size() - 3);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A name that is only ".png" has no extension.
  return extension == "png";
}

// The names of a run folder's regular PNG files, unsorted.
std::vector<std::string> tourPngNames(const fs::path& runFolder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator entries(runFolder, error), end;
  std::size_t seen = 0;
  for (; !error && entries != end && seen < FeatureTourRuns::maxEntriesPerFolder; entries.increment(error), ++seen) {
    std::error_code statusError;
    const fs::file_status status = entries->symlink_status(statusError);
    if (statusError || !fs::is_regular_file(status)) continue;
    std::string name = entries->path().filename().string();
    if (hasPngExtension(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

JSONValue FeatureTourRun::toJSON() const {
  JSONValue paths = JSONValue::array();
  for (const std::string& path : pngPaths) paths.push(path);
  return JSONValue::object({{"timestamp", timestamp}, {"pngCount", pngCount}, {"pngPaths", std::move(paths)}});
}

fs::path FeatureTourRuns::folder(const fs::path& projectRoot) { return projectRoot / "screenshots" / "feature-tour"; }

bool FeatureTourRuns::isTimestamp(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == 'T' || c == 'Z' || c == ':' || c == '.' || c == '-';
  });
}

bool FeatureTourRuns::isFileName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return isAsciiAlphanumeric(c) || c == '_' || c == '-' || c == '.'; });
}

std::vector<FeatureTourRun> FeatureTourRuns::list(const fs::path& projectRoot) {
  std::vector<FeatureTourRun> runs;
  // Neither the screenshots folder nor the tour folder may be a link out of the project.
  if (!isPlainDirectory(projectRoot / "screenshots") || !isPlainDirectory(folder(projectRoot))) return runs;

  std::error_code error;
  fs::directory_iterator entries(folder(projectRoot), error), end;
  std::size_t seen = 0;
  for (; !error && entries != end && seen < maxEntriesPerFolder; entries.increment(error), ++seen) {
    std::error_code statusError;
    const fs::file_status status = entries->symlink_status(statusError);
    if (statusError || !fs::is_directory(status)) continue;
    const std::string timestamp = entries->path().filename().string();
    if (!isTimestamp(timestamp)) continue;

    std::vector<std::string> names = tourPngNames(entries->path());
    std::sort(names.begin(), names.end());
    if (names.size() > maxPngsPerRun) names.resize(maxPngsPerRun);
    FeatureTourRun run{timestamp, static_cast<std::int64_t>(names.size()), {}};
    for (const std::string& name : names) run.pngPaths.push_back("screenshots/feature-tour/" + timestamp + "/" + name);
    runs.push_back(std::move(run));
  }
  std::sort(runs.begin(), runs.end(),
            [](const FeatureTourRun& a, const FeatureTourRun& b) { return a.timestamp > b.timestamp; });
  if (runs.size() > maxRuns) runs.resize(maxRuns);
  return runs;
}

fs::path FeatureTourRuns::pngURL(const fs::path& projectRoot, std::string_view timestamp, std::string_view fileName) {
  if (!isTimestamp(timestamp)) throw TWError::ioFailed("malformed feature-tour timestamp");
  if (!isFileName(fileName)) throw TWError::ioFailed("malformed filename");
  const fs::path tourFolder = folder(projectRoot);
  const fs::path file = tourFolder / std::string(timestamp) / std::string(fileName);
  PathContainment::resolve(tourFolder, file, "path escapes feature-tour directory");
  return file;
}

JSONValue FeatureTourRuns::listJSON(const fs::path& projectRoot) {
  JSONValue runs = JSONValue::array();
  for (const FeatureTourRun& run : list(projectRoot)) runs.push(run.toJSON());
  return runs;
}

}  // namespace tw
