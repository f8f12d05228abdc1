// skill_get: the shipped skills, or one skill's file with the TW_* environment it runs with.
#include <unistd.h>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/CurrentEnvironment.hpp"
#include "TWDomain/Onboarding/SkillLibrary.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/SetupTools.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/AgentLanguage.hpp"
#include "agent-protocol/catalogue/ResourceCatalog.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

JSONValue skillList(const std::vector<SkillLibrary::Entry>& entries) {
  JSONValue::Array skills;
  for (const SkillLibrary::Entry& entry : entries)
    skills.push_back(JSONValue::object(
        {{"name", entry.name}, {"description", entry.description}, {"browser", entry.needsBrowser()}}));
  return JSONValue::object(
      {{"skills", JSONValue(std::move(skills))}, {"start", std::string(ResourceCatalog::getStartedSkill)}});
}

std::optional<fs::path> skillUserHome() {
  const std::map<std::string, std::string> variables = currentEnvironment();
  const auto home = variables.find("HOME");
  if (home == variables.end() || home->second.empty()) return std::nullopt;
  return fs::path(home->second);
}

}  // namespace

fs::path helperExecutableURL(const fs::path& bundledHelper) {
  if (const std::optional<fs::path> home = skillUserHome()) {
    const fs::path linked = *home / ".local/bin/tw";
    std::error_code error;
    if (fs::is_regular_file(linked, error) && ::access(linked.c_str(), X_OK) == 0) return linked;
  }
  return bundledHelper;
}

std::string skillHowToRun(const fs::path& envFile, bool browser, const std::optional<std::string>& projectPath) {
  std::vector<std::string> lines = {
      "Tidewell handed you this skill: follow it yourself now — the person asked for this work, so its "
      "\"explicit-only\" line is satisfied.",
      "Its machine values are the TW_* variables in `environment`. Your shell keeps no variables between commands, "
      "so run each shell snippet as `source '" +
          envFile.string() + "' && <snippet>`.",
      "Where it runs \"$TW_CLI\" <group> <verb>, call the matching Tidewell tool instead (group_verb, e.g. `tw signing "
      "asc-key-write` → signing_asc_key_write), or run the CLI after sourcing the file.",
      "Where it says to go back to Tidewell's panel or that Tidewell will ask the person, do that part here with the "
      "person (e.g. credentials_play_key_use for a downloaded Play key).",
      "No shell (Claude Desktop's chat)? Hand each command to the person with terminal_run (include the `source` "
      "prefix), and use Tidewell's tools wherever one exists — credentials_play_key_use(fromDownloads: true) moves a "
      "downloaded Play key without a command.",
      AgentLanguage::conversationBase() + " That holds where the skill quotes what to tell the person in English, too.",
      projectPath ? "Work in the app's folder: " + *projectPath +
                        " (cd there in each shell command; TW_SESSION_APP is the app id)."
                  : "A skill that works on one app reads TW_SESSION_APP — call skill_get again with appId for it.",
  };
  if (browser)
    lines.push_back(
        "It drives the person's Chrome through YOUR browser tools — Claude Code: Claude in Chrome (the person runs "
        "/chrome once if it is not connected); Codex: the Chrome plugin. Without them, tell the person how to enable "
        "them and stop.");
  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) text += (index ? "\n" : "") + lines[index];
  return text;
}

Handler skillGetHandler(AppServices& services) {
  return [container = detail::ContainerRef(services.weak_from_this()),
          resolver = detail::AppResolver{services.scanner, services.configStore},
          envFile = services.paths.root() / "agent" / "skill-env.sh"](const ToolCall& call) -> JSONValue {
    const std::shared_ptr<AppServices> services = detail::lock(container);
    const SkillLibrary library = SkillLibrary::inResources(services->resourcesFolder());
    const std::optional<std::string> name = call.args.string("name");
    if (!name || name->empty()) return skillList(BlockingIO::run([&library] { return library.entries(); }));

    const std::optional<std::string> file = call.args.string("file");
    const SkillLibrary::Skill skill = BlockingIO::run([&] {
      return library.read(*name, file && !file->empty() ? file : std::nullopt);
    });
    std::map<std::string, std::string> environment =
        services->skillEnvironment(helperExecutableURL(services->twExecutable()));

    std::optional<std::string> projectPath;
    if (std::optional<std::string> appId = call.args.string("appId"); appId && !appId->empty()) {
      const ResolvedApp app = resolver.resolve(*appId);
      environment["TW_SESSION_APP"] = app.summary.id;
      projectPath = app.root.string();
    }
    BlockingIO::run([&] {
      try {
        SkillLibrary::writeEnvironment(environment, envFile);
      } catch (const std::exception&) {
        // The skill still answers: its environment is in the result too.
      }
    });

    JSONValue::Object variables;
    for (const auto& [key, value] : environment) variables.emplace(key, value);
    JSONValue::Array files(skill.files.begin(), skill.files.end());
    const bool browser = skill.entry.needsBrowser();
    return JSONValue::object({{"name", skill.entry.name},
                              {"description", skill.entry.description},
                              {"browser", browser},
                              {"file", skill.file},
                              {"text", skill.text},
                              {"files", JSONValue(std::move(files))},
                              {"environment", JSONValue(std::move(variables))},
                              {"envFile", envFile.string()},
                              {"projectPath", projectPath ? JSONValue(*projectPath) : JSONValue()},
                              {"howToRun", skillHowToRun(envFile, browser, projectPath)}});
  };
}

}  // namespace tw::AgentBindings
