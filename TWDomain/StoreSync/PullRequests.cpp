// The pull request records: vocabularies, checks, presets, builders and the readers of agent
// arguments.
#include <algorithm>
#include <set>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Metadata/PullDownloads.hpp"
#include "TWDomain/StoreSync/PulledListing.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string joined(const std::vector<std::string>& list, const std::string& separator) {
  std::string out;
  for (const auto& item : list) out += (out.empty() ? "" : separator) + item;
  return out;
}

std::vector<std::string> orEmpty(const std::optional<std::vector<std::string>>& list) {
  return list.value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> noneWhenEmpty(const std::vector<std::string>& list) {
  if (list.empty()) return std::nullopt;
  return list;
}

void checkLocales(const PlayPullLocales& locales) {
  if (locales.kind == PlayPullLocales::Kind::list && locales.codes.empty())
    throw PullSpecError(TW_L("locales list cannot be empty (use \"all\" instead)", "Pull request refusal"));
}

// The text elements of an array member; none when absent or not an array.
std::optional<std::vector<std::string>> textElements(const JSONValue::Object& request, const char* key) {
  auto found = request.find(key);
  if (found == request.end()) return std::nullopt;
  const JSONValue::Array* array = found->second.arrayValue();
  if (!array) return std::nullopt;
  std::vector<std::string> texts;
  for (const JSONValue& element : *array)
    if (const std::string* text = element.stringPointer()) texts.push_back(*text);
  return texts;
}

JSONValue optionalList(const std::optional<std::vector<std::string>>& list) {
  if (!list) return JSONValue();
  JSONValue::Array array(list->begin(), list->end());
  return JSONValue(std::move(array));
}

const std::set<std::string>& editableStates() {
  static const std::set<std::string> states{"PREPARE_FOR_SUBMISSION", "DEVELOPER_REJECTED", "REJECTED",
                                            "METADATA_REJECTED",      "WAITING_FOR_REVIEW", "INVALID_BINARY"};
  return states;
}

}  // namespace

// ---- Vocabularies and presets ------------------------------------------------------------------

const std::vector<std::string>& AscPullVocab::fields() {
  static const std::vector<std::string> list{"name",          "subtitle",    "description", "keywords",
                                             "promotional_text", "release_notes", "support_url", "marketing_url"};
  return list;
}

const std::vector<std::string>& AscPullVocab::sources() {
  static const std::vector<std::string> list{"editable", "live"};
  return list;
}

const std::vector<std::string>& PlayPullVocab::fields() {
  static const std::vector<std::string> list{"title", "short", "full", "video", "changelog"};
  return list;
}

const std::vector<std::string>& PlayPullVocab::imageSlots() {
  static const std::vector<std::string> list{"icon", "featureGraphic", "phoneScreenshots", "sevenInchScreenshots",
                                             "tenInchScreenshots"};
  return list;
}

std::optional<PullPresets::Preset> PullPresets::presetFromString(std::string_view raw) {
  if (raw == "full") return Preset::full;
  if (raw == "fields_only") return Preset::fieldsOnly;
  if (raw == "images_only") return Preset::imagesOnly;
  return std::nullopt;
}

std::string PullPresets::toString(Preset preset) {
  switch (preset) {
    case Preset::full: return "full";
    case Preset::fieldsOnly: return "fields_only";
    case Preset::imagesOnly: return "images_only";
  }
  return "full";
}

std::string PullPresets::defaultAscSource(const IosStoreState* state) {
  if (state) {
    for (const auto& version : state->appStoreVersions)
      if (version.appStoreState && *version.appStoreState == "READY_FOR_SALE") return "live";
  }
  return "editable";
}

std::string PullPresets::preferredAscSource(const IosStoreState* state) {
  if (!state) return "editable";
  for (const auto& version : state->appStoreVersions)
    if (version.appStoreState && editableStates().contains(*version.appStoreState)) return "editable";
  return defaultAscSource(state);
}

// ---- Locales ------------------------------------------------------------------------------------

PlayPullLocales PlayPullLocales::parse(const JSONValue* value, const std::optional<std::string>& defaultLocale) {
  if (!value) return defaultLocale ? list({*defaultLocale}) : all();
  if (const std::string* text = value->stringPointer()) return *text == "all" ? all() : list({*text});
  if (const JSONValue::Array* array = value->arrayValue()) {
    std::vector<std::string> codes;
    for (const JSONValue& element : *array) {
      const std::string* text = element.stringPointer();
      if (!text) codes.clear();
      if (!text) break;
      codes.push_back(*text);
    }
    if (array->empty() || codes.size() != array->size())
      throw AgentError::badInput("\"all\" or a non-empty list of locale codes", "spec.locales");
    return list(std::move(codes));
  }
  throw AgentError::badInput("\"all\" or a list of locale codes", "spec.locales");
}

JSONValue PlayPullLocales::toJSON() const {
  if (kind == Kind::all) return JSONValue("all");
  JSONValue::Array array(codes.begin(), codes.end());
  return JSONValue::object({{"list", JSONValue(std::move(array))}});
}

std::string PlayPullLocales::label() const { return kind == Kind::all ? "all" : joined(codes, ","); }

// ---- App Store Connect requests ----------------------------------------------------------------

void AscPullSpec::validate(const AscPullSpec& spec) {
  if (!contains(AscPullVocab::sources(), spec.source))
    throw PullSpecError(TW_L("unknown source: ", "Pull request refusal") + spec.source);
  const std::vector<std::string> fields = orEmpty(spec.fields);
  for (const auto& field : fields)
    if (!contains(AscPullVocab::fields(), field))
      throw PullSpecError(TW_L("unknown metadata field: ", "Pull request refusal") + field);
  if (fields.empty() && orEmpty(spec.deviceClasses).empty() && !spec.pullIcon)
    throw PullSpecError(
        TW_L("must specify at least one of fields, device_classes, or pull_icon", "Pull request refusal"));
  checkLocales(spec.locales);
}

AscPullSpec AscPullSpec::fullPull(const std::string& source, PlayPullLocales locales,
                                  const std::vector<std::string>& deviceClasses) {
  return {source, std::move(locales), AscPullVocab::fields(), noneWhenEmpty(deviceClasses), true};
}

AscPullSpec AscPullSpec::forField(const std::string& field, const std::string& locale) {
  return {"editable", PlayPullLocales::list({locale}), std::vector<std::string>{field}, std::nullopt, false};
}

AscPullSpec AscPullSpec::singleField(PullPresets::Preset preset, const std::optional<std::string>& field,
                                     const PlayPullLocales& locales, const std::string& source,
                                     const std::vector<std::string>& deviceClasses) {
  if (field) {
    if (!contains(AscPullVocab::fields(), *field))
      throw AgentError::badInput("unknown App Store field " + *field + " (" + joined(AscPullVocab::fields(), ", ") + ")",
                                 "field");
    if (locales.kind != PlayPullLocales::Kind::list || locales.codes.size() != 1)
      throw AgentError::badInput("a single-field pull needs one locale", "locale");
    return {"editable", locales, std::vector<std::string>{*field}, std::nullopt, false};
  }
  switch (preset) {
    case PullPresets::Preset::full:
      return {source, locales, AscPullVocab::fields(), noneWhenEmpty(deviceClasses), true};
    case PullPresets::Preset::fieldsOnly:
      return {source, locales, AscPullVocab::fields(), std::nullopt, false};
    case PullPresets::Preset::imagesOnly:
      return {source, locales, std::nullopt, noneWhenEmpty(deviceClasses), true};
  }
  return {};
}

AscPullSpec AscPullSpec::parse(const JSONValue::Object& request, const std::optional<std::string>& defaultLocale,
                               const std::string& defaultSource, const std::vector<std::string>& defaultDeviceClasses) {
  AscPullSpec spec;
  auto source = request.find("source");
  spec.source = source != request.end() && source->second.stringPointer() ? *source->second.stringPointer()
                                                                          : defaultSource;
  if (!contains(AscPullVocab::sources(), spec.source)) throw AgentError::badInput("editable or live", "spec.source");
  spec.fields = textElements(request, "fields");
  for (const auto& field : orEmpty(spec.fields))
    if (!contains(AscPullVocab::fields(), field))
      throw AgentError::badInput("unknown App Store field " + field, "spec.fields");
  spec.deviceClasses = textElements(request, "deviceClasses");
  auto locales = request.find("locales");
  spec.locales = PlayPullLocales::parse(locales == request.end() ? nullptr : &locales->second, defaultLocale);
  if (!spec.deviceClasses) spec.deviceClasses = noneWhenEmpty(defaultDeviceClasses);
  auto icon = request.find("pullIcon");
  spec.pullIcon = icon != request.end() && icon->second.boolValue().value_or(false);
  return spec;
}

JSONValue AscPullSpec::toJSON() const {
  return JSONValue::object({{"source", source},
                            {"locales", locales.toJSON()},
                            {"fields", optionalList(fields)},
                            {"deviceClasses", optionalList(deviceClasses)},
                            {"pullIcon", pullIcon}});
}

// ---- Google Play requests -----------------------------------------------------------------------

void PlayPullSpec::validate(const PlayPullLocales& locales, const std::optional<std::vector<std::string>>& fields,
                            const std::optional<std::vector<std::string>>& imageSlots) {
  for (const auto& field : orEmpty(fields))
    if (!contains(PlayPullVocab::fields(), field))
      throw PullSpecError(TW_L("unknown metadata field: ", "Pull request refusal") + field);
  for (const auto& slot : orEmpty(imageSlots))
    if (!contains(PlayPullVocab::imageSlots(), slot))
      throw PullSpecError(TW_L("unknown image slot: ", "Pull request refusal") + slot);
  if (orEmpty(fields).empty() && orEmpty(imageSlots).empty())
    throw PullSpecError(TW_L("must specify at least one of fields or image_slots", "Pull request refusal"));
  checkLocales(locales);
}

PlayPullSpec PlayPullSpec::fullPull(PlayPullLocales locales) {
  return {std::move(locales), PlayPullVocab::fields(), PlayPullVocab::imageSlots()};
}

PlayPullSpec PlayPullSpec::singleField(PullPresets::Preset preset, const std::optional<std::string>& field,
                                       const PlayPullLocales& locales) {
  if (field) {
    if (!contains(PlayPullVocab::fields(), *field))
      throw AgentError::badInput("unknown Play field " + *field + " (" + joined(PlayPullVocab::fields(), ", ") + ")",
                                 "field");
    return {locales, std::vector<std::string>{*field}, std::nullopt};
  }
  switch (preset) {
    case PullPresets::Preset::full: return {locales, PlayPullVocab::fields(), PlayPullVocab::imageSlots()};
    case PullPresets::Preset::fieldsOnly: return {locales, PlayPullVocab::fields(), std::nullopt};
    case PullPresets::Preset::imagesOnly: return {locales, std::nullopt, PlayPullVocab::imageSlots()};
  }
  return {};
}

PlayPullSpec PlayPullSpec::parse(const JSONValue::Object& request, const std::optional<std::string>& defaultLocale) {
  PlayPullSpec spec;
  auto locales = request.find("locales");
  spec.locales = PlayPullLocales::parse(locales == request.end() ? nullptr : &locales->second, defaultLocale);
  spec.fields = textElements(request, "fields");
  spec.imageSlots = textElements(request, "imageSlots");
  try {
    validate(spec.locales, spec.fields, spec.imageSlots);
  } catch (const PullSpecError& error) {
    throw AgentError::badInput(error.message, "spec");
  }
  return spec;
}

JSONValue PlayPullSpec::toJSON() const {
  return JSONValue::object(
      {{"locales", locales.toJSON()}, {"fields", optionalList(fields)}, {"imageSlots", optionalList(imageSlots)}});
}

}  // namespace tw
