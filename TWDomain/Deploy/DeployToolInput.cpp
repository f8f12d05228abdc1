#include "TWDomain/Deploy/DeployToolInput.hpp"

#include <algorithm>

#include "TWDomain/Deploy/DeployStaging.hpp"
#include "TWDomain/Deploy/DeploySelectionSupport.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::DeployToolInput {

namespace {

const std::set<std::string> nullableKeys{"text",
                                         "images",
                                         "iosText",
                                         "iosImages",
                                         "iosReviewInfo",
                                         "iosGlobal",
                                         "changelogs",
                                         "phoneScreenshots",
                                         "sevenInchScreenshots",
                                         "tenInchScreenshots",
                                         "iphone69Screenshots",
                                         "ipad13Screenshots",
                                         "iphone65Screenshots",
                                         "ipad129Screenshots"};

void checkKeys(const JSONValue& value, const std::set<std::string>& allowed, const std::string& path) {
  const JSONValue::Object* object = value.objectValue();
  if (!object) throw AgentError::badInput("expected an object", path);
  for (const auto& [key, entry] : *object) {
    if (!allowed.count(key)) throw AgentError::badInput("unknown selection field", path + "." + key);
    if (entry.isNull() && !nullableKeys.count(key))
      throw AgentError::badInput("expected a boolean; null would default to include", path + "." + key);
  }
}

bool isIosLane(const DeployLane& lane) { return lane.id.rfind("ios_", 0) == 0; }

}  // namespace

UploadSelection parseSelection(const JSONValue& selection) {
  checkKeys(selection,
            {"aab", "text", "images", "iosText", "iosImages", "iosReviewInfo", "iosGlobal", "iosMetadata", "iosScreenshots"},
            "selection");
  const std::map<std::string, std::set<std::string>> localeKeys{
      {"text", {"title", "short", "full", "video", "privacy_url", "changelogs"}},
      {"images", {"icon", "featureGraphic", "phoneScreenshots", "sevenInchScreenshots", "tenInchScreenshots"}},
      {"iosText",
       {"name", "subtitle", "description", "keywords", "promotional_text", "release_notes", "support_url",
        "marketing_url", "privacy_url"}},
      {"iosImages",
       {"appStoreIcon1024", "iphone69Screenshots", "ipad13Screenshots", "iphone65Screenshots", "ipad129Screenshots"}}};
  for (const auto& [branch, keys] : localeKeys) {
    const JSONValue* value = selection[branch];
    if (!value || value->isNull()) continue;
    const JSONValue::Object* locales = value->objectValue();
    if (!locales) throw AgentError::badInput("expected a locale map", "selection." + branch);
    for (const auto& [locale, entry] : *locales) checkKeys(entry, keys, "selection." + branch + "." + locale);
  }
  if (const JSONValue* review = selection["iosReviewInfo"]; review && !review->isNull())
    checkKeys(*review,
              {"first_name", "last_name", "phone_number", "email_address", "demo_account_required", "demo_user",
               "demo_password", "notes"},
              "selection.iosReviewInfo");
  if (const JSONValue* global = selection["iosGlobal"]; global && !global->isNull())
    checkKeys(*global, {"copyright"}, "selection.iosGlobal");
  // Null branches count as absent.
  JSONValue cleaned = JSONValue::object();
  for (const auto& [key, entry] : *selection.objectValue())
    if (!entry.isNull()) cleaned.set(key, entry);
  try {
    return UploadSelection::fromJSON(cleaned);
  } catch (const std::exception& error) {
    throw AgentError::badInput(std::string("invalid selection types: ") + error.what(), "selection");
  }
}

std::set<std::string> validateCategories(const std::optional<std::vector<std::string>>& categories,
                                         const DeployLane& lane) {
  const bool ios = isIosLane(lane);
  const std::string binary = ios ? "ipa" : "aab";
  if (!categories) {
    if (lane.id == "production" || lane.id == "ios_promote_to_production") return {};
    std::set<std::string> defaults;
    if (lane.takesSelection()) defaults = {"metadata", "changelog"};
    if (lane.aabAvailable) defaults.insert(binary);
    return defaults;
  }
  const std::set<std::string> set(categories->begin(), categories->end());
  const std::set<std::string> accepted{"metadata", "screenshots", "changelog", binary};
  for (const std::string& category : set)
    if (!accepted.count(category))
      throw AgentError::badInput("category does not belong to " + std::string(ios ? "ios" : "android"), "uploadCategories");
  if (ios && lane.aabAvailable && !set.count("ipa"))
    throw AgentError::badInput(lane.id + " uploads an IPA; include ipa or choose ios_metadata_only", "uploadCategories");
  if (!lane.takesSelection())
    for (const std::string& category : set)
      if (category != "ipa") throw AgentError::badInput(lane.id + " does not upload a listing", "uploadCategories");
  if (!lane.aabAvailable && (set.count("aab") || set.count("ipa")))
    throw AgentError::badInput(lane.id + " does not upload a binary", "uploadCategories");
  return set;
}

UploadSelection categories(const DeployInventoryBuilder::DeployInventory& inventory, const DeployLane& lane,
                           const std::set<std::string>& set) {
  const bool ios = isIosLane(lane);
  UploadSelection selection = DeploySelectionSupport::defaultSelection(inventory, !ios, lane.aabAvailable, true);
  const bool metadata = set.count("metadata") > 0;
  const bool changelog = set.count("changelog") > 0;
  const bool screenshots = set.count("screenshots") > 0;
  const bool binary = set.count(ios ? "ipa" : "aab") > 0;
  if (!ios) {
    if (selection.text)
      for (auto& [locale, text] : *selection.text) {
        text.title = text.shortDescription = text.full = text.video = text.privacyUrl = metadata;
        if (!changelog) text.changelogs = std::vector<std::string>{};
      }
    if (!screenshots) selection.images = std::map<std::string, LocaleImagesSelection>{};
  } else {
    if (selection.iosText)
      for (auto& [locale, text] : *selection.iosText) {
        text.name = text.subtitle = text.description = text.keywords = text.promotionalText = metadata;
        text.supportUrl = text.marketingUrl = text.privacyUrl = metadata;
        text.releaseNotes = changelog;
      }
    if (selection.iosImages)
      for (auto& [locale, images] : *selection.iosImages) {
        images.appStoreIcon1024 = metadata;
        if (!screenshots) {
          images.iphone69Screenshots = images.ipad13Screenshots = std::vector<std::string>{};
          images.iphone65Screenshots = images.ipad129Screenshots = std::vector<std::string>{};
        }
      }
    if (!metadata) {
      if (selection.iosReviewInfo) selection.iosReviewInfo = IosReviewInfoSelection{false, false, false, false, false, false, false, false};
      if (selection.iosGlobal) selection.iosGlobal = IosGlobalSelection{false};
    }
    selection.iosMetadata = metadata || changelog;
    selection.iosScreenshots = screenshots;
  }
  selection.aab = binary;
  return selection;
}

void requirePreflight(DeployPlanner::Plan& plan, const std::optional<PreflightResult>& fresh) {
  if (plan.request.skipPreflight || fresh) return;
  for (DeployPlanner::Gate& gate : plan.gates) {
    if (gate.name != "preflight") continue;
    gate.ok = false;
    gate.reason = "a fresh passing preflight is required; run deploy_preflight or pass skipPreflight";
    return;
  }
}

}  // namespace tw::DeployToolInput

namespace tw::DeployInventoryBuilder {

namespace fs = std::filesystem;

namespace {

bool hasText(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && fs::file_size(file, error) > 0;
}

std::vector<ImageFileInfo> imageInfos(const fs::path& folder) {
  std::vector<ImageFileInfo> infos;
  for (const std::string& name : DeployStaging::imageFiles(folder)) infos.push_back({name, 0, 0});
  return infos;
}

}  // namespace

DeployInventory build(const std::string& appId, const fs::path& projectRoot, Platform platform) {
  DeployInventory inventory;
  inventory.appId = appId;
  inventory.contract = fastfileContract(projectRoot, platform);
  if (platform == Platform::android) {
    for (const fs::path& folder : DeployStaging::localeFolders(projectRoot / "android/fastlane/metadata/android")) {
      LocaleInventory locale;
      locale.locale = folder.filename().string();
      const std::pair<const char*, const char*> texts[] = {
          {"title", "title.txt"}, {"short", "short_description.txt"}, {"full", "full_description.txt"}, {"video", "video.txt"}};
      for (const auto& [key, file] : texts) locale.text[key] = hasText(folder / file);
      std::error_code error;
      for (fs::directory_iterator it(folder / "changelogs", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) locale.changelogs.push_back(name.substr(0, name.size() - 4));
      }
      std::sort(locale.changelogs.begin(), locale.changelogs.end());
      LocaleImagesInventory images;
      for (auto [slot, target] : {std::pair{"icon", &images.icon}, std::pair{"featureGraphic", &images.featureGraphic}}) {
        for (const char* extension : {".png", ".jpg", ".jpeg"})
          if (!*target && hasText(folder / "images" / (std::string(slot) + extension)))
            *target = ImageFileInfo{std::string(slot) + extension, 0, 0};
      }
      images.phoneScreenshots = imageInfos(folder / "images/phoneScreenshots");
      images.sevenInchScreenshots = imageInfos(folder / "images/sevenInchScreenshots");
      images.tenInchScreenshots = imageInfos(folder / "images/tenInchScreenshots");
      locale.images = images;
      inventory.locales.push_back(std::move(locale));
    }
    return inventory;
  }
  for (const fs::path& folder : DeployStaging::localeFolders(projectRoot / "ios/fastlane/metadata")) {
    LocaleInventory locale;
    locale.locale = folder.filename().string();
    for (const char* key : {"name", "subtitle", "description", "keywords", "promotional_text", "release_notes",
                            "support_url", "marketing_url", "privacy_url"})
      locale.text[key] = hasText(folder / (std::string(key) + ".txt"));
    LocaleIosImagesInventory images;
    const fs::path shots = projectRoot / "ios/fastlane/screenshots" / locale.locale;
    images.iphone69Screenshots = imageInfos(shots / "iphone69");
    images.ipad13Screenshots = imageInfos(shots / "ipad13");
    images.iphone65Screenshots = imageInfos(shots / "iphone65");
    images.ipad129Screenshots = imageInfos(shots / "ipadpro3gen129");
    locale.iosImages = images;
    inventory.locales.push_back(std::move(locale));
  }
  return inventory;
}

}  // namespace tw::DeployInventoryBuilder
