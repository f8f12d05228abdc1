#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw::BundledSkills {

// Claude Code addresses a plug-in skill as "/" + plug-in name + ":" + skill name.
inline constexpr std::string_view pluginName = "tidewell";
// The plug-in folder inside the application's resources folder.
inline constexpr std::string_view pluginFolderName = "TWSkills";

// Script name -> path of an override file (the `skills` map of the configuration).
using ScriptOverrides = std::map<std::string, std::string>;

// The application's resources folder: <executableDirectory>/../share/tidewell when that holds
// the plug-in (an installed build), else the folder the build tree points at.
std::filesystem::path defaultResourcesFolder(const std::filesystem::path& executableDirectory = {});

// resources/TWSkills when resources/TWSkills/skills exists; none without a resources folder.
std::optional<std::filesystem::path> pluginFolder(
    const std::optional<std::filesystem::path>& resourcesFolder);

// The plug-in folder of the application's resources folder.
std::optional<std::filesystem::path> bundledSkillsDirectory(
    const std::filesystem::path& resourcesFolder = defaultResourcesFolder());

// bundledSkillsDirectory + "skills", or none.
std::optional<std::filesystem::path> skillsDirectory(
    const std::filesystem::path& resourcesFolder = defaultResourcesFolder());

// Names of the sub-folders holding a SKILL.md, ascending; an unreadable folder lists nothing.
std::vector<std::string> skillNames(const std::filesystem::path& skillsFolder);

// Rewrites a leading "/<known skill>" command with the given prefix; any other text is returned
// unchanged.
std::string rewriteInvocation(std::string_view text, const std::set<std::string, std::less<>>& knownSkills,
                              std::string_view prefix);
std::string claudeInvocation(std::string_view text, const std::set<std::string, std::less<>>& knownSkills);
std::string codexInvocation(std::string_view text, const std::set<std::string, std::less<>>& knownSkills);

// Script name -> path relative to the skills folder; built once, read only afterwards.
const std::map<std::string, std::string, std::less<>>& scriptTable();

// The application's own copy when present, else a usable override, else none. An override is
// usable when, with a leading "~" expanded, it names an existing regular file by absolute path;
// the result is that expanded path.
std::optional<std::string> scriptPath(std::string_view name, const ScriptOverrides& overrides,
                                      const std::optional<std::filesystem::path>& skillsFolder);

// Every table or override name that resolves, with its path.
std::map<std::string, std::string, std::less<>> scriptPaths(
    const ScriptOverrides& overrides, const std::optional<std::filesystem::path>& skillsFolder);

// Why an override path cannot be run (no absolute path after "~" expansion, missing, not a
// regular file), or none when it can. The sentence is user-facing.
std::optional<std::string> overrideProblem(std::string_view path);

}  // namespace tw::BundledSkills
