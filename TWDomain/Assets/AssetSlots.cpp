#include "TWDomain/Assets/AssetSlots.hpp"

#include <openssl/evp.h>

namespace tw {

namespace {

JSONValue optionalInt(const std::optional<std::int64_t>& value) { return value ? JSONValue(*value) : JSONValue(); }

SlotSpec exactSlot(std::string slot, std::string sourceDir, std::string publishDir, std::int64_t width,
                   std::int64_t height, std::int64_t maxFiles, bool singleFile,
                   std::vector<std::pair<std::int64_t, std::int64_t>> alternates = {}) {
  SlotSpec spec;
  spec.slot = std::move(slot);
  spec.sourceDir = std::move(sourceDir);
  spec.publishDir = std::move(publishDir);
  spec.exactWidth = width;
  spec.exactHeight = height;
  spec.maxFiles = maxFiles;
  spec.singleFile = singleFile;
  spec.alternateSizes = std::move(alternates);
  return spec;
}

SlotSpec playScreenshotSlot(std::string slot, std::string sourceDir) {
  SlotSpec spec;
  spec.publishDir = slot;
  spec.slot = std::move(slot);
  spec.sourceDir = std::move(sourceDir);
  spec.minDim = 320;
  spec.maxDim = 3840;
  spec.maxAspect = 2.0;
  spec.maxFiles = 8;
  return spec;
}

std::map<std::string, SlotSpec> tableOf(const std::vector<SlotSpec>& specs) {
  std::map<std::string, SlotSpec> table;
  for (const SlotSpec& spec : specs) table.emplace(spec.slot, spec);
  return table;
}

const std::vector<SlotSpec>& androidSlots() {
  static const std::vector<SlotSpec> slots{
      exactSlot("icon", "icons", "icon", 512, 512, 1, true),
      exactSlot("featureGraphic", "feature-graphic", "featureGraphic", 1024, 500, 1, true),
      playScreenshotSlot("phoneScreenshots", "screenshots/phone"),
      playScreenshotSlot("sevenInchScreenshots", "screenshots/tablet7"),
      playScreenshotSlot("tenInchScreenshots", "screenshots/tablet10"),
  };
  return slots;
}

const std::vector<SlotSpec>& iosSlots() {
  static const std::vector<SlotSpec> slots{
      exactSlot("appStoreIcon1024", "ios/appstore-icon", "appstore_icon", 1024, 1024, 1, true),
      exactSlot("iphone69Screenshots", "ios/screenshots/iphone-6.9", "iphone69", 1320, 2868, 10, false,
                {{2868, 1320}, {1290, 2796}, {2796, 1290}, {1260, 2736}, {2736, 1260}}),
      exactSlot("ipad13Screenshots", "ios/screenshots/ipad-13", "ipad13", 2064, 2752, 10, false, {{2752, 2064}}),
      exactSlot("iphone65Screenshots", "ios/screenshots/iphone-6.5", "iphone65", 1284, 2778, 10, false,
                {{2778, 1284}, {1242, 2688}, {2688, 1242}}),
      exactSlot("ipad129Screenshots", "ios/screenshots/ipad-12.9", "ipadpro3gen129", 2048, 2732, 10, false,
                {{2732, 2048}}),
  };
  return slots;
}

std::vector<std::string> namesOf(const std::vector<SlotSpec>& specs) {
  std::vector<std::string> names;
  for (const SlotSpec& spec : specs) names.push_back(spec.slot);
  return names;
}

}  // namespace

JSONValue SlotSpec::toJSON() const {
  JSONValue::Array alternates;
  for (const auto& [w, h] : alternateSizes) alternates.push_back(JSONValue::array({JSONValue(w), JSONValue(h)}));
  return JSONValue::object({{"slot", slot},
                            {"sourceDir", sourceDir},
                            {"publishDir", publishDir},
                            {"exactWidth", optionalInt(exactWidth)},
                            {"exactHeight", optionalInt(exactHeight)},
                            {"minDim", optionalInt(minDim)},
                            {"maxDim", optionalInt(maxDim)},
                            {"maxAspect", maxAspect ? JSONValue(*maxAspect) : JSONValue()},
                            {"maxFiles", optionalInt(maxFiles)},
                            {"singleFile", singleFile},
                            {"alternateSizes", JSONValue(std::move(alternates))}});
}

JSONValue AssetFile::toJSON() const {
  return JSONValue::object({{"filename", filename},
                            {"width", JSONValue(width)},
                            {"height", JSONValue(height)},
                            {"bytes", JSONValue(bytes)},
                            {"mtime", JSONValue(mtime)},
                            {"hash", hash}});
}

AssetFile AssetFile::fromJSON(const JSONValue& value) {
  auto require = [&](const char* key) -> const JSONValue& {
    const JSONValue* found = value[key];
    if (!found) throw std::invalid_argument(std::string("missing key ") + key);
    return *found;
  };
  AssetFile file;
  auto text = [&](const char* key) {
    auto v = require(key).stringValue();
    if (!v) throw std::invalid_argument(std::string(key) + " is not a string");
    return *v;
  };
  auto integer = [&](const char* key) {
    auto v = require(key).intValue();
    if (!v) throw std::invalid_argument(std::string(key) + " is not an integer");
    return *v;
  };
  file.filename = text("filename");
  file.width = integer("width");
  file.height = integer("height");
  file.bytes = integer("bytes");
  const auto mtime = require("mtime").doubleValue();
  if (!mtime) throw std::invalid_argument("mtime is not a number");
  file.mtime = *mtime;
  file.hash = text("hash");
  return file;
}

const std::map<std::string, SlotSpec>& AssetSlots::specs(Platform platform) {
  static const auto android = tableOf(androidSlots());
  static const auto ios = tableOf(iosSlots());
  return platform == Platform::android ? android : ios;
}

const std::vector<std::string>& AssetSlots::order(Platform platform) {
  static const auto android = namesOf(androidSlots());
  static const auto ios = namesOf(iosSlots());
  return platform == Platform::android ? android : ios;
}

std::optional<SlotSpec> AssetSlots::spec(Platform platform, const std::string& slot) {
  const auto& table = specs(platform);
  const auto found = table.find(slot);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

const std::map<std::string, std::vector<std::string>>& AssetSlots::androidToIosMirror() {
  static const std::map<std::string, std::vector<std::string>> map{{"icon", {"appStoreIcon1024"}},
                                                                   {"phoneScreenshots", {"iphone69Screenshots"}},
                                                                   {"tenInchScreenshots", {"ipad13Screenshots"}}};
  return map;
}

const std::map<std::string, std::vector<std::string>>& AssetSlots::iosToAndroidMirror() {
  static const std::map<std::string, std::vector<std::string>> map{{"appStoreIcon1024", {"icon"}},
                                                                   {"iphone69Screenshots", {"phoneScreenshots"}},
                                                                   {"ipad13Screenshots", {"tenInchScreenshots"}}};
  return map;
}

std::string AssetSlots::storeIconSlot(Platform platform) {
  return platform == Platform::android ? "icon" : "appStoreIcon1024";
}


}  // namespace tw
