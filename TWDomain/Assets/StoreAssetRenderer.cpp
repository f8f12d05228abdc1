// The store-asset config (loading, validation, locales) and the render plan.
#include "TWDomain/Assets/StoreAssetRenderer.hpp"

#include <cctype>
#include <algorithm>
#include <set>

#include "TWCore/PathContainment.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/PageRasterizer.hpp"
#include "TWDomain/Assets/StoreAssetRenderError.hpp"
#include "TWDomain/Assets/StoreAssetTemplates.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/ProjectJSONFile.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

bool isHexColor(const JSONValue* value) {
  const std::string* text = value ? value->stringPointer() : nullptr;
  if (!text || text->size() != 7 || (*text)[0] != '#') return false;
  return std::all_of(text->begin() + 1, text->end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool isNonEmptyString(const JSONValue* value) {
  const std::string* text = value ? value->stringPointer() : nullptr;
  return text && !text->empty();
}

bool namesScreenshotSlot(const std::vector<std::string>& slots) {
  return std::any_of(slots.begin(), slots.end(), [](const std::string& slot) {
    return slot == "phoneScreenshots" || slot == "sevenInchScreenshots" || slot == "tenInchScreenshots";
  });
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string joinedList(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& StoreAssetSlot::screenshotSlots() {
  static const std::vector<std::pair<std::string, std::string>> table{
      {"phone", "phoneScreenshots"}, {"tablet7", "sevenInchScreenshots"}, {"tablet10", "tenInchScreenshots"}};
  return table;
}

const std::vector<std::string>& StoreAssetSlot::all() {
  static const std::vector<std::string> names{"phoneScreenshots", "sevenInchScreenshots", "tenInchScreenshots",
                                              "icon", "featureGraphic"};
  return names;
}

const std::map<std::string, std::string>& StoreAssetSlot::appStoreScreenshotFolders() {
  static const std::map<std::string, std::string> folders{{"phone/appStore_6_9", "ios/screenshots/iphone-6.9"},
                                                          {"tablet10/appStore_13", "ios/screenshots/ipad-13"}};
  return folders;
}

StoreAssetRenderer::StoreAssetRenderer(fs::path projectRoot, JSONValue config, std::optional<StoreAssetOnly> only,
                                       std::optional<StoreAssetOnly> onlyOverride,
                                       std::unique_ptr<StoreAssetTemplates> templates)
    : projectRoot_(std::move(projectRoot)),
      config_(std::move(config)),
      only_(std::move(only)),
      onlyOverride_(std::move(onlyOverride)),
      templates_(std::move(templates)) {}

StoreAssetRenderer::~StoreAssetRenderer() = default;

std::unique_ptr<StoreAssetRenderer> StoreAssetRenderer::make(const fs::path& scriptURL, const JSONValue& config,
                                                             const fs::path& projectRoot,
                                                             const std::optional<StoreAssetOnly>& onlyOverride) {
  if (!config.objectValue()) throw StoreAssetRenderError::invalidConfig({"config must be a JSON object"});
  std::optional<StoreAssetOnly> only = onlyOverride ? onlyOverride : StoreAssetOnly::fromJSON(config["only"]);
  // The script may read its own skill's files (the "skills" folder above the script's skill folder).
  auto templates = std::make_unique<StoreAssetTemplates>(
      scriptURL, std::vector<fs::path>{scriptURL.parent_path().parent_path()});
  templates->setConfig(config, projectRoot);
  return std::unique_ptr<StoreAssetRenderer>(
      new StoreAssetRenderer(projectRoot, config, std::move(only), onlyOverride, std::move(templates)));
}

fs::path StoreAssetRenderer::savedConfigURL(const fs::path& projectRoot) {
  return storeAssetsDirectory(projectRoot) / ".skill-config.json";
}

// A store-assets link may lead elsewhere in the project, never out of it.
fs::path StoreAssetRenderer::storeAssetsDirectory(const fs::path& projectRoot) {
  try {
    return PathContainment::resolve(projectRoot, projectRoot / "store-assets", "store-assets");
  } catch (const std::exception&) {
    throw StoreAssetRenderError::invalidConfig({"store-assets/ leads outside the project"});
  }
}

std::optional<fs::path> StoreAssetRenderer::templatesScriptURL(const std::optional<fs::path>& skills) {
  if (!skills) return std::nullopt;
  return *skills / "kel-app-store-assets/store-asset-templates.js";
}

JSONValue StoreAssetRenderer::loadSavedConfig(const fs::path& projectRoot) {
  const std::optional<std::string> bytes = ProjectJSONFile::read(savedConfigURL(projectRoot), false);
  if (!bytes) throw StoreAssetRenderError::noSavedConfig();
  JSONValue config;
  try {
    config = JSONValue::parse(*bytes);
  } catch (const JSONParseError&) {
    throw StoreAssetRenderError::invalidConfig({".skill-config.json is not a JSON object"});
  }
  const JSONValue::Object* object = config.objectValue();
  if (!object) throw StoreAssetRenderError::invalidConfig({".skill-config.json is not a JSON object"});
  const JSONValue* colors = config["colors"];
  if (colors && colors->objectValue() && config["appName"]) return config;
  std::vector<std::string> keys;
  for (const auto& [key, value] : *object) keys.push_back(key);
  throw StoreAssetRenderError::foreignConfig(std::move(keys));
}

std::string StoreAssetRenderer::primaryLocale() const {
  const JSONValue* primary = config_["primaryLocale"];
  return isNonEmptyString(primary) ? *primary->stringPointer() : "en-US";
}

std::vector<std::string> StoreAssetRenderer::locales() const {
  std::vector<std::string> result;
  if (const JSONValue* list = config_["locales"]; list && list->arrayValue()) {
    for (const JSONValue& entry : *list->arrayValue())
      if (const std::string* code = entry.stringPointer(); code && !contains(result, *code)) result.push_back(*code);
  }
  if (result.empty()) result.push_back(primaryLocale());
  return result;
}

std::optional<std::string> StoreAssetRenderer::matchLocale(const std::string& code) const {
  const auto all = locales();
  if (contains(all, code)) return code;
  const std::string codeForm = LocaleMap::ascLocale(code);
  for (const std::string& locale : all) {
    const std::string form = LocaleMap::ascLocale(locale);
    if (form == code || form == codeForm) return locale;
  }
  return std::nullopt;
}

std::vector<std::string> StoreAssetRenderer::validate() const {
  std::vector<std::string> problems;
  if (!isNonEmptyString(config_["appName"])) problems.push_back("appName is required");
  if (!onlyOverride_) {
    for (std::string& problem : StoreAssetOnly::parse(config_["only"])) problems.push_back(std::move(problem));
  }
  const auto checkColors = [&](const JSONValue* colors, const std::string& prefix) {
    for (const char* key : {"primary", "secondary", "accent"}) {
      if (!colors || !colors->objectValue() || !isHexColor((*colors)[key]))
        problems.push_back(prefix + "colors." + key + " must be a #rrggbb hex color");
    }
  };
  checkColors(config_["colors"], "");
  // A locale's overrides replace whole members of the config before its pages are drawn, so
  // colours that replace the checked ones are checked the same way.
  if (const JSONValue* translations = config_["translations"]; translations && translations->objectValue()) {
    for (const auto& [locale, overrides] : *translations->objectValue())
      if (overrides.objectValue() && overrides["colors"]) checkColors(overrides["colors"], "translations." + locale + ".");
  }
  if (const std::string* store = config_["targetStore"] ? config_["targetStore"]->stringPointer() : nullptr;
      store && *store != "both" && *store != "playStore" && *store != "appStore")
    problems.push_back("targetStore must be both, playStore or appStore");
  const JSONValue* localeList = config_["locales"];
  std::vector<std::string> candidates;
  if (localeList && !localeList->isNull()) {
    const auto* array = localeList->arrayValue();
    bool allStrings = array != nullptr;
    if (array)
      for (const JSONValue& entry : *array) {
        if (const std::string* code = entry.stringPointer()) {
          candidates.push_back(*code);
        } else {
          allStrings = false;
        }
      }
    if (!allStrings) problems.push_back("locales must be a list of locale codes");
  }
  if (isNonEmptyString(config_["primaryLocale"])) candidates.push_back(*config_["primaryLocale"]->stringPointer());
  if (only_ && only_->locale && !only_->locale->empty()) candidates.push_back(*only_->locale);
  for (const std::string& candidate : candidates)
    if (!AssetStore::isLocaleCode(candidate)) problems.push_back(candidate + " is not a locale code (like en-US or ko)");

  const bool screensNeeded = !(only_ && only_->slots && !namesScreenshotSlot(*only_->slots));
  if (screensNeeded) {
    const JSONValue* screens = config_["screens"];
    const auto* array = screens ? screens->arrayValue() : nullptr;
    if (!array || array->empty()) {
      problems.push_back("screens must list at least one screen");
    } else {
      if (static_cast<std::int64_t>(array->size()) > maxScreens)
        problems.push_back("screens may list at most " + std::to_string(maxScreens) + " screens");
      for (std::size_t i = 0; i < array->size(); ++i) {
        const JSONValue& entry = (*array)[i];
        if (!entry.objectValue()) {
          problems.push_back("screens[" + std::to_string(i) + "] must be an object");
        } else if (!isNonEmptyString(entry["headline"])) {
          problems.push_back("screens[" + std::to_string(i) + "].headline is required");
        }
      }
    }
  }
  if (only_) {
    if (only_->slots)
      for (const std::string& slot : *only_->slots)
        if (!contains(StoreAssetSlot::all(), slot))
          problems.push_back("only.slot " + slot + " is not one of " + joinedList(StoreAssetSlot::all(), ", "));
    if (only_->index && *only_->index < 1) problems.push_back("only.index is 1-based");
    if (only_->locale && !matchLocale(*only_->locale))
      problems.push_back("only.locale " + *only_->locale + " is not one of the config's locales (" +
                         joinedList(locales(), ", ") + ")");
  }
  return problems;
}

StoreAssetPlan StoreAssetRenderer::plan() const {
  if (auto problems = validate(); !problems.empty()) throw StoreAssetRenderError::invalidConfig(std::move(problems));
  const std::string* target = config_["targetStore"] ? config_["targetStore"]->stringPointer() : nullptr;
  const bool play = !(target && *target == "appStore");
  const bool appStore = !(target && *target == "playStore");
  const auto wants = [&](const std::string& slot) { return !only_ || !only_->slots || contains(*only_->slots, slot); };
  const std::optional<std::string> matched = only_ && only_->locale ? matchLocale(*only_->locale) : std::nullopt;

  std::vector<StoreAssetPlanItem> items;
  for (const std::string& locale : locales()) {
    if (only_ && only_->locale && matched != locale) continue;
    const std::int64_t screens = std::min(templates_->screenCount(locale), maxScreens);
    const std::string asc = LocaleMap::ascLocale(locale);
    for (const auto& [deviceType, slot] : StoreAssetSlot::screenshotSlots()) {
      if (!wants(slot)) continue;
      std::vector<StoreAssetTemplates::Dimension> collected;
      if (play)
        if (auto dimension = templates_->dimension(deviceType, "playStore")) collected.push_back(*dimension);
      if (appStore) {
        std::vector<StoreAssetTemplates::Dimension> others;
        for (const auto& dimension : templates_->dimensions())
          if (dimension.deviceType == deviceType && dimension.storeKey != "playStore") others.push_back(dimension);
        std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.storeKey < b.storeKey; });
        collected.insert(collected.end(), others.begin(), others.end());
      }
      for (const auto& dimension : collected) {
        const bool isPlay = dimension.storeKey == "playStore";
        std::string folder = "screenshots/" + deviceType;
        if (!isPlay) {
          const auto found = StoreAssetSlot::appStoreScreenshotFolders().find(deviceType + "/" + dimension.storeKey);
          if (found == StoreAssetSlot::appStoreScreenshotFolders().end()) continue;
          folder = found->second;
        }
        for (std::int64_t i = 1; i <= screens; ++i) {
          if (only_ && only_->index && *only_->index != i) continue;
          StoreAssetPlanItem item{slot, locale, i, dimension.deviceType, dimension.storeKey, dimension.width,
                                  dimension.height, "", std::nullopt};
          const std::string prefix = folder + "/" + std::to_string(i) + "_";
          item.relativePath = prefix + (isPlay ? locale : asc) + ".png";
          if (!isPlay && asc != locale) item.staleRelativePath = prefix + locale + ".png";
          items.push_back(std::move(item));
        }
      }
    }
    if (wants("icon")) {
      if (play)
        if (auto d = templates_->dimension("icon", "playStore"))
          items.push_back({"icon", locale, 1, d->deviceType, d->storeKey, d->width, d->height,
                           "icons/1_" + locale + ".png", std::nullopt});
      if (appStore)
        if (auto d = templates_->dimension("icon", "appStore"))
          items.push_back({"icon", locale, 1, d->deviceType, d->storeKey, d->width, d->height,
                           "ios/appstore-icon/1_" + asc + ".png",
                           asc != locale ? std::optional<std::string>("ios/appstore-icon/1_" + locale + ".png")
                                         : std::nullopt});
    }
    if (play && wants("featureGraphic"))
      if (auto d = templates_->dimension("featureGraphic", "playStore"))
        items.push_back({"featureGraphic", locale, 1, d->deviceType, d->storeKey, d->width, d->height,
                         "feature-graphic/1_" + locale + ".png", std::nullopt});
  }

  StoreAssetPlan result;
  std::set<std::string> seen;
  for (StoreAssetPlanItem& item : items) {
    if (!seen.insert(item.relativePath).second) {
      if (item.staleRelativePath) result.extraStaleRelativePaths.push_back(*item.staleRelativePath);
      continue;
    }
    result.items.push_back(std::move(item));
  }
  const JSONValue* install = config_["installLauncherIcon"];
  result.installLauncher = wants("icon") && (!only_ || !only_->locale || matched == primaryLocale()) &&
                           !(install && install->boolValue() == false);
  if (result.items.empty() && !result.installLauncher) throw StoreAssetRenderError::nothingToRender();
  result.locales = matched ? std::vector<std::string>{*matched} : locales();
  result.primaryLocale = primaryLocale();
  return result;
}

}  // namespace tw
