#include "TWDomain/Handoffs/AssetHandoffPrompts.hpp"

#include <algorithm>
#include <set>

#include "TWCore/Regex.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"
#include "TWDomain/Handoffs/GptImage2Prompt.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/Handoffs/QuestionnaireFillPrompt.hpp"
#include "TWDomain/Handoffs/RegenPromptBuilder.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace fs = std::filesystem;
using Params = AssetHandoffPrompts::Params;

namespace {

// C0 and C1 controls, DEL, and the Unicode line and paragraph separators; a block allows tab,
// line feed and carriage return.
bool holdsControlCharacter(std::string_view text, bool block) {
  if (!Regex::isValidUTF8(text)) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      if (block && (byte == '\t' || byte == '\n' || byte == '\r')) continue;
      return true;
    }
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
      return true;
  }
  return false;
}

std::optional<std::string> paramText(const Params& params, const char* key) {
  const auto found = params.find(key);
  if (found == params.end()) return std::nullopt;
  return found->second.stringValue();
}

std::optional<std::vector<std::string>> paramTexts(const JSONValue& value) {
  const JSONValue::Array* items = value.arrayValue();
  if (!items) return std::nullopt;
  std::vector<std::string> texts;
  for (const JSONValue& item : *items)
    if (auto text = item.stringValue()) texts.push_back(std::move(*text));
  return texts;
}

std::optional<std::vector<std::string>> paramList(const Params& params, const char* key) {
  const auto found = params.find(key);
  if (found == params.end()) return std::nullopt;
  return paramTexts(found->second);
}

void checkHandoffLocale(const std::string& locale, const std::string& field) {
  if (!MetadataGenMarkerStore::isValidLocale(locale))
    throw AgentError::badInput("not a locale code (like en-US): " + (holdsControlCharacter(locale, false) ? "?" : locale),
                               field);
}

// A folder under store-assets/ or a file name in it: relative, no way up.
void checkAssetPathPart(const std::string& text, const std::string& field, bool allowFolders) {
  AssetHandoffPrompts::checkSingleLine(text, field);
  const bool escapes = text.empty() || text.front() == '/' || (!allowFolders && text.find('/') != std::string::npos);
  bool climbs = false;
  for (const auto& part : fs::path(text)) climbs = climbs || part == ".." || part == ".";
  if (escapes || climbs) throw AgentError::badInput("a path inside store-assets/ without . or .. parts", field);
}

bool isCompatibilitySlot(const std::string& slot) {
  return AssetSlots::spec(Platform::ios, slot).has_value() && !RegenPromptBuilder::supportsSlot(slot);
}

RegenPromptBuilder::Target regenTarget(const JSONValue::Object& object) {
  const auto field = [&](const char* key) -> const JSONValue* {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
  };
  const std::optional<std::vector<std::string>> slots =
      field("slots") ? paramTexts(*field("slots")) : std::optional<std::vector<std::string>>();
  const std::optional<std::string> slot = field("slot") ? field("slot")->stringValue() : std::nullopt;

  RegenPromptBuilder::Target target;
  if (slots && slots->size() > 1) target.slot = RegenPromptBuilder::Target::Slot::multiple(*slots);
  else if (slot) target.slot = RegenPromptBuilder::Target::Slot::single(*slot);
  else if (slots && slots->size() == 1) target.slot = RegenPromptBuilder::Target::Slot::single(slots->front());
  else throw AgentError::badInput("target needs a slot", "params.target.slot");

  for (const std::string& name : target.slot.names) AssetHandoffPrompts::checkSingleLine(name, "params.target.slot");
  for (const std::string& name : slots ? *slots : std::vector<std::string>{*slot}) {
    AssetHandoffPrompts::checkSingleLine(name, "params.target.slot");
    if (isCompatibilitySlot(name))
      throw AgentError::badInput(
          name + " is a compatibility slot the asset skill cannot generate — upload or pull its screenshots instead",
          "params.target.slot");
  }
  if (const JSONValue* index = field("index"); index && index->intValue()) {
    if (*index->intValue() < 1) throw AgentError::badInput("a screenshot index counts from 1", "params.target.index");
    target.index = index->intValue();
  }
  if (const JSONValue* locale = field("locale"); locale && locale->stringValue()) {
    checkHandoffLocale(*locale->stringValue(), "params.target.locale");
    target.locale = locale->stringValue();
  }
  if (const JSONValue* filename = field("filename"); filename && filename->stringValue()) {
    checkAssetPathPart(*filename->stringValue(), "params.target.filename", false);
    target.filename = filename->stringValue();
  }
  if (const JSONValue* sourceDir = field("sourceDir"); sourceDir && sourceDir->stringValue()) {
    checkAssetPathPart(*sourceDir->stringValue(), "params.target.sourceDir", true);
    target.sourceDir = sourceDir->stringValue();
  }
  return target;
}

}  // namespace

void AssetHandoffPrompts::checkSingleLine(std::string_view text, std::string_view field) {
  if (holdsControlCharacter(text, false))
    throw AgentError::badInput(std::string(field) + " must be one line without control characters", field);
}

void AssetHandoffPrompts::checkBlock(std::string_view text, std::string_view field) {
  if (holdsControlCharacter(text, true))
    throw AgentError::badInput(std::string(field) + " must be text without control characters", field);
}

AssetHandoffPrompts::Built AssetHandoffPrompts::questionnaireFill(const AppSummary& app, const fs::path& cwd,
                                                                  const Params& params,
                                                                  const std::optional<std::string>& googleAccount) {
  std::string platform;
  if (auto given = paramText(params, "platform")) {
    checkSingleLine(*given, "params.platform");
    platform = *given;
  } else {
    const bool android = std::find(app.platforms.begin(), app.platforms.end(), Platform::android) != app.platforms.end();
    platform = android ? "android" : "ios";
  }
  if (googleAccount) checkSingleLine(*googleAccount, "googleAccount");
  const bool ios = platform == "ios";
  const fs::path answers = cwd / (ios ? "ios-answers.json" : "answers.json");
  return {QuestionnaireFillPrompt::build(cwd.string(), platform, answers.string(), app.name, googleAccount),
          ios ? "/kel-asc-questionnaires-browser" : "/kel-play-questionnaires-browser"};
}

AssetHandoffPrompts::Built AssetHandoffPrompts::regenAssets(const AppSummary& app, const Params& params) {
  std::optional<RegenPromptBuilder::TargetStore> store;
  if (auto raw = paramText(params, "targetStore")) store = RegenPromptBuilder::targetStoreFromRaw(*raw);
  if (!store)
    store = paramText(params, "platform") == std::optional<std::string>("ios") ? RegenPromptBuilder::TargetStore::appStore
                                                                             : RegenPromptBuilder::TargetStore::playStore;

  const std::string command = "/kel-app-store-assets";
  if (const auto found = params.find("target"); found != params.end() && found->second.objectValue())
    return {RegenPromptBuilder::targetPrompt(app, regenTarget(*found->second.objectValue()), *store), command};

  std::optional<std::vector<std::string>> slots = paramList(params, "slots");
  if (slots) {
    for (const std::string& slot : *slots) checkSingleLine(slot, "params.slots");
    const std::set<std::string> chosen(slots->begin(), slots->end());
    const std::set<std::string> every(RegenPromptBuilder::playSlots().begin(), RegenPromptBuilder::playSlots().end());
    if (chosen == every) slots.reset();
  }
  return {RegenPromptBuilder::assetSetPrompt(app, *store, slots), command};
}

AssetHandoffPrompts::Built AssetHandoffPrompts::gptImage2(const AppSummary& app, const Params& params) {
  const std::optional<std::string> platform = paramText(params, "platform");
  const Platform tablePlatform = platform == std::optional<std::string>("ios") ? Platform::ios : Platform::android;
  const std::vector<PromptAssetOption> table = GptImage2Prompt::options(AssetSlots::specs(tablePlatform));

  std::vector<PromptAssetOption> options;
  const std::optional<std::vector<std::string>> ids = paramList(params, "optionIds");
  for (const PromptAssetOption& option : table) {
    if (ids) {
      if (std::find(ids->begin(), ids->end(), option.id) == ids->end()) continue;
    } else if (platform && option.platform != tablePlatform) {
      continue;
    }
    options.push_back(option);
  }
  if (options.empty()) {
    std::string known;
    for (const PromptAssetOption& option : table) known += (known.empty() ? "" : ", ") + option.id;
    throw AgentError::badInput("no GPT Image 2 option matches (known: " + known + ")", "params.optionIds");
  }

  CodexAssetPromptOptions extras;
  if (const auto found = params.find("referenceImages"); found != params.end() && found->second.arrayValue()) {
    for (const JSONValue& entry : *found->second.arrayValue()) {
      if (!entry.objectValue() || !entry["paths"]) continue;
      const auto paths = paramTexts(*entry["paths"]);
      if (!paths || paths->empty()) continue;
      CodexReferenceGroup group{entry["label"] && entry["label"]->stringValue() ? *entry["label"]->stringValue() : "reference",
                                entry["slot"] && entry["slot"]->stringValue() ? *entry["slot"]->stringValue() : "",
                                *paths};
      checkSingleLine(group.label, "params.referenceImages.label");
      checkSingleLine(group.slot, "params.referenceImages.slot");
      for (const std::string& path : group.paths) checkSingleLine(path, "params.referenceImages.paths");
      extras.references.push_back(std::move(group));
    }
  }
  const std::string locale = paramText(params, "locale").value_or("en-US");
  checkHandoffLocale(locale, "params.locale");
  const std::string context = paramText(params, "contextBlock").value_or(paramText(params, "context").value_or(""));
  checkBlock(context, "params.contextBlock");
  const std::string brief = paramText(params, "text").value_or("");
  checkBlock(brief, "params.text");
  extras.extraPrompt = paramText(params, "extraPrompt");
  if (extras.extraPrompt) checkBlock(*extras.extraPrompt, "params.extraPrompt");
  return {GptImage2Prompt::codexPrompt(app, options, locale, context, brief, extras), "codex --yolo"};
}

}  // namespace tw
