// "config_get" and the small records the status tool shows: settings, roots, preferences, which
// credentials are present (never where they are), skills, agent access and the quota figures.
#include <filesystem>

#include "TWCore/APICounter.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/Gateway/Guardrails.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

JSONValue textOrNull(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

// Addresses are shown without the credentials a person may have written into them.
JSONValue addressOrNull(const std::optional<std::string>& address) {
  return address ? JSONValue(SecretsRedactor::redact(*address)) : JSONValue();
}

bool existsAsWritten(const std::optional<std::string>& path) {
  if (!path || path->empty()) return false;
  std::error_code ec;
  return fs::exists(fs::path(*path), ec);
}

JSONValue dnameJSON(const TWPrefs::Dname& name) {
  JSONValue json = JSONValue::object();
  const std::pair<const char*, const std::optional<std::string>*> parts[] = {
      {"cn", &name.cn}, {"o", &name.o}, {"ou", &name.ou}, {"l", &name.l}, {"st", &name.st}, {"c", &name.c}};
  for (const auto& [key, value] : parts)
    if (*value) json.set(key, **value);
  return json;
}

}  // namespace

JSONValue settingsJSON(const TWConfig& config) {
  const TWConfig::Apple& apple = config.apple;
  JSONValue reviewContact;
  if (apple.reviewContact) {
    reviewContact = JSONValue::object({
        {"firstName", apple.reviewContact->firstName},
        {"lastName", apple.reviewContact->lastName},
        {"phoneNumber", apple.reviewContact->phoneNumber},
        {"emailAddress", apple.reviewContact->emailAddress},
    });
  }
  const TWConfig::Competitors competitors = config.effectiveCompetitors();
  const TWConfig::StoreState storeState = config.effectiveStoreState();
  JSONValue::Array excludeDirs;
  for (const auto& dir : config.excludeDirs) excludeDirs.emplace_back(dir);

  return JSONValue::object({
      {"flutter", JSONValue::object({{"org", config.flutter.org}})},
      {"apple", JSONValue::object({
                    {"defaultTeamId", textOrNull(apple.defaultTeamId)},
                    {"appleIdEmail", textOrNull(apple.appleIdEmail)},
                    {"copyrightHolder", textOrNull(apple.copyrightHolder)},
                    {"defaultSupportUrl", addressOrNull(apple.defaultSupportUrl)},
                    {"defaultMarketingUrl", addressOrNull(apple.defaultMarketingUrl)},
                    {"autoUploadDsyms", apple.autoUploadDsyms.value_or(true)},
                    {"reviewContact", reviewContact},
                })},
      {"google", JSONValue::object({{"preferredAccount", textOrNull(config.google.preferredAccount)}})},
      {"githubPages", JSONValue::object({
                          {"configured", config.githubPages && !config.githubPages->repo.empty()},
                          {"baseUrl", config.githubPages ? SecretsRedactor::redact(config.githubPages->baseUrl)
                                                         : std::string()},
                      })},
      {"playApi",
       JSONValue::object({{"enabled", config.playApi.enabled}, {"cacheTtlSeconds", config.playApi.cacheTtlSeconds}})},
      {"notifications",
       JSONValue::object({{"enabled", config.notifications.enabled}, {"deploy", config.notifications.deploy}})},
      {"competitors", JSONValue::object({
                          {"playScrapingEnabled", competitors.playScrapingEnabled},
                          {"defaultCountry", competitors.defaultCountry},
                          {"defaultLang", competitors.defaultLang},
                      })},
      {"editor", JSONValue::object({
                     {"preset", config.editor ? config.editor->preset : std::string()},
                     {"customAppName", config.editor ? textOrNull(config.editor->customAppName) : JSONValue()},
                 })},
      {"storeState", JSONValue::object({{"autoRefresh", storeState.autoRefresh},
                                        {"staleAfterMinutes", storeState.staleAfterMinutes}})},
      {"excludeDirs", JSONValue(std::move(excludeDirs))},
      {"codingAgent", config.effectiveCodingAgent()},
  });
}

JSONValue prefsJSON(const TWPrefs& prefs) {
  return JSONValue::object({
      {"appleTeamId", textOrNull(prefs.appleTeamId)},
      {"appleIdEmail", textOrNull(prefs.appleIdEmail)},
      {"defaultKeystoreDir", textOrNull(prefs.defaultKeystoreDir)},
      {"defaultDname", prefs.defaultDname ? dnameJSON(*prefs.defaultDname) : JSONValue()},
      {"analyticsAccountId", textOrNull(prefs.analyticsAccountId)},
      {"tovrikRepoPath", textOrNull(prefs.tovrikRepoPath)},
  });
}

JSONValue prefsRecordJSON(const TWPrefs& prefs) {
  JSONValue json = JSONValue::object({{"schemaVersion", prefs.schemaVersion}});
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"appleTeamId", &prefs.appleTeamId},
      {"appleIdEmail", &prefs.appleIdEmail},
      {"defaultKeystoreDir", &prefs.defaultKeystoreDir},
      {"analyticsAccountId", &prefs.analyticsAccountId},
      {"tovrikRepoPath", &prefs.tovrikRepoPath},
  };
  for (const auto& [key, value] : texts)
    if (*value) json.set(key, **value);
  if (prefs.defaultDname) json.set("defaultDname", dnameJSON(*prefs.defaultDname));
  return json;
}

JSONValue pathsJSON(const TWConfig& config) {
  std::optional<std::string> ascGlob;
  if (!config.apple.ascApiKeyJsonGlob.empty()) ascGlob = config.apple.ascApiKeyJsonGlob;
  const bool pagesRepo = config.githubPages && existsAsWritten(config.githubPages->repo);
  return JSONValue::object({
      {"playServiceAccount", config.resolvedServiceAccountJson().has_value()},
      {"ascApiKey", P8Keystore::resolveKeyPath(ascGlob).has_value()},
      {"googleServiceAccount", existsAsWritten(config.google.serviceAccountJson)},
      {"userOauthClient", existsAsWritten(config.google.userOauthClientJson)},
      {"githubPagesRepo", pagesRepo},
  });
}

JSONValue quotaJSON(const QuotaSnapshot& snapshot) {
  return JSONValue::object({
      {"playToday", snapshot.playTodayPT},
      {"playLimitPerDay", snapshot.playLimitPerDay},
      {"playWindowLabel", snapshot.playWindowLabel},
      {"playWindowResetsAt", ISODate::plain(snapshot.playWindowResetsAt)},
      {"ascThisHour", snapshot.ascThisHour},
      {"ascLimitPerHour", snapshot.ascLimitPerHour},
      {"ascWindowLabel", snapshot.ascWindowLabel},
      {"ascWindowResetsAt", ISODate::plain(snapshot.ascWindowResetsAt)},
      {"playLifetime", snapshot.playLifetime},
      {"ascLifetime", snapshot.ascLifetime},
  });
}

namespace detail {

Handler configGetHandler(AppServices& services) {
  return [store = services.configStore, prefsStore = services.prefsStore](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const TWConfig config = store->ensureLoaded();
    JSONValue result = JSONValue::object();
    if (args.includes("settings")) result.set("settings", settingsJSON(config));
    if (args.includes("roots")) {
      JSONValue::Array roots;
      for (const auto& root : config.portfolioRoots) {
        roots.push_back(JSONValue::object({
            {"id", root.rootId()},
            {"path", TWConfig::canonicalPath(root.path)},
            {"label", root.label},
        }));
      }
      result.set("roots", JSONValue(std::move(roots)));
    }
    if (args.includes("prefs")) result.set("prefs", prefsJSON(prefsStore->load()));
    if (args.includes("paths")) result.set("paths", pathsJSON(config));
    if (args.includes("skills")) {
      JSONValue skills = JSONValue::object();
      for (const auto& [name, path] : config.skills) {
        std::error_code ec;
        skills.set(name, fs::exists(fs::path(TWConfig::expandingTilde(path)), ec));
      }
      result.set("skills", skills);
    }
    if (args.includes("agent")) result.set("agent", Guardrails::fromConfig(config.effectiveAgent()).jsonValue());
    return result;
  };
}

}  // namespace detail
}  // namespace tw::AgentBindings
