#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/AssetsFlow.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"

namespace tw::AssetLayout {

namespace fs = std::filesystem;

SeatAssignment assignSeats(const std::vector<AssetFile>& files, std::int64_t maxFiles) {
  SeatAssignment result;
  std::vector<AssetFile> overflow;
  for (const auto& file : files) {
    const auto index = AssetStore::leadingIndex(file.filename);
    if (index && *index >= 1 && *index <= maxFiles && !result.seats.contains(*index)) {
      result.seats.emplace(*index, file);
    } else {
      overflow.push_back(file);
    }
  }
  std::int64_t next = 1;
  for (const auto& file : overflow) {
    std::int64_t seat = next;
    while (seat <= maxFiles && result.seats.contains(seat)) ++seat;
    if (seat <= maxFiles) {
      result.seats.emplace(seat, file);
      next = seat + 1;
    } else {
      result.extras.push_back(file);
    }
  }
  return result;
}

GridColumns gridColumns(int width) {
  constexpr int minimum = 140;
  constexpr int maximum = 200;
  constexpr int gap = 8;
  const int count = std::max(1, width / (minimum + gap));
  return {count, std::clamp(width / count - gap, 1, maximum)};
}

double skeletonNameFraction(std::size_t position) {
  static constexpr double fractions[] = {0.62, 0.46, 0.74, 0.55, 0.68, 0.41, 0.58};
  return fractions[position % 7] * 0.9;
}

double fileAspect(const AssetFile& file) {
  if (file.width < 1 || file.height < 1) return defaultAssetAspect;
  return static_cast<double>(file.width) / static_cast<double>(file.height);
}

double specAspect(const std::optional<SlotSpec>& spec) {
  if (spec && spec->exactWidth && spec->exactHeight && *spec->exactWidth >= 1 && *spec->exactHeight >= 1) {
    return static_cast<double>(*spec->exactWidth) / static_cast<double>(*spec->exactHeight);
  }
  return defaultAssetAspect;
}

bool usesSeats(const std::optional<SlotSpec>& spec) { return spec && spec->maxFiles && *spec->maxFiles != 1; }

bool isWideSlot(const std::string& slot) { return slot == "featureGraphic"; }

bool isLauncherSlot(Platform platform, const std::string& slot) {
  return slot == (platform == Platform::ios ? "appStoreIcon1024" : "icon");
}

bool isMirrorable(Platform platform, const std::string& slot) {
  const auto& map = platform == Platform::ios ? AssetSlots::iosToAndroidMirror() : AssetSlots::androidToIosMirror();
  return map.contains(slot);
}

std::vector<AssetGridCell> sourceSkeletonCells(const std::optional<SlotSpec>& spec, const std::string& slot,
                                               const std::vector<AssetFile>& files, bool listingLoaded) {
  std::vector<AssetGridCell> cells;
  if (!usesSeats(spec)) {
    if (listingLoaded && files.empty()) {
      cells.push_back(AssetGridCell::dropzone(isWideSlot(slot) ? 320 : 180));
    } else {
      cells.push_back(AssetGridCell::card(files.empty() ? specAspect(spec) : fileAspect(files.front())));
    }
    return cells;
  }
  const std::int64_t maxFiles = *spec->maxFiles;
  if (!listingLoaded) return std::vector<AssetGridCell>(static_cast<std::size_t>(std::max<std::int64_t>(maxFiles, 0)),
                                                        AssetGridCell::card(specAspect(spec)));
  const SeatAssignment assignment = assignSeats(files, maxFiles);
  for (std::int64_t seat = 1; seat <= maxFiles; ++seat) {
    const auto it = assignment.seats.find(seat);
    cells.push_back(it == assignment.seats.end() ? AssetGridCell::emptySeat() : AssetGridCell::card(fileAspect(it->second)));
  }
  for (const auto& extra : assignment.extras) cells.push_back(AssetGridCell::card(fileAspect(extra)));
  return cells;
}

std::vector<AssetGridCell> publishedSkeletonCells(const std::optional<SlotSpec>& spec,
                                                  const std::vector<AssetFile>& files, bool listingLoaded) {
  std::vector<AssetGridCell> cells;
  if (listingLoaded) {
    for (const auto& file : files) cells.push_back(AssetGridCell::card(fileAspect(file)));
    return cells;
  }
  if (!spec) return {AssetGridCell::card(defaultAssetAspect)};
  const std::int64_t count = spec->maxFiles.value_or(1);
  for (std::int64_t i = 0; i < count; ++i) cells.push_back(AssetGridCell::card(specAspect(spec)));
  return cells;
}

std::optional<std::string> sourceDetailText(const std::optional<SlotSpec>& spec, std::size_t files,
                                            bool listingLoaded) {
  if (!spec) return std::nullopt;
  std::string text = AssetsFlow::sizeRuleText(*spec);
  if (listingLoaded) {
    text += " \u00B7 " + localizedFormat("%lld/%lld files", {static_cast<long long>(files),
                                                              static_cast<long long>(spec->maxFiles.value_or(8))});
  }
  return text;
}

std::optional<std::string> publishedDetailText(const std::optional<SlotSpec>& spec, std::size_t files,
                                               bool listingLoaded) {
  if (!spec) return std::nullopt;
  std::string text = AssetsFlow::sizeRuleText(*spec);
  if (listingLoaded) text += " \u00B7 " + fileCountLabel(static_cast<std::int64_t>(files));
  return text;
}

bool breaksSizeRule(const std::optional<SlotSpec>& spec, const AssetFile& file) {
  if (!spec) return false;
  try {
    AssetStore::validateDimensions(*spec, file.width, file.height);
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

std::optional<SizeBadge> sizeBadge(Platform platform, const std::map<std::string, std::vector<AssetFile>>& source,
                                   const std::string& locale) {
  SizeBadge badge;
  for (const auto& slot : AssetSlots::order(platform)) {
    const auto spec = AssetSlots::spec(platform, slot);
    if (!spec) continue;
    const auto it = source.find(slot);
    const auto files = AssetsFlow::filesForLocale(it == source.end() ? std::vector<AssetFile>{} : it->second, locale);
    badge.total += static_cast<std::int64_t>(files.size());
    for (const auto& file : files) {
      if (breaksSizeRule(spec, file)) ++badge.wrong;
    }
  }
  if (badge.total == 0) return std::nullopt;
  badge.text = badge.wrong > 0
                   ? localizedFormat("%lld of %lld source images are the wrong size", {badge.wrong, badge.total})
                   : localizedFormat("All %lld source images are the right size", {badge.total});
  return badge;
}

std::string seatDragPayload(const std::string& slot, std::int64_t seat) { return slot + "#" + std::to_string(seat); }

std::optional<std::int64_t> seatDropSource(const std::string& text, const std::string& slot, std::int64_t seat) {
  const auto hash = text.rfind('#');
  if (hash == std::string::npos || text.substr(0, hash) != slot) return std::nullopt;
  const std::string digits = text.substr(hash + 1);
  if (digits.empty()) return std::nullopt;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number == seat) return std::nullopt;
  return number;
}

std::string publishedRevealPath(Platform platform, const std::string& locale) {
  if (platform == Platform::ios) return "ios/fastlane/screenshots/" + LocaleMap::canonical(locale);
  return "android/fastlane/metadata/android/" + locale + "/images";
}

std::string publishedFolderLabel(Platform platform, const std::string& locale) {
  if (platform == Platform::ios) return "ios/fastlane/{screenshots,metadata}/" + locale + "/";
  return "android/fastlane/metadata/android/" + locale + "/images/";
}

std::string nearestExistingUnder(const std::string& root, const std::string& relative) {
  std::string target = (fs::path(root) / relative).string();
  std::error_code error;
  while (!fs::exists(fs::path(target), error) && target.size() > root.size()) {
    const fs::path parent = fs::path(target).parent_path();
    if (parent.string() == target) break;
    target = parent.string();
  }
  return target.size() < root.size() ? root : target;
}

}  // namespace tw::AssetLayout
