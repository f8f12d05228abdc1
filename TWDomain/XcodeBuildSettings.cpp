#include "TWDomain/XcodeBuildSettings.hpp"

#include <fnmatch.h>

#include <cctype>
#include <set>
#include <system_error>

#include "TWCore/Regex.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/XcodeProjectFile.hpp"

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

// Assignments of a buildSettings block, one or several a line; a conditional key is written
// quoted ("NAME[sdk=iphoneos*]") and kept as written, without its quotes.
const Regex& settingPattern() {
  Regex::Options options;
  options.multiline = true;
  static const Regex pattern(
      R"re((?:^|(?<=[;{]))\s*"?([A-Za-z_][A-Za-z0-9_]*(?:\[[^\]"\n]*\])*)"?\s*=\s*("(?:[^"\\]|\\.)*"|[^;\n]*);)re",
      options);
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
      // Relative to the including file; a path written from the ios/ folder is found there too.
      if (existingFileInsideIos(project_, folder / included)) read(folder / included, depth + 1);
      else read(project_ / "ios" / included, depth + 1);
      return;
    }
    std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return;
    std::string name = DomainText::trimWhitespace(std::string_view(trimmed).substr(0, equals));
    if (!XcodeBuildSettings::isSettingName(name)) return;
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

// The settings of one configuration of the whole project file: the Runner target's (or, without
// one, nothing) together with the project-wide configuration of the same name.
std::optional<std::vector<XcodeBuildSettings::RunnerConfiguration>> documentConfigurations(const fs::path& project,
                                                                                            std::string_view text) {
  auto document = XcodeProjectFile::parse(text);
  if (!document) return std::nullopt;
  const auto* target = document->runnerTarget();
  if (!target) return std::nullopt;
  auto baseOf = [&](const JSONValue::Object& configuration) -> std::optional<fs::path> {
    auto reference = XcodeProjectFile::text(configuration, "baseConfigurationReference");
    auto path = reference ? document->fileReferencePath(*reference) : std::nullopt;
    if (!path) return std::nullopt;
    return existingFileInsideIos(project, path->is_absolute() ? *path : project / "ios" / *path);
  };
  auto settingsOfObject = [](const JSONValue::Object& configuration) {
    XcodeBuildSettings::Variables settings;
    auto found = configuration.find("buildSettings");
    if (found == configuration.end() || !found->second.objectValue()) return settings;
    for (const auto& [key, value] : *found->second.objectValue()) {
      if (auto text = value.stringValue()) settings.emplace(key, *text);
      // A list value is what Xcode joins with spaces.
      else if (const auto* list = value.arrayValue()) {
        std::string joined;
        for (const JSONValue& item : *list)
          if (const std::string* part = item.stringPointer()) joined += (joined.empty() ? "" : " ") + *part;
        settings.emplace(key, joined);
      }
    }
    return settings;
  };

  std::vector<const JSONValue::Object*> projectConfigurations;
  if (const auto* root = document->rootProject()) projectConfigurations = document->configurations(*root);
  std::vector<XcodeBuildSettings::RunnerConfiguration> out;
  for (const auto* configuration : document->configurations(*target)) {
    XcodeBuildSettings::RunnerConfiguration runner;
    runner.name = XcodeProjectFile::text(*configuration, "name").value_or("");
    runner.settings = settingsOfObject(*configuration);
    runner.baseXcconfig = baseOf(*configuration);
    for (const auto* projectWide : projectConfigurations) {
      if (XcodeProjectFile::text(*projectWide, "name").value_or("") != runner.name) continue;
      runner.projectSettings = settingsOfObject(*projectWide);
      runner.projectBaseXcconfig = baseOf(*projectWide);
      break;
    }
    out.push_back(std::move(runner));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// The configurations whose settings name the Runner's Info.plist, for project files that are
// not whole documents.
std::vector<XcodeBuildSettings::RunnerConfiguration> textConfigurations(const fs::path& project, std::string_view text) {
  // Name and base file of each configuration object, by where its settings begin.
  struct Details {
    std::string name;
    std::string baseReference;
  };
  std::map<std::size_t, Details> detailsAt;
  for (const auto& match : matchesOf(configurationObjectPattern(), text))
    detailsAt[match.groups[2]->first] = {group(match, text, 3), group(match, text, 1)};
  const auto referencePaths = fileReferencePaths(text);

  std::vector<XcodeBuildSettings::RunnerConfiguration> configurations;
  for (const auto& match : matchesOf(ProjectReader::buildSettingsPattern(), text)) {
    std::string block = group(match, text, 1);
    if (!ProjectReader::firstMatch(ProjectReader::runnerInfoPlistPattern(), block)) continue;
    XcodeBuildSettings::RunnerConfiguration configuration;
    configuration.settings = settingsOf(block);
    if (auto details = detailsAt.find(match.groups[1]->first); details != detailsAt.end()) {
      configuration.name = details->second.name;
      if (auto path = referencePaths.find(details->second.baseReference); path != referencePaths.end())
        configuration.baseXcconfig = baseFile(project, path->second);
    }
    configurations.push_back(std::move(configuration));
  }
  return configurations;
}

// Whether a build-setting condition ("sdk=iphoneos*", "config=Release", "arch=*") holds for a
// device build of the configuration.
bool conditionHolds(std::string_view condition, std::string_view configuration) {
  std::size_t equals = condition.find('=');
  if (equals == std::string_view::npos) return false;
  std::string key(condition.substr(0, equals)), pattern(condition.substr(equals + 1));
  std::string subject;
  if (key == "sdk") subject = "iphoneos";
  else if (key == "arch") subject = "arm64";
  else if (key == "config") subject = std::string(configuration);
  else return false;
  return fnmatch(pattern.c_str(), subject.c_str(), 0) == 0;
}

}  // namespace

bool XcodeBuildSettings::isSettingName(std::string_view key) {
  std::size_t end = 0;
  while (end < key.size() && (std::isalnum(static_cast<unsigned char>(key[end])) || key[end] == '_')) ++end;
  if (end == 0 || std::isdigit(static_cast<unsigned char>(key[0]))) return false;
  while (end < key.size()) {
    if (key[end] != '[') return false;
    std::size_t close = key.find(']', end);
    if (close == std::string_view::npos) return false;
    end = close + 1;
  }
  return true;
}

std::optional<std::string> XcodeBuildSettings::levelValue(const Variables& settings, std::string_view name,
                                                          std::string_view configuration) {
  for (const auto& [key, value] : settings) {
    if (key.size() <= name.size() || key.compare(0, name.size(), name) != 0 || key[name.size()] != '[') continue;
    bool holds = true;
    std::string_view conditions = std::string_view(key).substr(name.size());
    while (holds && !conditions.empty() && conditions.front() == '[') {
      std::size_t close = conditions.find(']');
      if (close == std::string_view::npos) {
        holds = false;
        break;
      }
      std::string_view inside = conditions.substr(1, close - 1);
      // Several conditions in one bracket are separated by commas.
      std::size_t start = 0;
      while (holds && start <= inside.size()) {
        std::size_t comma = inside.find(',', start);
        if (comma == std::string_view::npos) comma = inside.size();
        holds = conditionHolds(DomainText::trimWhitespace(inside.substr(start, comma - start)), configuration);
        start = comma + 1;
      }
      conditions.remove_prefix(close + 1);
    }
    if (holds) return value;
  }
  if (auto it = settings.find(name); it != settings.end()) return it->second;
  return std::nullopt;
}


std::vector<XcodeBuildSettings::RunnerConfiguration> XcodeBuildSettings::runnerConfigurations(const Path& project) {
  auto text = ProjectText::readText(project / "ios/Runner.xcodeproj/project.pbxproj");
  if (!text) return {};
  if (auto configurations = documentConfigurations(project, *text)) return std::move(*configurations);
  return textConfigurations(project, *text);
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

namespace {

// The levels of one configuration in Xcode's order, and the values Xcode supplies itself.
XcodeBuildSettings::Value resolvedSetting(const fs::path& project,
                                          const XcodeBuildSettings::RunnerConfiguration& configuration,
                                          std::string_view name, bool withXcconfig) {
  using Variables = XcodeBuildSettings::Variables;
  const Variables none;
  const Variables targetXcconfig =
      withXcconfig ? XcodeBuildSettings::xcconfigVariables(project, configuration) : Variables();
  Variables projectXcconfig;
  if (withXcconfig && configuration.projectBaseXcconfig) {
    XcconfigReader reader(project, projectXcconfig);
    reader.read(*configuration.projectBaseXcconfig, 0);
  }
  const Variables* levels[] = {&configuration.settings, &targetXcconfig, &configuration.projectSettings,
                               &projectXcconfig};
  const std::string srcroot = (project / "ios").string();
  auto lookup = [&](std::string_view key) -> std::optional<std::string> {
    for (const Variables* level : levels)
      if (auto value = XcodeBuildSettings::levelValue(*level, key, configuration.name)) return value;
    if (key == "inherited") return std::string();
    if (key == "CONFIGURATION" && !configuration.name.empty()) return configuration.name;
    if (key == "TARGET_NAME" || key == "PROJECT_NAME" || key == "PRODUCT_NAME") return std::string("Runner");
    if (key == "SRCROOT" || key == "PROJECT_DIR" || key == "SOURCE_ROOT") return srcroot;
    return std::nullopt;
  };
  auto raw = lookup(name);
  if (!raw) return {};
  return XcodeBuildSettings::resolve(*raw, lookup);
}

}  // namespace

XcodeBuildSettings::Value XcodeBuildSettings::setting(const Path& project, const RunnerConfiguration& configuration,
                                                      std::string_view name) {
  return resolvedSetting(project, configuration, name, true);
}

XcodeBuildSettings::Value XcodeBuildSettings::projectFileSetting(const Path& project,
                                                                 const RunnerConfiguration& configuration,
                                                                 std::string_view name) {
  return resolvedSetting(project, configuration, name, false);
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

namespace {

// Release first: it is what a store build uses; then the others in file order.
std::vector<const XcodeBuildSettings::RunnerConfiguration*> releaseFirst(
    const std::vector<XcodeBuildSettings::RunnerConfiguration>& configurations) {
  std::vector<const XcodeBuildSettings::RunnerConfiguration*> ordered;
  for (const auto& configuration : configurations)
    if (configuration.name == "Release") ordered.push_back(&configuration);
  for (const auto& configuration : configurations)
    if (configuration.name != "Release") ordered.push_back(&configuration);
  return ordered;
}

}  // namespace

XcodeBuildSettings::Value XcodeBuildSettings::runnerSetting(const Path& project, std::string_view name) {
  std::optional<Value> firstUnresolved;
  const std::vector<RunnerConfiguration> configurations = runnerConfigurations(project);
  for (const RunnerConfiguration* configuration : releaseFirst(configurations)) {
    Value value = setting(project, *configuration, name);
    if (value.isResolved()) return value;
    if (value.state == Value::State::unresolved && !firstUnresolved) firstUnresolved = value;
  }
  return firstUnresolved.value_or(Value{});
}

XcodeBuildSettings::Path XcodeBuildSettings::runnerInfoPlist(const Path& project) {
  const fs::path standard = project / "ios/Runner/Info.plist";
  const std::vector<RunnerConfiguration> configurations = runnerConfigurations(project);
  for (const RunnerConfiguration* configuration : releaseFirst(configurations)) {
    Value file = setting(project, *configuration, "INFOPLIST_FILE");
    if (!file.isResolved() || file.text.empty()) continue;
    fs::path named = fs::path(file.text).is_absolute() ? fs::path(file.text) : project / "ios" / file.text;
    // Spelled from the project folder as the caller gave it, as the standard path is.
    if (auto inside = existingFileInsideIos(project, named)) {
      std::error_code ec;
      fs::path relative = inside->lexically_relative(fs::weakly_canonical(project / "ios", ec));
      return ec || relative.empty() ? *inside : project / "ios" / relative;
    }
  }
  return standard;
}

}  // namespace tw
