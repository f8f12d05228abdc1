#include "TWDomain/Handoffs/PromptBuilder.hpp"

#include <charconv>
#include <map>

#include "TWCore/Brand.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/LocaleMap.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string replacingEvery(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

constexpr const char* kAvailableInstructions =
    "1. Click 'Copy cd command' and paste it into a Claude Code terminal.\n"
    "2. Click 'Copy prompt' and paste it at the Claude Code prompt.\n"
    "3. Wait for the model's output.\n"
    "4. Paste the result into the field below, then click 'Paste back & save'.";

constexpr const char* kPortfolioInstructions =
    "1. The prompt has been injected into the portfolio Claude PTY.\n"
    "2. Switch to the portfolio Claude panel to see the output.\n"
    "3. Claude will recommend a week's focus based on the ranked metrics.";

// The skills that have no feature-table row: the browser tasks and two extra hand-off keys.
const std::map<std::string, std::string, std::less<>>& browserTaskSkillFolders() {
  static const std::map<std::string, std::string, std::less<>> folders{
      {"browser_play_api_access", "kel-play-api-access-browser"},
      {"browser_play_create_app", "kel-play-create-app-browser"},
      {"browser_play_release", "kel-play-release-browser"},
      {"browser_asc_api_key", "kel-asc-api-key-browser"},
      {"browser_asc_create_app", "kel-asc-create-app-browser"},
  };
  return folders;
}

const std::map<std::string, std::string, std::less<>>& extraSkills() {
  static const std::map<std::string, std::string, std::less<>> folders{
      {"regen_assets", "kel-app-store-assets"},
      {"questionnaire_fill_chrome", "kel-play-questionnaires-browser"},
  };
  return folders;
}

const Regex& packagePattern() {
  static const Regex pattern("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,254}$");
  return pattern;
}

// Bytes below 0x20, DEL, and the C1 controls U+0080..U+009F (UTF-8 C2 80..C2 9F).
bool hasControlCharacter(std::string_view text, bool allowLineFeedAndTab) {
  for (std::size_t index = 0; index < text.size(); ++index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if (allowLineFeedAndTab && (byte == '\n' || byte == '\t')) continue;
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && index + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[index + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
    // U+2028 and U+2029 end a line in many terminals and editors.
    if (byte == 0xE2 && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80) {
      const auto last = static_cast<unsigned char>(text[index + 2]);
      if (last == 0xA8 || last == 0xA9) return true;
    }
  }
  return false;
}

void appendQuotedJSON(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char character : text) {
    switch (character) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(character) < 0x20) {
          static constexpr char hex[] = "0123456789abcdef";
          out += "\\u00";
          out.push_back(hex[(static_cast<unsigned char>(character) >> 4) & 0xF]);
          out.push_back(hex[static_cast<unsigned char>(character) & 0xF]);
        } else {
          out.push_back(character);
        }
    }
  }
  out.push_back('"');
}

std::string renderedDoubleText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

void appendRenderedJSON(std::string& out, const JSONValue& value, int level) {
  const std::string outer(static_cast<std::size_t>(level) * 2, ' ');
  const std::string inner = outer + "  ";
  switch (value.kind()) {
    case JSONValue::Kind::Null: out += "null"; return;
    case JSONValue::Kind::Bool: out += *value.boolValue() ? "true" : "false"; return;
    case JSONValue::Kind::Int: out += std::to_string(*value.intValue()); return;
    case JSONValue::Kind::Double: out += renderedDoubleText(*value.doubleValue()); return;
    case JSONValue::Kind::String: appendQuotedJSON(out, *value.stringPointer()); return;
    case JSONValue::Kind::Array: {
      const JSONValue::Array& items = *value.arrayValue();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (std::size_t index = 0; index < items.size(); ++index) {
        if (index > 0) out += ",\n";
        out += inner;
        appendRenderedJSON(out, items[index], level + 1);
      }
      out += "\n" + outer + "]";
      return;
    }
    case JSONValue::Kind::Object: {
      const JSONValue::Object& entries = *value.objectValue();
      if (entries.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (const auto& [key, item] : entries) {  // the map keeps keys in ascending order
        if (!first) out += ",\n";
        first = false;
        out += inner;
        appendQuotedJSON(out, key);
        out += ": ";
        appendRenderedJSON(out, item, level + 1);
      }
      out += "\n" + outer + "}";
      return;
    }
  }
}

}  // namespace

// MARK: kinds and errors

std::string_view toString(PasteBackKind kind) {
  switch (kind) {
    case PasteBackKind::json: return "json";
    case PasteBackKind::url: return "url";
    case PasteBackKind::text: break;
  }
  return "text";
}

std::optional<PasteBackKind> pasteBackKindFromString(std::string_view text) {
  if (text == "text") return PasteBackKind::text;
  if (text == "json") return PasteBackKind::json;
  if (text == "url") return PasteBackKind::url;
  return std::nullopt;
}

PromptBuilderError::PromptBuilderError(Case which, const std::string& message, std::string field)
    : std::runtime_error(message), which(which), field(std::move(field)) {}

PromptBuilderError PromptBuilderError::unknownFeature(const std::string& feature) {
  return {Case::unknownFeature, "unknown feature '" + feature + "'"};
}
PromptBuilderError PromptBuilderError::unknownPortfolioFeature(const std::string& feature) {
  return {Case::unknownPortfolioFeature, "unknown portfolio feature: " + feature};
}
PromptBuilderError PromptBuilderError::invalidPlatform(const std::string& platform) {
  return {Case::invalidPlatform, "invalid platform '" + platform + "'", "platform"};
}
PromptBuilderError PromptBuilderError::unknownField(const std::string& platform, const std::string& scope) {
  return {Case::unknownField, "unknown " + platform + " field '" + scope + "'", "scope"};
}
PromptBuilderError PromptBuilderError::invalidLocale(const std::string& locale) {
  return {Case::invalidLocale, "invalid locale '" + locale + "'", "locale"};
}
PromptBuilderError PromptBuilderError::invalidPackage(const std::string& package) {
  return {Case::invalidPackage, "invalid package name '" + package + "'", "package"};
}
PromptBuilderError PromptBuilderError::invalidText(const std::string& field) {
  return {Case::invalidText, field + " must be one line without control characters", field};
}

// MARK: input checks

void PromptBuilder::checkLocale(const std::string& locale) {
  if (!MetadataGenMarkerStore::isValidLocale(locale)) throw PromptBuilderError::invalidLocale(locale);
}

void PromptBuilder::checkPackage(const std::string& package) {
  if (!Regex::isValidUTF8(package) || !packagePattern().matches(package) || package.find("..") != std::string::npos)
    throw PromptBuilderError::invalidPackage(hasControlCharacter(package, false) ? std::string("?") : package);
}

void PromptBuilder::checkSingleLine(std::string_view text, const std::string& field) {
  if (hasControlCharacter(text, false)) throw PromptBuilderError::invalidText(field);
}

void PromptBuilder::checkBlock(std::string_view text, const std::string& field) {
  if (hasControlCharacter(text, true)) throw PromptBuilderError::invalidText(field);
}

// MARK: skills

std::optional<fs::path> PromptBuilder::defaultSkillsRoot() { return BundledSkills::skillsDirectory(); }

bool PromptBuilder::isSkillAvailable(std::string_view skillFolder) const {
  if (!skillsRoot_ || skillFolder.empty()) return false;
  std::error_code error;
  return fs::exists(*skillsRoot_ / std::string(skillFolder) / "SKILL.md", error);
}

std::optional<PromptBuilder::SkillAnswer> PromptBuilder::skillFor(std::string_view feature,
                                                                  const std::optional<std::string>& platform) const {
  std::string folder;
  if (const FeatureSpec* spec = featureSpec(feature)) {
    folder = spec->skillFolder;
  } else if (const PortfolioFeatureSpec* portfolio = portfolioSpec(feature)) {
    folder = portfolio->skillFolder;
  } else if (const auto task = browserTaskSkillFolders().find(feature); task != browserTaskSkillFolders().end()) {
    folder = task->second;
  } else if (feature == "questionnaire_fill_chrome" && platform == "ios") {
    folder = "kel-asc-questionnaires-browser";
  } else if (const auto extra = extraSkills().find(feature); extra != extraSkills().end()) {
    folder = extra->second;
  } else {
    return std::nullopt;
  }
  if (isSkillAvailable(folder)) return SkillAnswer{true, "/" + folder};
  return SkillAnswer{false, std::string(unavailableCommand)};
}

std::string PromptBuilder::missingSkillPrompt(std::string_view skillCommand, std::string_view skillFolder) {
  return "The skill '" + std::string(skillCommand) + "' is missing from " + std::string(Brand::displayName) +
         "'s bundled skills (" + std::string(BundledSkills::pluginFolderName) + "/skills/" + std::string(skillFolder) +
         "/SKILL.md). Reinstall " + std::string(Brand::displayName) + " and try again.";
}

std::string PromptBuilder::missingSkillInstructions(std::string_view skillFolder) {
  return "The bundled skill " + std::string(skillFolder) + " is missing \u2014 reinstall " +
         std::string(Brand::displayName) + ".";
}

// MARK: building

PromptResponse PromptBuilder::build(const std::string& appId, const std::string& feature, const fs::path& projectFolder,
                                    const std::optional<std::string>& package,
                                    const std::optional<std::string>& locale) const {
  const FeatureSpec* spec = featureSpec(feature);
  if (!spec) throw PromptBuilderError::unknownFeature(feature);
  checkSingleLine(appId, "appId");
  if (package && !package->empty()) checkPackage(*package);
  if (locale && !locale->empty()) checkLocale(*locale);

  const bool available = isSkillAvailable(spec->skillFolder);
  std::optional<std::string> bodyLocale = locale;
  if (locale && !locale->empty() && ascLocaleFeatures().count(feature)) bodyLocale = LocaleMap::ascLocale(*locale);
  const std::string resolved = bodyLocale && !bodyLocale->empty() ? *bodyLocale : std::string(defaultLocale);

  PromptResponse response;
  response.feature = feature;
  response.cwd = projectFolder.string();
  for (const std::string& target : spec->targetFiles)
    response.targetFiles.push_back(replacingEvery(target, "{locale}", resolved));
  response.pasteBackEndpoint =
      replacingEvery(replacingEvery(spec->pasteBackEndpoint, "{id}", appId), "{locale}", resolved);
  const std::string body = spec->promptBody(appId, package.value_or(""), bodyLocale);
  if (available) {
    response.skillCommand = spec->skillCommand;
    response.prompt = body;
    response.instructions = kAvailableInstructions;
  } else {
    response.skillCommand = std::string(unavailableCommand);
    response.prompt = missingSkillPrompt(spec->skillCommand, spec->skillFolder);
    response.instructions = missingSkillInstructions(spec->skillFolder);
  }
  response.skillAvailable = available;
  response.pasteBackKind = spec->pasteBackKind;
  if (spec->pasteBackKind == PasteBackKind::json) response.schemaSubkey = spec->schemaSubkey;
  return response;
}

PromptResponse PromptBuilder::portfolioPrompt(const std::string& feature, const JSONValue& payload) const {
  const PortfolioFeatureSpec* spec = portfolioSpec(feature);
  if (!spec) throw PromptBuilderError::unknownPortfolioFeature(feature);
  PromptResponse response;
  response.feature = feature;
  response.skillAvailable = isSkillAvailable(spec->skillFolder);
  if (response.skillAvailable) {
    response.skillCommand = spec->skillCommand;
    response.prompt = spec->promptBody(payload);
    response.instructions = kPortfolioInstructions;
  } else {
    response.skillCommand = std::string(unavailableCommand);
    response.prompt = missingSkillPrompt(spec->skillCommand, spec->skillFolder);
    response.instructions = missingSkillInstructions(spec->skillFolder);
  }
  response.pasteBackEndpoint = "(portfolio PTY \u2014 no paste-back target)";
  response.pasteBackKind = PasteBackKind::text;
  return response;
}

std::string PromptBuilder::appendingContextBlock(const std::string& prompt, std::string_view block) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(block);
  if (trimmed.empty()) return prompt;
  static const std::string header =
      "\n\n--- USER-PROVIDED CONTEXT (from " + std::string(Brand::displayName) + " pre-prompt modal) ---\n";
  return prompt + header + trimmed +
         "\n---\nThe values above are authoritative answers for any question the skill would otherwise ask. Missing "
         "or `(skip)`-marked values mean fall back to the skill's normal interactive flow.\n";
}

std::string PromptBuilder::renderJSON(const JSONValue& value, int indentLevel) {
  std::string out;
  appendRenderedJSON(out, value, indentLevel < 0 ? 0 : indentLevel);
  return out;
}

}  // namespace tw
