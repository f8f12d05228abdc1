// The AdMob prefills: ad unit ids already in the project's Dart sources under lib/ads, one row
// per ad format.
#include <algorithm>
#include <map>
#include <system_error>

#include "TWDomain/Handoffs/SkillPrefill.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

bool isRealDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error)) && !error;
}

bool isRealFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error)) && !error;
}

std::string asciiLowercased(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Every Dart file below `folder`, links never followed, within the walk's limits.
std::vector<fs::path> dartFilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator entries(folder, fs::directory_options::none, error), end;
  std::size_t seen = 0;
  for (; !error && entries != end && seen < SkillPrefill::maxAdEntries; entries.increment(error), ++seen) {
    std::error_code statusError;
    const fs::file_status status = entries->symlink_status(statusError);
    if (statusError) continue;
    if (fs::is_directory(status) && entries.depth() + 1 >= SkillPrefill::maxAdFolderDepth) {
      entries.disable_recursion_pending();
      continue;
    }
    if (fs::is_regular_file(status) && entries->path().extension() == ".dart") files.push_back(entries->path());
  }
  return files;
}

// Each line feed and each carriage return ends a line.
std::vector<std::string> dartLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

std::optional<Regex::Match> firstAdMatch(const Regex& regex, std::string_view text) {
  try {
    return regex.search(text);
  } catch (const RegexLimitError&) {
    return std::nullopt;
  }
}

std::optional<std::string> adFormatNear(const std::string& variable, const std::vector<std::string>& lines,
                                        std::size_t index) {
  std::string context = variable + "\n";
  for (std::size_t line = index >= 2 ? index - 2 : 0; line <= index; ++line)
    context += lines[line] + (line < index ? "\n" : "");
  context = asciiLowercased(std::move(context));
  const auto match = firstAdMatch(SkillPrefill::adFormatRegex(), context);
  if (!match) return std::nullopt;
  std::string word(*match->group(context, 1));
  if (word == "rewardedinterstitial") return "rewarded_interstitial";
  if (word == "appopen") return "app_open";
  return word;
}

bool isNonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

const Regex& SkillPrefill::adUnitLineRegex() {
  static const Regex regex(R"(([A-Za-z_][A-Za-z0-9_]*)\s*=\s*['"](ca-app-pub-[0-9]+/[0-9]+)['"])");
  return regex;
}

const Regex& SkillPrefill::adFormatRegex() {
  static const Regex regex("(rewarded[_]?interstitial|rewarded|interstitial|banner|app[_]?open|native)");
  return regex;
}

std::string SkillPrefill::relativePath(const fs::path& file, const std::string& basePath) {
  const std::string path = file.lexically_normal().string();
  const std::string prefix = (!basePath.empty() && basePath.back() == '/') ? basePath : basePath + "/";
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::vector<SkillPrefill::AdUnitRow> SkillPrefill::detectAdUnits(const fs::path& projectRoot) {
  if (!isRealDirectory(projectRoot / "lib")) return {};
  std::vector<fs::path> files;
  const fs::path ids = projectRoot / "lib/ads/ad_ids.dart";
  if (isRealFile(ids)) files.push_back(ids);
  if (isRealDirectory(projectRoot / "lib/ads")) {
    std::vector<fs::path> found = dartFilesBelow(projectRoot / "lib/ads");
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    for (const fs::path& file : found)
      if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  const std::string base = projectRoot.lexically_normal().string();

  std::vector<std::string> formatOrder;
  std::map<std::string, AdUnitRow> byFormat;
  std::vector<AdUnitRow> formatless;
  for (const fs::path& file : files) {
    const auto text = ProjectText::readText(file);
    if (!text) continue;
    const std::vector<std::string> lines = dartLines(*text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto match = firstAdMatch(adUnitLineRegex(), lines[i]);
      if (!match) continue;
      const std::string variable(*match->group(lines[i], 1));
      const std::string id(*match->group(lines[i], 2));
      const std::string lowered = asciiLowercased(variable);
      const bool isIos = lowered.find("ios") != std::string::npos;
      const bool countsForAndroid = lowered.find("android") != std::string::npos || !isIos;
      const std::string source = relativePath(file, base);

      const std::optional<std::string> format = adFormatNear(variable, lines, i);
      if (!format) {
        formatless.push_back({std::nullopt, isIos ? std::nullopt : std::optional(id), isIos ? std::optional(id) : std::nullopt, source});
        continue;
      }
      auto [entry, created] = byFormat.try_emplace(*format, AdUnitRow{format, std::nullopt, std::nullopt, source});
      if (created) formatOrder.push_back(*format);
      AdUnitRow& row = entry->second;
      // The first id seen for each format and platform wins.
      if (isIos && !isNonEmpty(row.ios)) {
        row.ios = id;
      } else if (countsForAndroid && !isNonEmpty(row.android)) {
        row.android = id;
      }
    }
  }

  std::vector<AdUnitRow> rows;
  for (const std::string& format : formatOrder) rows.push_back(byFormat.at(format));
  rows.insert(rows.end(), formatless.begin(), formatless.end());
  return rows;
}

SkillPrefill::AdmobIosPrefill SkillPrefill::admobIos(const fs::path& projectRoot) {
  AdmobIosPrefill prefill;
  for (const AdUnitRow& row : detectAdUnits(projectRoot)) {
    const std::string android = row.android.value_or("");
    prefill.adUnits.push_back({row.format, android, !android.empty(), row.ios.value_or(""), ""});
  }
  return prefill;
}

}  // namespace tw
