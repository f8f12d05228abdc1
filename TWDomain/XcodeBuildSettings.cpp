#include "TWDomain/XcodeBuildSettings.hpp"

#include <set>
#include <system_error>

#include "TWCore/Regex.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// Files of a project's Xcode set-up are small; anything larger is not a real one.
constexpr std::size_t maxXcconfigBytes = 1024 * 1024;
// References nested deeper than this count as a cycle.
constexpr int maxReferenceDepth = 16;

const Regex& configurationObjectPattern() {
  static const Regex pattern(
      R"re(isa\s*=\s*XCBuildConfiguration;\s*(?:baseConfigurationReference\s*=\s*(\w+)[^;]*;\s*)?buildSettings\s*=\s*\{([^}]*)\};\s*name\s*=\s*"?([^";]*)"?\s*;)re");
  return pattern;
}

const Regex& fileReferencePattern() {
  static const Regex pattern(R"re((\w+)\s*(?:/\*[^*]*\*/\s*)?=\s*\{\s*isa\s*=\s*PBXFileReference;([^}]*)\})re");
  return pattern;
}

const Regex& pathKeyPattern() {
  static const Regex pattern(R"re(\bpath\s*=\s*("(?:[^"\\]|\\.)*"|[^;\s]+)\s*;)re");
  return pattern;
}

// Unconditional assignments of a buildSettings block, one or several a line; conditional keys
// are written quoted and are left out.
const Regex& settingPattern() {
  Regex::Options options;
  options.multiline = true;
  static const Regex pattern(R"re((?:^|(?<=[;{]))\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*("(?:[^"\\]|\\.)*"|[^;\n]*);)re", options);
  return pattern;
}

std::vector<Regex::Match> matchesOf(const Regex& pattern, std::string_view text) {
  try {
    return pattern.findAll(text);
  } catch (const RegexLimitError&) {
    return {};
  }
}

std::string group(const Regex::Match& match, std::string_view text, std::size_t index) {
  auto value = match.group(text, index);
  return value ? std::string(*value) : std::string();
}

std::string unquoted(std::string_view text) {
  std::string trimmed = DomainText::trimWhitespace(text);
  if (trimmed.size() < 2 || trimmed.front() != '"' || trimmed.back() != '"') return trimmed;
  std::string out;
  for (std::size_t i = 1; i + 1 < trimmed.size(); ++i) {
    if (trimmed[i] == '\\' && i + 2 < trimmed.size()) ++i;
    out += trimmed[i];
  }
  return out;
}

XcodeBuildSettings::Variables settingsOf(std::string_view block) {
  XcodeBuildSettings::Variables settings;
  for (const auto& match : matchesOf(settingPattern(), block))
    settings.emplace(group(match, block, 1), unquoted(group(match, block, 2)));
  return settings;
}

// The path inside the project's ios/ folder, symbolic links resolved, or nothing when it leads out.
std::optional<fs::path> insideIos(const fs::path& project, const fs::path& candidate) {
  std::error_code ec;
  fs::path root = fs::weakly_canonical(project / "ios", ec);
  if (ec) return std::nullopt;
  fs::path resolved = fs::weakly_canonical(candidate, ec);
  if (ec) return std::nullopt;
  fs::path relative = resolved.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return resolved;
}

std::optional<fs::path> existingFileInsideIos(const fs::path& project, const fs::path& candidate) {
  auto inside = insideIos(project, candidate);
  if (!inside || !ProjectText::isRegularFile(*inside)) return std::nullopt;
  return inside;
}

std::map<std::string, std::string, std::less<>> fileReferencePaths(std::string_view pbxproj) {
  std::map<std::string, std::string, std::less<>> paths;
  for (const auto& match : matchesOf(fileReferencePattern(), pbxproj)) {
    std::string body = group(match, pbxproj, 2);
    auto path = matchesOf(pathKeyPattern(), body);
    if (!path.empty()) paths.emplace(group(match, pbxproj, 1), unquoted(group(path.front(), body, 1)));
  }
  return paths;
}

// Where a configuration's base file is: relative to ios/ (Flutter's layout), or to ios/Flutter
// when the reference sits in a group of that folder.
std::optional<fs::path> baseFile(const fs::path& project, const std::string& referencePath) {
  if (referencePath.empty()) return std::nullopt;
  for (const fs::path& folder : {project / "ios", project / "ios" / "Flutter"})
    if (auto file = existingFileInsideIos(project, folder / referencePath)) return file;
  return std::nullopt;
}

// Reads one .xcconfig into `variables`, includes in place; later assignments win, as in Xcode.
class XcconfigReader {
 public:
  XcconfigReader(const fs::path& project, XcodeBuildSettings::Variables& variables)
      : project_(project), variables_(variables) {}

  void read(const fs::path& file, int depth) {
    if (depth > XcodeBuildSettings::maxIncludeDepth || filesRead_ >= XcodeBuildSettings::maxXcconfigFiles) return;
    auto inside = existingFileInsideIos(project_, file);
    if (!inside || active_.count(inside->string())) return;
    auto text = ProjectText::readText(*inside, maxXcconfigBytes);
    if (!text) return;
    ++filesRead_;
    active_.insert(inside->string());
    std::size_t start = 0;
    while (start <= text->size()) {
      std::size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      readLine(std::string_view(*text).substr(start, end - start), inside->parent_path(), depth);
      start = end + 1;
    }
    active_.erase(inside->string());
  }

 private:
  void readLine(std::string_view line, const fs::path& folder, int depth) {
    if (auto comment = line.find("//"); comment != std::string_view::npos) line = line.substr(0, comment);
    std::string trimmed = DomainText::trimWhitespace(line);
    if (DomainText::startsWith(trimmed, "#include")) {
      std::size_t open = trimmed.find('"');
      std::size_t close = open == std::string::npos ? open : trimmed.find('"', open + 1);
      if (close == std::string::npos) return;
      fs::path included = trimmed.substr(open + 1, close - open - 1);
      if (included.is_absolute() || DomainText::startsWith(included.string(), "<")) return;
      read(folder / included, depth + 1);
      return;
    }
    std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return;
    std::string name = DomainText::trimWhitespace(std::string_view(trimmed).substr(0, equals));
    if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                            std::string::npos)
      return;
    std::string value = DomainText::trimWhitespace(std::string_view(trimmed).substr(equals + 1));
    if (!value.empty() && value.back() == ';') value.pop_back();
    variables_[name] = unquoted(value);
  }

  fs::path project_;
  XcodeBuildSettings::Variables& variables_;
  std::set<std::string> active_;
  int filesRead_ = 0;
};

class ReferenceExpander {
 public:
  explicit ReferenceExpander(const std::function<std::optional<std::string>(std::string_view)>& lookup)
      : lookup_(lookup) {}

  // False when some reference cannot be replaced.
  bool expand(std::string_view text, int depth, std::string& out) {
    if (depth > maxReferenceDepth) return false;
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] != '$' || i + 1 >= text.size() || (text[i + 1] != '(' && text[i + 1] != '{')) {
        out += text[i++];
        continue;
      }
      std::size_t close = closingOf(text, i + 1);
      if (close == std::string_view::npos) return false;
      std::string name;
      if (!expand(text.substr(i + 2, close - i - 2), depth + 1, name)) return false;
      if (!replace(name, depth, out)) return false;
      i = close + 1;
    }
    return true;
  }

 private:
  static std::size_t closingOf(std::string_view text, std::size_t open) {
    const char opening = text[open];
    const char closing = opening == '(' ? ')' : '}';
    int level = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
      if (text[i] == opening) ++level;
      else if (text[i] == closing && --level == 0) return i;
    }
    return std::string_view::npos;
  }

  bool replace(const std::string& name, int depth, std::string& out) {
    if (name.empty() || name.find(':') != std::string::npos || active_.count(name)) return false;
    auto value = lookup_(name);
    if (!value) return false;
    active_.insert(name);
    bool ok = expand(*value, depth + 1, out);
    active_.erase(name);
    return ok;
  }

  const std::function<std::optional<std::string>(std::string_view)>& lookup_;
  std::set<std::string, std::less<>> active_;
};

std::optional<std::string> find(const XcodeBuildSettings::Variables& variables, std::string_view name) {
  if (auto it = variables.find(name); it != variables.end()) return it->second;
  return std::nullopt;
}

}  // namespace

std::vector<XcodeBuildSettings::RunnerConfiguration> XcodeBuildSettings::runnerConfigurations(const Path& project) {
  auto text = ProjectText::readText(project / "ios/Runner.xcodeproj/project.pbxproj");
  if (!text) return {};

  // Name and base file of each configuration object, by where its settings begin.
  struct Details {
    std::string name;
    std::string baseReference;
  };
  std::map<std::size_t, Details> detailsAt;
  for (const auto& match : matchesOf(configurationObjectPattern(), *text))
    detailsAt[match.groups[2]->first] = {group(match, *text, 3), group(match, *text, 1)};
  const auto referencePaths = fileReferencePaths(*text);

  std::vector<RunnerConfiguration> configurations;
  for (const auto& match : matchesOf(ProjectReader::buildSettingsPattern(), *text)) {
    std::string block = group(match, *text, 1);
    if (!ProjectReader::firstMatch(ProjectReader::runnerInfoPlistPattern(), block)) continue;
    RunnerConfiguration configuration;
    configuration.settingsText = std::move(block);
    if (auto details = detailsAt.find(match.groups[1]->first); details != detailsAt.end()) {
      configuration.name = details->second.name;
      if (auto path = referencePaths.find(details->second.baseReference); path != referencePaths.end())
        configuration.baseXcconfig = baseFile(project, path->second);
    }
    configurations.push_back(std::move(configuration));
  }
  return configurations;
}

XcodeBuildSettings::Variables XcodeBuildSettings::xcconfigVariables(const Path& project,
                                                                    const RunnerConfiguration& configuration) {
  Variables variables;
  XcconfigReader reader(project, variables);
  if (configuration.baseXcconfig) {
    reader.read(*configuration.baseXcconfig, 0);
    return variables;
  }
  const fs::path flutter = project / "ios" / "Flutter";
  if (!configuration.name.empty() && ProjectText::isRegularFile(flutter / (configuration.name + ".xcconfig")))
    reader.read(flutter / (configuration.name + ".xcconfig"), 0);
  else
    reader.read(flutter / "Release.xcconfig", 0);
  return variables;
}

XcodeBuildSettings::Value XcodeBuildSettings::resolve(
    std::string_view raw, const std::function<std::optional<std::string>(std::string_view)>& lookup) {
  ReferenceExpander expander(lookup);
  std::string out;
  if (!expander.expand(raw, 0, out)) return {Value::State::unresolved, std::string(raw)};
  return {Value::State::resolved, DomainText::trimWhitespace(out)};
}

XcodeBuildSettings::Value XcodeBuildSettings::setting(const Path& project, const RunnerConfiguration& configuration,
                                                      std::string_view name) {
  const Variables own = settingsOf(configuration.settingsText);
  const Variables xcconfig = xcconfigVariables(project, configuration);
  auto lookup = [&](std::string_view key) -> std::optional<std::string> {
    if (auto value = find(own, key)) return value;
    if (auto value = find(xcconfig, key)) return value;
    if (key == "inherited") return std::string();
    if (key == "CONFIGURATION" && !configuration.name.empty()) return configuration.name;
    if (key == "TARGET_NAME" || key == "PROJECT_NAME") return std::string("Runner");
    return std::nullopt;
  };
  auto raw = lookup(name);
  if (!raw) return {};
  return resolve(*raw, lookup);
}

XcodeBuildSettings::Value XcodeBuildSettings::runnerBundleId(const Path& project) {
  std::optional<Value> firstUnresolved;
  for (const auto& configuration : runnerConfigurations(project)) {
    Value value = setting(project, configuration, "PRODUCT_BUNDLE_IDENTIFIER");
    if (value.isResolved()) return value;
    if (value.state == Value::State::unresolved && !firstUnresolved) firstUnresolved = value;
  }
  return firstUnresolved.value_or(Value{});
}

XcodeBuildSettings::Path XcodeBuildSettings::runnerInfoPlist(const Path& project) {
  const fs::path standard = project / "ios/Runner/Info.plist";
  if (ProjectText::isRegularFile(standard)) return standard;
  auto configurations = runnerConfigurations(project);
  const RunnerConfiguration* chosen = configurations.empty() ? nullptr : &configurations.front();
  for (const auto& configuration : configurations)
    if (configuration.name == "Release") chosen = &configuration;
  if (!chosen) return standard;
  Value file = setting(project, *chosen, "INFOPLIST_FILE");
  if (!file.isResolved() || file.text.empty()) return standard;
  if (auto inside = existingFileInsideIos(project, project / "ios" / file.text)) return *inside;
  return standard;
}

}  // namespace tw
