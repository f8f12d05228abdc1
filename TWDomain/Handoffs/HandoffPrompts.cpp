#include "TWDomain/Handoffs/HandoffPrompts.hpp"

#include <algorithm>

#include "TWDomain/Guides/IosBootstrapAudit.hpp"
#include "TWDomain/Handoffs/AssetHandoffPrompts.hpp"
#include "TWDomain/Handoffs/BrowserTaskPrompt.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/NearMiss.hpp"
#include "agent-protocol/catalogue/PromptCatalog.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

using Prompt = HandoffService::Prompt;
using Request = HandoffPrompts::Request;

AgentError appRequired(const std::string& feature) {
  return AgentError::badInput("appId is required for " + feature, "appId");
}

// The input a builder refused reaches the agent as its own mistake, named by the parameter.
AgentError inputError(const PromptBuilderError& error) {
  std::string field = error.field;
  if (error.which == PromptBuilderError::Case::invalidLocale || error.which == PromptBuilderError::Case::invalidPlatform ||
      error.which == PromptBuilderError::Case::unknownField)
    field = "params." + field;
  return AgentError::badInput(error.what(), field);
}

// Text values that go into a prompt line by line.
void checkParamLine(const HandoffPrompts::Params& params, const std::string& key) {
  if (const auto value = HandoffPrompts::text(params, key)) PromptBuilder::checkSingleLine(*value, "params." + key);
}

std::string firstWordOf(const std::string& entry) {
  const std::size_t start = entry.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return entry.substr(start, entry.find(' ', start) - start);
}

Prompt metadataWriteBackPath(const HandoffPrompts& prompts, const Request& request) {
  const auto platform = HandoffPrompts::text(request.params, "platform");
  const auto locale = HandoffPrompts::text(request.params, "locale");
  if (!platform || !locale) throw AgentError::badInput("metadata_writeback needs platform and locale", "platform");
  const WriteBackPrompt built = prompts.deps().builder.writeBackPrompt(
      request.app->id, *platform, *locale, HandoffPrompts::text(request.params, "scope").value_or("all"),
      request.app->androidApplicationId);
  return {built.prompt, built.skillAvailable, built.skillCommand, {}};
}

Prompt iosBootstrapFixesPath(const HandoffPrompts& prompts, const Request& request) {
  const std::vector<std::string> commands = HandoffPrompts::list(request.params, "slashCommands").value_or(
      std::vector<std::string>{});
  const auto& map = IosBootstrapSkillMap::toolBySkill();
  std::vector<std::string> texts;
  std::optional<std::string> missing;
  for (const std::string& entry : commands) {
    const std::string command = firstWordOf(entry);
    const auto mapped = map.find(command);
    if (mapped == map.end()) continue;
    const PromptResponse response =
        prompts.deps().builder.build(request.app->id, mapped->second, request.cwd, request.app->androidApplicationId);
    texts.push_back(response.prompt);
    if (!response.skillAvailable && !missing) missing = command;
  }
  if (texts.empty()) {
    std::string known;
    for (const auto& [command, feature] : map) known += (known.empty() ? "" : ", ") + command;
    throw AgentError::badInput("no mapped slash commands (known: " + known + ")", "params.slashCommands");
  }
  const std::string skillCommand = missing.value_or(commands.front());
  PromptBuilder::checkSingleLine(skillCommand, "params.slashCommands");
  return {texts.front(), !missing, skillCommand, std::vector<std::string>(texts.begin() + 1, texts.end())};
}

Prompt featureTourPath(const HandoffPrompts& prompts, const Request& request) {
  const PromptResponse response =
      prompts.deps().builder.build(request.app->id, request.feature, request.cwd, std::nullopt, std::nullopt);
  std::vector<std::string> paths = HandoffPrompts::list(request.params, "pngPaths").value_or(std::vector<std::string>{});
  const auto run = HandoffPrompts::text(request.params, "run");
  if (paths.empty()) {
    const std::vector<HandoffPrompts::TourRun> runs =
        prompts.deps().featureTourRuns ? prompts.deps().featureTourRuns(request.cwd) : std::vector<HandoffPrompts::TourRun>{};
    if (run) {
      const auto found = std::find_if(runs.begin(), runs.end(), [&](const auto& each) { return each.timestamp == *run; });
      if (found == runs.end()) throw AgentError::notFound("feature-tour run", *run);
      paths = found->pngPaths;
    } else if (!runs.empty()) {
      paths = runs.front().pngPaths;
    }
  }
  if (paths.empty())
    throw AgentError::preconditionFailed("no feature-tour screenshots for " + request.app->id +
                                             " \u2014 run /kel-flutter-feature-tour first, or pass params.pngPaths",
                                         "no_screenshots");
  std::string text = response.prompt + "\n--- INPUT SCREENSHOTS ---\n";
  for (const std::string& path : paths) {
    PromptBuilder::checkSingleLine(path, "params.pngPaths");
    text += path + "\n";
  }
  return {text, response.skillAvailable, response.skillCommand, {}};
}

Prompt questionnaireFillPath(const HandoffPrompts& prompts, const Request& request) {
  const auto account = prompts.deps().googleEmail ? prompts.deps().googleEmail() : std::nullopt;
  const AssetHandoffPrompts::Built built =
      AssetHandoffPrompts::questionnaireFill(*request.app, request.cwd, request.params, account);
  const bool appStore = built.skillCommand == "/kel-asc-questionnaires-browser";
  const auto skill = prompts.deps().builder.skillFor(request.feature, appStore ? "ios" : "android");
  return {built.text, skill && skill->available, built.skillCommand, {}};
}

Prompt regenAssetsPath(const HandoffPrompts& prompts, const Request& request) {
  const AssetHandoffPrompts::Built built = AssetHandoffPrompts::regenAssets(*request.app, request.params);
  const auto skill = prompts.deps().builder.skillFor(request.feature);
  return {built.text, skill && skill->available, built.skillCommand, {}};
}

// Codex makes the images itself: no shipped skill is needed.
Prompt gptImage2Path(const HandoffPrompts&, const Request& request) {
  const AssetHandoffPrompts::Built built = AssetHandoffPrompts::gptImage2(*request.app, request.params);
  return {built.text, true, built.skillCommand, {}};
}

Prompt competitorAnalysisPath(const HandoffPrompts& prompts, const Request& request) {
  if (!prompts.deps().competitorPrompt)
    throw AgentError::notConfigured("competitor analysis is not available", "competitors");
  const auto [text, available] = prompts.deps().competitorPrompt(request.app->id, request.cwd);
  return {HandoffPrompts::withContextBlock(text, request.params), available, "/kel-competitor-analysis", {}};
}

}  // namespace

const std::map<std::string, HandoffPrompts::Path, std::less<>>& HandoffPrompts::featurePaths() {
  static const std::map<std::string, Path, std::less<>> paths{
      {"metadata_writeback", &metadataWriteBackPath},
      {"questionnaire_fill_chrome", &questionnaireFillPath},
      {"regen_assets", &regenAssetsPath},
      {"gpt_image2", &gptImage2Path},
      {"ios_bootstrap_fixes", &iosBootstrapFixesPath},
      {"feature_tour_to_assets", &featureTourPath},
      {"competitor_analysis", &competitorAnalysisPath},
  };
  return paths;
}

std::optional<std::string> HandoffPrompts::text(const Params& params, std::string_view key) {
  const auto found = params.find(key);
  if (found == params.end() || !found->second.stringPointer()) return std::nullopt;
  return *found->second.stringPointer();
}

std::optional<std::vector<std::string>> HandoffPrompts::list(const Params& params, std::string_view key) {
  const auto found = params.find(key);
  if (found == params.end() || !found->second.arrayValue()) return std::nullopt;
  std::vector<std::string> items;
  for (const JSONValue& item : *found->second.arrayValue())
    if (const std::string* value = item.stringPointer()) items.push_back(*value);
  return items;
}

std::string HandoffPrompts::withContextBlock(const std::string& prompt, const Params& params) {
  const auto block = text(params, "contextBlock");
  if (!block) return prompt;
  PromptBuilder::checkBlock(*block, "params.contextBlock");
  return PromptBuilder::appendingContextBlock(prompt, *block);
}

Prompt HandoffPrompts::build(const std::string& feature, const std::optional<AppSummary>& app, const fs::path& cwd,
                             const Params& params) const {
  const Request request{feature, app, cwd, params};
  try {
    if (BrowserTasks::fromRawValue(feature)) return browserTask(request);
    if (PromptBuilder::portfolioFeatures().count(feature)) return portfolio(request);
    if (!app) throw appRequired(feature);
    if (const auto path = featurePaths().find(feature); path != featurePaths().end()) return path->second(*this, request);
    if (PromptBuilder::featureSpec(feature)) return standard(request);
  } catch (const PromptBuilderError& error) {
    throw inputError(error);
  }
  if (PromptCatalog::feature(feature))
    throw AgentError::notConfigured(feature + " prompts are not available in this build", "skill");
  std::vector<std::string> names;
  for (const auto& entry : PromptCatalog::features()) names.push_back(entry.name);
  throw NearMiss::notFound("feature", feature, names);
}

Prompt HandoffPrompts::standard(const Request& request) const {
  const PromptResponse response = deps_.builder.build(request.app->id, request.feature, request.cwd,
                                                      request.app->androidApplicationId, text(request.params, "locale"));
  return {withContextBlock(response.prompt, request.params), response.skillAvailable, response.skillCommand, {}};
}

Prompt HandoffPrompts::browserTask(const Request& request) const {
  const BrowserTask task = *BrowserTasks::fromRawValue(request.feature);
  if (!BrowserTasks::isAccountLevel(task) && !request.app) throw appRequired(request.feature);
  BrowserTaskPrompt::Context context;
  if (request.app) {
    context.appName = request.app->name;
    context.appId = request.app->id;
    context.androidPackage = request.app->androidApplicationId;
    context.iosBundleId = request.app->iosBundleId;
    context.projectRoot = request.cwd.string();
  }
  context.googleAccount = deps_.googleEmail ? deps_.googleEmail() : std::nullopt;
  for (const auto& [key, value] : request.params)
    if (const std::string* string = value.stringPointer()) context.params[key] = *string;

  // Every fact becomes one line of the prompt.
  for (const auto& entry : BrowserTasks::paramHelp(task)) checkParamLine(request.params, entry.first);
  const std::pair<const char*, const std::optional<std::string>*> facts[] = {
      {"app.name", &context.appName},           {"appId", &context.appId},
      {"app.androidApplicationId", &context.androidPackage}, {"app.iosBundleId", &context.iosBundleId},
      {"projectRoot", &context.projectRoot},    {"googleAccount", &context.googleAccount}};
  for (const auto& [field, value] : facts)
    if (*value) PromptBuilder::checkSingleLine(**value, field);

  const auto skill = deps_.builder.skillFor(request.feature);
  return {BrowserTaskPrompt::build(task, context), skill && skill->available, "/" + std::string(BrowserTasks::skill(task)),
          {}};
}

Prompt HandoffPrompts::portfolio(const Request& request) const {
  JSONValue payload;
  if (const auto given = request.params.find("payload"); given != request.params.end()) {
    payload = given->second;
  } else if (request.feature == "plan_this_week") {
    payload = JSONValue::Object{{"ranked_apps", deps_.rankedApps ? deps_.rankedApps() : JSONValue::array()}};
  } else {
    payload = JSONValue::Object{{"summary", deps_.digestSummary ? deps_.digestSummary() : JSONValue::object()}};
  }
  std::optional<std::string> rankedNote;
  if (request.feature == "plan_this_week") rankedNote = keepTopRankedApps(payload);
  const PromptResponse response = deps_.builder.portfolioPrompt(request.feature, payload);
  std::string text = response.prompt;
  if (rankedNote) {
    const std::string end = "\n--- END RANKED APPS ---\n";
    if (const std::size_t at = text.find(end); at != std::string::npos) text.insert(at + end.size(), *rankedNote);
  }
  return {std::move(text), response.skillAvailable, response.skillCommand, {}};
}

std::optional<std::string> HandoffPrompts::keepTopRankedApps(JSONValue& payload) const {
  const JSONValue* ranked = payload.objectValue() ? payload["ranked_apps"] : nullptr;
  const JSONValue::Array* apps = ranked ? ranked->arrayValue() : nullptr;
  if (!apps || apps->size() <= rankedAppsInPrompt) return std::nullopt;
  const std::size_t total = apps->size();
  const std::optional<std::string> file = deps_.stageRankedApps ? deps_.stageRankedApps(*ranked) : std::nullopt;
  JSONValue::Array top(apps->begin(), apps->begin() + static_cast<std::ptrdiff_t>(rankedAppsInPrompt));
  payload.set("ranked_apps", JSONValue(std::move(top)));
  const std::string shown = "The list above holds the top " + std::to_string(rankedAppsInPrompt) + " of " +
                            std::to_string(total) + " ranked apps";
  if (!file) return shown + "; the others were left out.\n";
  return shown + "; all " + std::to_string(total) + " are in the JSON file " + *file + ".\n";
}

}  // namespace tw
