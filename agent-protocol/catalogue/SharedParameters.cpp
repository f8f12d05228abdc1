#include "agent-protocol/catalogue/SharedParameters.hpp"

#include <set>
#include <utility>

namespace tw {

namespace {

SchemaProperty make(std::string name, SchemaType type, std::string description, bool required) {
  SchemaProperty property;
  property.name = std::move(name);
  property.type = type;
  property.description = std::move(description);
  property.required = required;
  return property;
}

const char* const kLocaleText =
    "Locale code in that store's own form — Play: ko-KR, ja-JP; App Store: ko, ja (en-US is the same on both)";

}  // namespace

// --- makers -------------------------------------------------------------------------------------

SchemaProperty CommandCatalog::boolParam(std::string name, std::string description, bool required,
                                         std::optional<JSONValue> defaultValue) {
  SchemaProperty property = make(std::move(name), SchemaType::boolean(), std::move(description), required);
  property.defaultValue = std::move(defaultValue);
  return property;
}

SchemaProperty CommandCatalog::choicesParam(std::string name, std::string description, bool required,
                                            std::vector<std::string> allowedValues) {
  SchemaProperty property =
      make(std::move(name), SchemaType::arrayOf(SchemaType::ArrayItem::string), std::move(description), required);
  property.enumValues = std::move(allowedValues);
  return property;
}

SchemaProperty CommandCatalog::exampleParam(std::string name, std::string description, bool required,
                                            std::optional<JSONValue> example, SchemaType type) {
  SchemaProperty property = make(std::move(name), type, std::move(description), required);
  property.example = std::move(example);
  return property;
}

SchemaProperty CommandCatalog::includeParam(std::vector<std::string> allowedValues, std::string description) {
  std::string text = std::move(description) + " One of: ";
  for (std::size_t i = 0; i < allowedValues.size(); ++i) {
    if (i > 0) text += ", ";
    text += allowedValues[i];
  }
  text += ".";
  return choicesParam("include", std::move(text), false, std::move(allowedValues));
}

// --- shared definitions ---------------------------------------------------------------------------

const SchemaProperty& CommandCatalog::appIdParam() {
  static const SchemaProperty value = make(
      "appId", SchemaType::string(),
      "App id — the portfolio slug (see portfolio_list). A unique Android package id, iOS bundle id or pubspec "
      "name also resolves; a miss returns not_found with candidates.",
      true);
  return value;
}

const SchemaProperty& CommandCatalog::portfolioAppIdParam() {
  static const SchemaProperty value =
      make("appId", SchemaType::string(), "App id; omit with portfolio: true for portfolio-wide features.", false);
  return value;
}

const SchemaProperty& CommandCatalog::platformParam() {
  static const SchemaProperty value = param::oneOf("platform", "Store platform.", true, {"android", "ios"});
  return value;
}

const SchemaProperty& CommandCatalog::platformOrBothParam() {
  static const SchemaProperty value =
      param::oneOf("platform", "Store platform; omit for both.", false, {"android", "ios"});
  return value;
}

const SchemaProperty& CommandCatalog::localeOrAllParam() {
  static const SchemaProperty value =
      make("locale", SchemaType::string(), std::string(kLocaleText) + "; omit for all/default.", false);
  return value;
}

const SchemaProperty& CommandCatalog::localeParam() {
  static const SchemaProperty value = make("locale", SchemaType::string(), std::string(kLocaleText) + ".", true);
  return value;
}

const SchemaProperty& CommandCatalog::confirmParam() {
  static const SchemaProperty value = boolParam(
      "confirm",
      "Must be true to perform this destructive action. Without it the call returns confirm_required carrying the "
      "same preview the GUI's confirm dialog shows.",
      false, JSONValue(false));
  return value;
}

const SchemaProperty& CommandCatalog::variantConfirmParam() {
  static const SchemaProperty value = boolParam(
      "confirm",
      "Required (true) only for the destructive variant of this call; otherwise confirm_required is returned with "
      "a preview.",
      false, JSONValue(false));
  return value;
}

const SchemaProperty& CommandCatalog::dryRunParam() {
  static const SchemaProperty value =
      boolParam("dryRun", "Preview only (default true). Pass false with confirm: true to perform the live action.",
                false, JSONValue(true));
  return value;
}

const SchemaProperty& CommandCatalog::portfolioParam() {
  static const SchemaProperty value = boolParam(
      "portfolio", "Target the portfolio-wide session/feature instead of one app.", false, JSONValue(false));
  return value;
}

const SchemaProperty& CommandCatalog::agentKindParam() {
  static const SchemaProperty value = param::oneOf("kind", "Embedded agent kind.", true, {"claude", "codex"});
  return value;
}

const SchemaProperty& CommandCatalog::timeoutSecParam() {
  static const SchemaProperty value =
      param::integer("timeoutSec", "Seconds to wait before returning what is available (0 = snapshot).", false,
                     0.0, 25.0, JSONValue(20));
  return value;
}

const std::vector<SchemaProperty>& CommandCatalog::deployParams() {
  static const std::vector<SchemaProperty> value = [] {
    std::vector<SchemaProperty> list;
    list.push_back(appIdParam());
    list.push_back(platformParam());
    list.push_back(param::text(
        "lane",
        "Fastlane lane id (Android: metadata_only|internal|beta|production; iOS: "
        "ios_metadata_only|ios_testflight|ios_app_store|ios_promote_to_production).",
        true));
    list.push_back(boolParam(
        "bumpVersion", "Bump the pubspec version before building (default true; ignored when customVersion is set).",
        false, JSONValue(true)));
    list.push_back(param::text("customVersion", "Explicit version X.Y.Z or X.Y.Z+N (must clear the store's floor)."));
    list.push_back(param::oneOf(
        "iosVersionChoice",
        "iOS build identity: follow pubspec, match the App Store Connect version, or a custom X.Y.Z+N.", false,
        {"pubspec", "match_asc", "custom"}));
    list.push_back(
        param::number("rolloutPct", "Staged rollout percentage for the production lane (0–100).", false, 0.0, 100.0));
    list.push_back(param::integer("waitForProcessingSeconds",
                                  "Optional Apple processing wait after upload (0 disables; maximum 3600).", false, 0.0));
    list.push_back(boolParam("skipPreflight", "Deploy even when the last preflight is failing/missing.", false,
                             JSONValue(false)));
    list.push_back(choicesParam(
        "uploadCategories",
        "Upload categories to send; mutually exclusive with selection. Defaults: lane binary plus "
        "metadata/changelog where supported, no screenshots; production requires an explicit choice. iOS binary "
        "lanes require ipa in an explicit list.",
        false, {"metadata", "screenshots", "changelog", "aab", "ipa"}));
    list.push_back(exampleParam(
        "selection",
        "Fine-grained UploadSelection (per-locale fields/files), mutually exclusive with uploadCategories. Omitted "
        "branches include all; empty locale maps select none. Example selects only the Android binary.",
        false,
        JSONValue::object(
            {{"aab", JSONValue(true)}, {"text", JSONValue::object()}, {"images", JSONValue::object()}}),
        SchemaType::object()));
    return list;
  }();
  return value;
}

// --- descriptor maker -----------------------------------------------------------------------------

ToolDescriptor CommandCatalog::makeDescriptor(std::string name, std::string title, std::string description,
                                              std::vector<SchemaProperty> properties, std::string_view traitLetters,
                                              ToolProfile profile, Extras extras) {
  std::set<std::string_view> letters;
  std::size_t start = 0;
  while (start <= traitLetters.size()) {
    std::size_t end = traitLetters.find(' ', start);
    if (end == std::string_view::npos) end = traitLetters.size();
    if (end > start) letters.insert(traitLetters.substr(start, end - start));
    start = end + 1;
  }

  ToolDescriptor descriptor;
  ToolTraits& traits = descriptor.traits;
  traits.readOnly = letters.contains("R");
  traits.destructive = letters.contains("D");
  traits.idempotent = letters.contains("I");
  traits.openWorld = letters.contains("O");
  traits.returnsJob = letters.contains("J");
  traits.handoff = letters.contains("H");
  traits.longPoll = letters.contains("L");
  if (extras.job) {
    traits.jobKind = std::move(extras.job->kind);
    traits.phases = std::move(extras.job->phases);
  }
  traits.mutation = std::move(extras.mutation);
  traits.secretParams = std::move(extras.secretParams);
  traits.allowedBeforeReady = extras.allowedBeforeReady;

  // tw GROUP [VERB]: the group is the name up to the first "_", the verb the rest in kebab case.
  const std::size_t underscore = name.find('_');
  if (underscore == std::string::npos) {
    descriptor.cli.group = name;
  } else {
    descriptor.cli.group = name.substr(0, underscore);
    std::string verb = name.substr(underscore + 1);
    for (char& c : verb) {
      if (c == '_') c = '-';
    }
    if (!verb.empty()) descriptor.cli.verb = std::move(verb);
  }

  if (extras.positionals) {
    descriptor.cli.positionals = std::move(*extras.positionals);
  } else {
    for (const auto& property : properties) {
      if (property.name == "appId" && property.required) {
        descriptor.cli.positionals = {"appId"};
        break;
      }
    }
  }

  descriptor.name = std::move(name);
  descriptor.title = std::move(title);
  descriptor.description = std::move(description);
  descriptor.inputSchema.properties = std::move(properties);
  descriptor.profile = profile;
  return descriptor;
}

// --- short makers ---------------------------------------------------------------------------------

namespace param {

SchemaProperty text(std::string name, std::string description, bool required) {
  return make(std::move(name), SchemaType::string(), std::move(description), required);
}

SchemaProperty oneOf(std::string name, std::string description, bool required, std::vector<std::string> values,
                     std::optional<JSONValue> defaultValue) {
  SchemaProperty property = make(std::move(name), SchemaType::string(), std::move(description), required);
  property.enumValues = std::move(values);
  property.defaultValue = std::move(defaultValue);
  return property;
}

SchemaProperty integer(std::string name, std::string description, bool required, std::optional<double> minimum,
                       std::optional<double> maximum, std::optional<JSONValue> defaultValue) {
  SchemaProperty property = make(std::move(name), SchemaType::integer(), std::move(description), required);
  property.minimum = minimum;
  property.maximum = maximum;
  property.defaultValue = std::move(defaultValue);
  return property;
}

SchemaProperty number(std::string name, std::string description, bool required, std::optional<double> minimum,
                      std::optional<double> maximum, std::optional<JSONValue> defaultValue) {
  SchemaProperty property = make(std::move(name), SchemaType::number(), std::move(description), required);
  property.minimum = minimum;
  property.maximum = maximum;
  property.defaultValue = std::move(defaultValue);
  return property;
}

SchemaProperty object(std::string name, std::string description, bool required) {
  return make(std::move(name), SchemaType::object(), std::move(description), required);
}

SchemaProperty textList(std::string name, std::string description, bool required) {
  return make(std::move(name), SchemaType::arrayOf(SchemaType::ArrayItem::string), std::move(description), required);
}

SchemaProperty integerList(std::string name, std::string description, bool required) {
  return make(std::move(name), SchemaType::arrayOf(SchemaType::ArrayItem::integer), std::move(description),
              required);
}

SchemaProperty flag(std::string name, std::string description, bool defaultValue) {
  return CommandCatalog::boolParam(std::move(name), std::move(description), false, JSONValue(defaultValue));
}

SchemaProperty describedAs(SchemaProperty property, std::string description) {
  property.description = std::move(description);
  return property;
}

SchemaProperty requiredAs(SchemaProperty property, bool required) {
  property.required = required;
  return property;
}

}  // namespace param

}  // namespace tw
