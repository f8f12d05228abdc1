#include "Tidewell/Bindings/CredentialTools.hpp"

#include "TWCore/BlockingIO.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWDomain/Doctor/CredentialChoice.hpp"

namespace tw::AgentBindings {

namespace {

std::optional<TWConfig> currentConfig(ConfigStore& store) {
  try {
    return store.ensureLoaded();
  } catch (const std::exception&) {
    // An unreadable config.json reads as every slot unset and no portfolio root.
    return std::nullopt;
  }
}

CredentialSlot credentialSlotArgument(const ToolArguments& args) {
  const std::string kind = args.requireString("kind");
  if (auto slot = CredentialSlots::fromRawValue(kind)) return *slot;
  std::string kinds;
  for (CredentialSlot slot : CredentialSlots::allCases())
    kinds += (kinds.empty() ? "" : ", ") + CredentialSlots::rawValue(slot);
  throw AgentError::badInput(kinds, "kind");
}

AgentError saveFailed() {
  return AgentError::preconditionFailed("Tidewell could not save the key setting — see system_errors.", "save_failed");
}

JSONValue textArray(const std::vector<std::string>& texts) {
  JSONValue::Array array(texts.begin(), texts.end());
  return JSONValue(std::move(array));
}

std::string nextHint(CredentialSlot slot, const CredentialChoice::Details& details) {
  switch (slot) {
    case CredentialSlot::playServiceAccount: return "store_state_refresh(appId, platform: android) checks access.";
    case CredentialSlot::ascApiKey:
      if (details.ascKeyIds.empty())
        return "The folder has no App Store Connect key yet — signing_asc_key_write saves one there.";
      return "store_state_refresh(appId, platform: ios) checks access.";
    case CredentialSlot::googleServiceAccount: return "extras_status shows what the analytics features still need.";
    case CredentialSlot::googleOAuthClient:
      return "system_logins → google_adc has the gcloud sign-in command that uses this client; terminal_run can open "
             "it for the person.";
  }
  return {};
}

CredentialChoice::Save acceptedChoice(CredentialSlot slot, const std::string& path) {
  const CredentialChoice::Outcome outcome = BlockingIO::run([&] { return CredentialChoice::evaluate(slot, path); });
  if (std::holds_alternative<CredentialChoice::NeedsAscKeyDetails>(outcome)) {
    throw AgentError::badInput(
        "a raw App Store Connect .p8 needs its Key ID and Issuer ID — use signing_asc_key_write, which saves it as a "
        "key Tidewell can use",
        "path");
  }
  if (const auto* problem = std::get_if<CredentialChoice::Problem>(&outcome)) {
    if (problem->kind == CredentialChoice::Problem::Kind::unreadable)
      throw AgentError::badInput("no readable key file there (or larger than 1 MB)", "path");
    throw AgentError::badInput(problem->detail, "path");
  }
  return std::get<CredentialChoice::Save>(outcome);
}

}  // namespace

Handler credentialsSetHandler(std::shared_ptr<ConfigStore> configStore, CredentialsSave save) {
  return [configStore = std::move(configStore), save = std::move(save)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const CredentialSlot slot = credentialSlotArgument(args);
    const std::string path = TWConfig::expandingTilde(args.requireString("path"));
    if (path.empty() || path.front() != '/') throw AgentError::badInput("an absolute path", "path");

    const std::optional<TWConfig> config = currentConfig(*configStore);
    std::vector<std::string> roots;
    if (config)
      for (const auto& root : config->portfolioRoots) roots.push_back(TWConfig::canonicalPath(root.path));
    // Keys never live inside a project repository, where a commit could publish them.
    if (CredentialChoice::portfolioRootContaining(path, roots))
      throw AgentError::badInput("inside an apps folder (a project repo) — move the key file outside it first", "path");

    const CredentialChoice::Save choice = acceptedChoice(slot, path);
    const std::string current = CredentialSlots::configuredValue(slot, config);
    JSONValue preview = JSONValue::object({
        {"kind", CredentialSlots::rawValue(slot)},
        {"path", path},
        {"stores", choice.details.stored},
        {"replaces", current.empty() ? JSONValue() : JSONValue(current)},
    });
    if (choice.details.serviceAccount) preview.set("serviceAccount", *choice.details.serviceAccount);
    if (slot == CredentialSlot::ascApiKey) preview.set("ascKeyIds", textArray(choice.details.ascKeyIds));
    if (!choice.details.otherJSONFiles.empty()) {
      preview.set("otherJSONFiles", textArray(choice.details.otherJSONFiles));
      preview.set("warning", "Tidewell uses the first .json in the folder — keep only App Store Connect keys there.");
    }
    if (TWConfig::expandingTilde(current) == TWConfig::expandingTilde(choice.details.stored)) {
      preview.set("saved", false);
      preview.set("alreadyInUse", true);
      return preview;
    }
    if (!args.boolValue("confirm", false)) throw AgentError::confirmRequired("credentials_set", std::move(preview));
    if (!save(choice.patch)) throw saveFailed();
    preview.set("saved", true);
    preview.set("next", nextHint(slot, choice.details));
    return preview;
  };
}

Handler credentialsClearHandler(std::shared_ptr<ConfigStore> configStore, CredentialsSave save) {
  return [configStore = std::move(configStore), save = std::move(save)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const CredentialSlot slot = credentialSlotArgument(args);
    const std::string kind = CredentialSlots::rawValue(slot);
    const std::string current = CredentialSlots::configuredValue(slot, currentConfig(*configStore));
    if (current.empty()) return JSONValue::object({{"cleared", false}, {"kind", kind}, {"note", "That entry is not set."}});
    if (!args.boolValue("confirm", false)) {
      throw AgentError::confirmRequired("credentials_clear", JSONValue::object({
                                                                 {"kind", kind},
                                                                 {"configKey", CredentialSlots::configKey(slot)},
                                                                 {"current", current},
                                                                 {"stopsWorking", CredentialSlots::usage(slot)},
                                                                 {"note", "The key file itself is not deleted."},
                                                             }));
    }
    if (!save(CredentialSlots::clearingPatch(slot))) throw saveFailed();
    return JSONValue::object({{"cleared", true}, {"kind", kind}, {"was", current}});
  };
}

}  // namespace tw::AgentBindings
