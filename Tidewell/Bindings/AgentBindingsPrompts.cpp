// The MCP prompts: the listing, the prompt handler, the four guided prompt texts, the language
// of the agent-facing texts, and the shipped skills they and the resources read.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Onboarding/FirstAppGuide.hpp"
#include "TWDomain/Onboarding/SkillLibrary.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/HandoffTools.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/AgentLanguage.hpp"
#include "agent-protocol/NearMiss.hpp"
#include "agent-protocol/catalogue/PromptCatalog.hpp"
#include "agent-protocol/catalogue/ResourceCatalog.hpp"
#include "TWCore/BuildPaths.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTwoLines = "\n\n";

// The languages the user prefers, most wanted first, from the POSIX locale variables.
std::vector<std::string> userLanguages() {
  std::vector<std::string> languages;
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      if (colon != 0) languages.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value && *value) {
      languages.emplace_back(value);
      break;
    }
  }
  return languages;
}

// The localizations the application ships: English and every translation under share/.
std::vector<std::string> appLocalizations() {
  std::vector<std::string> codes{"en"};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(buildShareDir()) / "locale", ec))
    if (entry.is_directory(ec)) codes.push_back(entry.path().filename().string());
  return codes;
}

std::string baseLanguage(std::string_view identifier) {
  const std::size_t end = identifier.find_first_of("_-.@");
  return std::string(identifier.substr(0, end));
}

std::optional<std::string> givenText(const JSONValue& arguments, std::string_view key) {
  const JSONValue* value = arguments[key];
  if (!value || !value->stringPointer()) return std::nullopt;
  std::string text = trimmingWhitespaceAndNewlines(*value->stringPointer());
  if (text.empty()) return std::nullopt;
  return text;
}

// The shipped skills as the application's resources hold them.
SkillLibrary shippedSkillLibrary() { return SkillLibrary::inResources(BundledSkills::defaultResourcesFolder()); }

const char* kGetStartedIntro =
    "You are connected to Tidewell (MCP server `tw`). Follow Tidewell's playbook below: start with setup_status, do "
    "the work with Tidewell's tools and skills, and stop for me only where the playbook says the person must act.";
const char* kExtrasIntro =
    "You are connected to Tidewell (MCP server `tw`). These features are optional \u2014 none is needed to publish. "
    "Start with extras_status and follow Tidewell's guide below, one feature at a time.";
const char* kMakeAnAppIntro =
    "You are connected to Tidewell (MCP server `tw`). Help me make it with Tidewell's tools. I may be new to this: "
    "explain each step in a sentence or two, do the work yourself, and keep version 1 small. Call setup_status first "
    "\u2014 it says what this Mac still needs (Flutter, an apps folder, an app ID prefix) before app_create works. When "
    "I'm happy with version 1, setup_status(appId) and Tidewell's get_started playbook (kel-app-to-stores) take it to "
    "the stores.";
const char* kCheckOnAppsSteps =
    "You are connected to Tidewell (MCP server `tw`). Do this:\n"
    "1. portfolio_get(include: [\"attention\", \"reviews_snapshot\", \"release_ages\"]) and portfolio_list(include: "
    "[\"tracks\"]) \u2014 which apps are live, in review, in testing or not released, and what needs attention.\n"
    "2. For an app in review or with an upload in progress: release_status(appId, platform, refresh: true). "
    "`unknown` means never synced \u2014 call store_state_refresh(appId, platform) first.\n"
    "3. New reviews: reviews_inbox_fetch(appId, platform) (Play only returns reviews with text from the last 7 days); "
    "offer to draft replies (handoff_start(feature: \"cs_review_inbox\", inject: false)) and post only the ones I "
    "approve.\n"
    "4. If setup_status still has open steps, say what the next one is.\n"
    "5. Daily users, ad revenue and crashes are optional extras: if extras_status shows them ready, include "
    "analytics_get numbers; if not, mention once that they can be turned on.\n"
    "Finish with a short list: what's good, what needs me, what you suggest next. Point me to Tidewell's Portfolio "
    "(every app's store status) and the app's Overview tab if I want to see it myself.";

std::string guided(const std::string& firstLine, const std::string& language, const char* intro) {
  return firstLine + std::string(kTwoLines) + AgentLanguage::replyInstruction(language) + std::string(kTwoLines) +
         intro + std::string(kTwoLines);
}

}  // namespace

std::string preferredLocalization() {
  const std::vector<std::string> shipped = appLocalizations();
  for (const std::string& language : userLanguages()) {
    const std::string base = baseLanguage(language);
    if (std::find(shipped.begin(), shipped.end(), base) != shipped.end()) return language;
  }
  return {};
}

std::string promptLanguage() { return preferredLocalization().rfind("ko", 0) == 0 ? "ko" : "en"; }

std::vector<MCP::PromptDescriptor> listPrompts() { return PromptCatalog::all(); }

std::string skillBody(std::string_view skillText) { return SkillLibrary::parseFrontMatter(std::string(skillText)).body; }

std::vector<SkillIndexEntry> shippedSkills() {
  std::vector<SkillIndexEntry> entries;
  for (const SkillLibrary::Entry& entry : shippedSkillLibrary().entries()) entries.push_back({entry.name, entry.description});
  return entries;
}

std::string readShippedSkill(const std::string& name) { return shippedSkillLibrary().read(name, std::nullopt).text; }

JSONValue skillsIndexJSON(const std::vector<SkillIndexEntry>& entries) {
  JSONValue::Array list;
  for (const SkillIndexEntry& entry : entries) {
    const bool browser = (entry.name.size() >= 8 && entry.name.ends_with("-browser")) ||
                         unicodeLowercased(entry.description).find("claude in chrome") != std::string::npos;
    list.push_back(JSONValue::object({
        {"name", entry.name},
        {"description", entry.description},
        {"browser", browser},
        {"uri", ResourceCatalog::skillURI(entry.name)},
    }));
  }
  return JSONValue(std::move(list));
}

std::string getStartedPromptText(const std::optional<std::string>& goal, const std::string& language) {
  const std::string skill =
      BlockingIO::run([] { return readShippedSkill(std::string(ResourceCatalog::getStartedSkill)); });
  const std::string first = goal && !goal->empty()
                                ? *goal
                                : "I want to make an app and publish it on Google Play and the App Store. Walk me "
                                  "through it.";
  return guided(first, language, kGetStartedIntro) + skillBody(skill);
}

std::string extrasPromptText(const std::optional<std::string>& feature, const std::string& language) {
  const std::string skill = BlockingIO::run([] { return readShippedSkill(std::string(ResourceCatalog::extrasSkill)); });
  const std::optional<std::string> wanted = feature ? trimmedNonEmpty(*feature) : std::nullopt;
  const std::string first = wanted ? "Help me turn on Tidewell's " + *wanted + " feature."
                                   : "What else can Tidewell do for my apps? Show me the optional features and help "
                                     "me turn on the ones I want.";
  return guided(first, language, kExtrasIntro) + skillBody(skill);
}

std::string makeAnAppPromptText(const std::optional<std::string>& idea, const std::string& language) {
  const std::optional<std::string> wanted = idea ? trimmedNonEmpty(*idea) : std::nullopt;
  const std::string first = wanted ? "I want to make an app: " + *wanted
                                   : "I want to make an app but I'm not sure what yet. Suggest a few ideas, help me "
                                     "pick one, and build the first version with me.";
  return guided(first, language, kMakeAnAppIntro) + FirstAppGuide::markdown();
}

std::string checkOnAppsPromptText(const std::optional<std::string>& appId, const std::string& language) {
  const std::optional<std::string> app = appId ? trimmedNonEmpty(*appId) : std::nullopt;
  const std::string subject = app ? "my app " + *app : "my apps";
  return "Check on " + subject +
         " in Tidewell and tell me, in plain words, how things stand and whether I need to do anything." +
         std::string(kTwoLines) + AgentLanguage::replyInstruction(language) + std::string(kTwoLines) +
         kCheckOnAppsSteps;
}

PromptGetter makePromptGetter(AppServices& services) {
  HandoffToolDeps handoffDeps;
  handoffDeps.resolver = detail::AppResolver{services.scanner, services.configStore};
  handoffDeps.handoffs = services.handoffs;
  return [handoffDeps](const std::string& name, const JSONValue& arguments) -> PromptResult {
    try {
      if (const MCP::PromptDescriptor* prompt = PromptCatalog::prompt(name)) {
        const std::string language = promptLanguage();
        std::string text;
        if (name == "set_up_extras") {
          text = extrasPromptText(givenText(arguments, "feature"), language);
        } else if (name == "make_an_app") {
          text = makeAnAppPromptText(givenText(arguments, "idea"), language);
        } else if (name == "check_on_my_apps") {
          text = checkOnAppsPromptText(givenText(arguments, "appId"), language);
        } else {
          text = getStartedPromptText(givenText(arguments, "goal"), language);
        }
        return {prompt->description, std::move(text)};
      }
      if (const auto* feature = PromptCatalog::feature(name))
        return {feature->description, featurePromptText(handoffDeps, name, arguments)};
    } catch (const ServiceUnavailable&) {
      throw notWiredError(name);
    }
    throw AgentError::notFound("prompt", name);
  };
}

}  // namespace tw::AgentBindings
