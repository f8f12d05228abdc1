#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"

#include <cmath>
#include <map>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

struct SlotLook {
  const char* displayName;
  const char* symbol;
  const char* tint;
};

const std::map<std::string, SlotLook>& slotLooks() {
  static const std::map<std::string, SlotLook> looks{
      {"icon", {"App icon", "app.badge.fill", "pink"}},
      {"featureGraphic", {"Feature graphic", "photo.fill", "purple"}},
      {"phoneScreenshots", {"Phone screenshots", "iphone", "blue"}},
      {"sevenInchScreenshots", {"7\u2033 tablet screenshots", "ipad", "teal"}},
      {"tenInchScreenshots", {"10\u2033 tablet screenshots", "ipad.landscape", "indigo"}},
      {"appStoreIcon1024", {"App Store icon", "app.badge.fill", "pink"}},
      {"iphone69Screenshots", {"iPhone 6.9\u2033 screenshots", "iphone", "blue"}},
      {"ipad13Screenshots", {"iPad 13\u2033 screenshots", "ipad", "teal"}},
      {"iphone65Screenshots", {"iPhone 6.5\u2033 screenshots", "iphone.gen1", "cyan"}},
      {"ipad129Screenshots", {"iPad 12.9\u2033 screenshots", "ipad.landscape", "indigo"}},
  };
  return looks;
}

const SlotLook* lookOf(const std::string& slot) {
  const auto it = slotLooks().find(slot);
  return it == slotLooks().end() ? nullptr : &it->second;
}

}  // namespace

std::string fileCountLabel(std::int64_t count) {
  if (count == 1) return localized("1 file");
  return localizedFormat("%lld files", {static_cast<long long>(count)});
}

std::string slotDisplayName(const std::string& slot) {
  const SlotLook* look = lookOf(slot);
  return look ? localized(look->displayName) : slot;
}

const char* slotSymbolName(const std::string& slot) {
  const SlotLook* look = lookOf(slot);
  return look ? look->symbol : "photo.on.rectangle";
}

std::string slotTintName(const std::string& slot) {
  const SlotLook* look = lookOf(slot);
  return look ? look->tint : "gray";
}

std::string sizeLabel(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  if (bytes < 1048576) {
    return std::to_string(static_cast<long long>(std::round(static_cast<double>(bytes) / 1024.0))) + " KB";
  }
  // Written by hand: printf would take the process's decimal comma under some locales.
  const long long tenths = std::llround(static_cast<double>(bytes) / 1048576.0 * 10.0);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace tw
