#include "TWCore/BundledSkills.hpp"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/BuildPaths.hpp"

namespace fs = std::filesystem;

namespace tw::BundledSkills {

namespace {

bool existsAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isLeadBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

fs::path defaultResourcesFolder(const fs::path& executableDirectory) {
  if (!executableDirectory.empty()) {
    fs::path beside = (executableDirectory / ".." / "share" / "tidewell").lexically_normal();
    if (existsAt(beside / pluginFolderName / "skills")) return beside;
  }
  return fs::path(buildShareDir());
}

std::optional<fs::path> pluginFolder(const std::optional<fs::path>& resourcesFolder) {
  if (!resourcesFolder || resourcesFolder->empty()) return std::nullopt;
  fs::path plugin = *resourcesFolder / pluginFolderName;
  if (!existsAt(plugin / "skills")) return std::nullopt;
  return plugin;
}

std::optional<fs::path> bundledSkillsDirectory(const fs::path& resourcesFolder) {
  return pluginFolder(resourcesFolder);
}

std::optional<fs::path> skillsDirectory(const fs::path& resourcesFolder) {
  auto plugin = bundledSkillsDirectory(resourcesFolder);
  if (!plugin) return std::nullopt;
  return *plugin / "skills";
}

std::vector<std::string> skillNames(const fs::path& skillsFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(skillsFolder, ec);
  if (ec) return names;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (existsAt(skillsFolder / name / "SKILL.md")) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string rewriteInvocation(std::string_view text, const std::set<std::string, std::less<>>& knownSkills,
                              std::string_view prefix) {
  std::size_t start = 0;
  while (start < text.size() && isLeadBlank(text[start])) ++start;
  if (start >= text.size() || text[start] != '/') return std::string(text);

  // The command word ends at the first Unicode white-space character.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = static_cast<int32_t>(start + 1);
  int32_t wordEnd = length;
  while (i < length) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      wordEnd = at;
      break;
    }
  }
  std::string_view word = text.substr(start + 1, static_cast<std::size_t>(wordEnd) - start - 1);
  if (knownSkills.find(word) == knownSkills.end()) return std::string(text);

  std::string out(text.substr(0, start));
  out += prefix;
  out += text.substr(start + 1);
  return out;
}

std::string claudeInvocation(std::string_view text, const std::set<std::string, std::less<>>& knownSkills) {
  return rewriteInvocation(text, knownSkills, "/" + std::string(pluginName) + ":");
}

std::string codexInvocation(std::string_view text, const std::set<std::string, std::less<>>& knownSkills) {
  return rewriteInvocation(text, knownSkills, "$");
}

const std::map<std::string, std::string, std::less<>>& scriptTable() {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"analyze_flutter", "play-console-questionnaires/scripts/analyze_flutter.py"},
      {"answers_schema", "play-console-questionnaires/schemas/answers.schema.json"},
      {"plugin_map", "play-console-questionnaires/references/flutter_plugin_map.md"},
      {"preflight_check", "play-console-questionnaires/scripts/preflight_check.py"},
      {"validate_answers", "play-console-questionnaires/scripts/validate_answers.py"},
  };
  return table;
}

std::optional<std::string> overrideProblem(std::string_view path) {
  std::string expanded = TWConfig::expandingTilde(path);
  if (expanded.empty() || expanded.front() != '/') {
    return TW_L("A script override must be an absolute path (or begin with ~).",
                "Shown for a skills entry of config.json that is a relative path");
  }
  struct stat info{};
  if (::stat(expanded.c_str(), &info) != 0) {
    return TW_L("The script override names a file that does not exist.",
                "Shown for a skills entry of config.json whose file is missing");
  }
  if (!S_ISREG(info.st_mode)) {
    return TW_L("The script override must name a regular file.",
                "Shown for a skills entry of config.json that names a folder or device");
  }
  return std::nullopt;
}

std::optional<std::string> scriptPath(std::string_view name, const ScriptOverrides& overrides,
                                      const std::optional<fs::path>& skillsFolder) {
  const auto& table = scriptTable();
  if (skillsFolder) {
    if (auto row = table.find(name); row != table.end()) {
      fs::path candidate = *skillsFolder / row->second;
      if (existsAt(candidate)) return candidate.string();
    }
  }
  // Overrides name programs that are run later: only an existing regular file, by absolute path.
  if (auto entry = overrides.find(std::string(name)); entry != overrides.end()) {
    if (!overrideProblem(entry->second)) return TWConfig::expandingTilde(entry->second);
  }
  return std::nullopt;
}

std::map<std::string, std::string, std::less<>> scriptPaths(const ScriptOverrides& overrides,
                                                             const std::optional<fs::path>& skillsFolder) {
  std::set<std::string, std::less<>> candidates;
  for (const auto& [name, path] : scriptTable()) candidates.insert(name);
  for (const auto& [name, path] : overrides) candidates.insert(name);
  std::map<std::string, std::string, std::less<>> result;
  for (const auto& name : candidates) {
    if (auto path = scriptPath(name, overrides, skillsFolder)) result.emplace(name, std::move(*path));
  }
  return result;
}

}  // namespace tw::BundledSkills
