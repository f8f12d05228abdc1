// The configuration and preference tools of the system family: config_patch, config_reload,
// config_import_legacy and prefs_set; also the update and sign-in tools, whose services are not
// part of the application yet.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SettingsValidation.hpp"
#include "TWCore/TovrikImporter.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Bindings/DoctorTools.hpp"

namespace tw::AgentBindings::detail {

namespace fs = std::filesystem;

namespace {

using Finding = AgentError::Finding;

std::string describe(const std::exception& error) {
  if (const auto* fsError = dynamic_cast<const fs::filesystem_error*>(&error)) return fsError->code().message();
  return error.what();
}

// The tool's action word, compared exactly with the accepted words.
std::string actionOf(const ToolArguments& args) { return args.requireString("action"); }

// An import and a skip answer the first-run offer: only while the boot waits for that answer,
// or once the application is ready.
void requireImportResumable(AppServices& services) {
  const AppServices::Phase phase = services.phase();
  if (phase.kind == AppServices::Phase::Kind::ready || services.bootPausedForImport()) return;
  std::string_view word = "booting";
  if (phase.kind == AppServices::Phase::Kind::blocked) word = "blocked";
  if (phase.kind == AppServices::Phase::Kind::failed) word = "failed";
  throw AgentError::notReady(word, "config_import_not_resumable");
}

struct Candidate {
  fs::path source;
  TWConfig config;
};

// An agent's import never brings script overrides: they name programs the application runs.
TWConfig importedConfig(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw fs::filesystem_error("cannot read", file, std::make_error_code(std::errc::io_error));
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return TovrikImporter::importConfig(bytes, TovrikImporter::ImportOrigin::agent);
}

Candidate chooseCandidate(AppServices& services, const ToolArguments& args) {
  if (auto given = args.string("tovrikRepoPath"); given && !given->empty()) {
    fs::path file = TWConfig::expandingTilde(*given);
    std::error_code ec;
    if (fs::is_directory(file, ec)) file /= "config.json";
    if (!fs::exists(file, ec)) throw AgentError::notFound("tovrik config", file.string());
    try {
      return {file, importedConfig(file)};
    } catch (const std::exception& error) {
      throw AgentError::badInput("not an importable tovrik config: " + describe(error), "tovrikRepoPath");
    }
  }
  if (auto offer = services.importOffer()) return {offer->sourceURL, offer->preview};

  const std::string none = "no candidates — pass tovrikRepoPath";
  const std::vector<fs::path> candidates = services.legacyConfigCandidates();
  if (candidates.empty()) throw AgentError::notFound("tovrik config", none);
  try {
    return {candidates.front(), importedConfig(candidates.front())};
  } catch (const std::exception&) {
    throw AgentError::notFound("tovrik config", none);
  }
}

// Imports the chosen file in place of the pending offer: the file is read again, the agent
// section stays as the user set it (the store keeps it), and so do the script overrides and the
// editor, both of which name programs the application starts. The offer ends and a boot waiting
// for it goes on. Returns whether config.json was replaced.
bool importCandidate(AppServices& services, const Candidate& candidate) {
  const bool answersOffer = services.importOffer().has_value() || services.bootPausedForImport();
  bool imported = false;
  try {
    TWConfig incoming = TovrikImporter::importConfigFile(candidate.source, TovrikImporter::ImportOrigin::agent);
    try {
      const TWConfig current = services.configStore->ensureLoaded();
      incoming.skills = current.skills;
      incoming.editor = current.editor;
    } catch (const std::exception&) {
      incoming.skills.clear();
      incoming.editor.reset();
    }
    services.setConfig(services.configStore->replace(std::move(incoming)));
    services.toasts->show(ToastTone::ok,
                          TW_L("Imported tovrik config", "Toast after importing the earlier tool's settings"),
                          candidate.source.string());
    imported = true;
  } catch (const std::exception& error) {
    services.toasts->show(ToastTone::err,
                          TW_L("Import failed", "Toast when importing the earlier tool's settings failed"),
                          describe(error));
  }
  if (answersOffer) services.dismissImportOffer();
  return imported;
}

JSONValue rootObjects(const std::vector<TWConfig::PortfolioRoot>& roots) {
  JSONValue::Array list;
  for (const auto& root : roots) {
    list.push_back(JSONValue::object({
        {"id", root.rootId()},
        {"path", root.path},
        {"resolvedPath", TWConfig::canonicalPath(root.path)},
        {"label", root.label},
    }));
  }
  return JSONValue(std::move(list));
}

bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<TWPrefs::Dname> dnameFrom(const JSONValue& value) {
  const JSONValue::Object* object = value.objectValue();
  if (!object) return std::nullopt;
  TWPrefs::Dname name;
  const std::pair<const char*, std::optional<std::string>*> parts[] = {
      {"cn", &name.cn}, {"o", &name.o}, {"ou", &name.ou}, {"l", &name.l}, {"st", &name.st}, {"c", &name.c}};
  for (const auto& [key, field] : parts) {
    const JSONValue* part = value[key];
    if (!part) continue;
    if (!part->stringPointer()) return std::nullopt;
    *field = *part->stringPointer();
  }
  return name;
}

// Applies one text argument: absent leaves the field, empty clears it, anything else sets it.
void applyText(std::optional<std::string>& field, const std::optional<std::string>& argument) {
  if (!argument) return;
  if (argument->empty()) {
    field.reset();
  } else {
    field = *argument;
  }
}

}  // namespace

Handler systemLoginsHandler(AppServices& services) {
  return DoctorTools::systemLoginsHandler(services.loginStatus);
}

Handler configPatchHandler(AppServices& services) {
  return [container = ContainerRef(services.weak_from_this())](const ToolCall& call) -> JSONValue {
    std::optional<JSONValue::Object> patch = call.args.object("patch");
    if (!patch) throw AgentError::badInput("required object", "patch");

    // The editor names a program the application starts; only the person chooses it.
    std::vector<Finding> findings;
    JSONValue::Object allowed = *patch;
    if (allowed.erase("editor") > 0)
      findings.push_back({"editor", TW_L("the editor is Settings-only", "Agent settings patch"), "blocker"});
    const SettingsValidation::AgentPatchResult checked = SettingsValidation::applyAgentPatch(allowed);
    for (const auto& problem : checked.problems) findings.push_back({problem.field, problem.message, "blocker"});
    if (!findings.empty()) throw AgentError::validationFailed(findings);
    if (checked.patch == GeneralPatch{}) throw AgentError::badInput("nothing to change", "patch");

    // The system's reason goes to the agent too: a headless application shows no toast.
    std::string reason;
    if (!lock(container)->saveGeneral(checked.patch, &reason))
      throw AgentError::internalError("config.json write failed: " + reason, correlationId());

    JSONValue::Array sections;
    for (const auto& [key, value] : *patch) sections.emplace_back(key);
    return JSONValue::object({{"ok", true}, {"sections", JSONValue(std::move(sections))}});
  };
}

Handler configReloadHandler(AppServices& services) {
  return [container = ContainerRef(services.weak_from_this()),
          store = services.configStore](const ToolCall&) -> JSONValue {
    lock(container)->reloadConfig(false);
    const TWConfig config = store->ensureLoaded();
    return JSONValue::object({{"ok", true}, {"portfolioRoots", rootObjects(config.portfolioRoots)}});
  };
}

Handler configImportLegacyHandler(AppServices& services, AppResolver resolver) {
  return [container = ContainerRef(services.weak_from_this()), resolver](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string action = actionOf(args);
    auto services = lock(container);

    if (action == "offer") {
      call.notes->markNoMutation();
      JSONValue::Array candidates;
      for (const auto& candidate : services->legacyConfigCandidates()) candidates.emplace_back(candidate.string());
      JSONValue pending;
      if (auto offer = services->importOffer()) {
        pending = JSONValue::object({{"source", offer->sourceURL.string()}, {"isFirstRun", offer->isFirstRun}});
      }
      return JSONValue::object({{"candidates", JSONValue(std::move(candidates))}, {"pendingOffer", pending}});
    }
    if (action == "confirm") {
      const Candidate candidate = chooseCandidate(*services, args);
      if (!flag(args, "confirm")) {
        throw AgentError::confirmRequired(
            "config_import_legacy",
            JSONValue::object({
                {"action", "confirm"},
                {"source", candidate.source.string()},
                {"replaces", "the whole config.json (portfolio roots, keys, settings)"},
                {"portfolioRoots", static_cast<std::int64_t>(candidate.config.portfolioRoots.size())},
            }));
      }
      requireImportResumable(*services);
      if (!importCandidate(*services, candidate)) {
        throw AgentError::internalError(
            "config import failed (the app's toast names the reason) — config.json was not replaced", correlationId());
      }
      return JSONValue::object({{"imported", true}, {"source", candidate.source.string()}});
    }
    if (action == "skip") {
      requireImportResumable(*services);
      services->dismissImportOffer();
      return JSONValue::object({{"ok", true}});
    }
    if (action == "set_repo_path") {
      const std::string path = args.string("tovrikRepoPath").value_or("");
      services->savePrefs(path);
      return JSONValue::object({{"ok", true}, {"tovrikRepoPath", path.empty() ? JSONValue() : JSONValue(path)}});
    }
    if (action == "import_runtime") {
      JSONValue::Array runs;
      for (const auto& [folder, report] : BlockingIO::run([&] { return services->importLegacyRuntime(); }))
        runs.push_back(JSONValue::object({{"source", folder.string()}, {"report", report.toJSON()}}));
      return JSONValue::object({{"runs", JSONValue(std::move(runs))}});
    }
    if (action == "parity_report") {
      call.notes->markNoMutation();
      const std::optional<std::string> appId = args.string("appId");
      if (!appId || appId->empty()) throw AgentError::badInput("appId is required", "appId");
      const ResolvedApp app = resolver.resolve(*appId);
      return services->iosParityReport(app.summary).toJSON();
    }
    throw AgentError::badInput("unknown action " + action, "action");
  };
}

Handler prefsSetHandler(AppServices& services) {
  return [prefsStore = services.prefsStore](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    std::vector<Finding> findings;
    auto addFinding = [&](const char* field, const std::optional<std::string>& problem) {
      if (problem) findings.push_back({field, *problem, "blocker"});
    };

    const std::optional<std::string> teamId = args.string("appleTeamId");
    if (teamId) addFinding("appleTeamId", SettingsValidation::teamIdProblem(*teamId));
    const std::optional<std::string> email = args.string("appleIdEmail");
    if (email) addFinding("appleIdEmail", SettingsValidation::emailProblem(*email));
    const std::optional<std::string> keystoreDir = args.string("defaultKeystoreDir");
    if (keystoreDir && !keystoreDir->empty()) {
      std::error_code ec;
      if (!fs::is_directory(TWConfig::expandingTilde(*keystoreDir), ec))
        findings.push_back({"defaultKeystoreDir", "folder does not exist", "blocker"});
    }
    std::optional<TWPrefs::Dname> dname;
    if (const JSONValue* value = args.raw["defaultDname"]) {
      dname = dnameFrom(*value);
      if (!dname) throw AgentError::badInput("expected {cn, o, c, ou?, l?, st?}", "defaultDname");
    }
    const std::optional<std::string> analytics = args.string("analyticsAccountId");
    if (analytics && !analytics->empty() && !allDigits(*analytics))
      findings.push_back({"analyticsAccountId", "a numeric Google Analytics account id", "blocker"});

    if (!findings.empty()) throw AgentError::validationFailed(findings);
    if (!teamId && !email && !keystoreDir && !dname && !analytics)
      throw AgentError::badInput("nothing to change", "prefs");

    const TWPrefs stored = prefsStore->update([&](TWPrefs& prefs) {
      applyText(prefs.appleTeamId, teamId);
      applyText(prefs.appleIdEmail, email);
      applyText(prefs.defaultKeystoreDir, keystoreDir);
      if (dname) prefs.defaultDname = *dname;
      applyText(prefs.analyticsAccountId, analytics);
    });
    return prefsRecordJSON(stored);
  };
}

}  // namespace tw::AgentBindings::detail
