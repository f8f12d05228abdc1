// Storing, deleting and swapping source images.
#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/PixelImage.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string outOfRange(std::int64_t index, std::int64_t maxFiles, const std::string& slot) {
  return "index " + std::to_string(index) + " out of range 1.." + std::to_string(maxFiles) + " for " + slot;
}

}  // namespace

AssetFile AssetStore::upload(const std::string& slot, std::string_view bytes, const std::optional<std::string>& filename,
                             Platform platform, std::optional<std::int64_t> index,
                             const std::optional<std::string>& locale) const {
  const SlotSpec spec = requireSpec(platform, slot);
  if (bytes.empty()) throw AssetError::badRequest(TW_L("empty file", "Asset error"));
  PixelImage::Probe probe;
  try {
    probe = PixelImage::probe(bytes);
  } catch (const PixelImageError&) {
    throw AssetError::unprocessable(TW_L("not a valid image", "Asset error"));
  }
  if (probe.format != "png" && probe.format != "jpeg" && probe.format != "jpg")
    throw AssetError::unprocessable("unsupported image format '" + probe.format + "'");
  if (probe.format != "png") {
    if (const auto orientation = PixelImage::orientation(bytes); orientation && *orientation != 1)
      throw AssetError::unprocessable("image carries EXIF orientation " + std::to_string(*orientation) +
                                      " (stored rotated) \u2014 re-export it upright and upload again");
  }
  validateDimensions(spec, probe.width, probe.height);
  // The header alone does not make an image: a truncated file or one with bad checksums would be
  // saved and fail only at the store.
  try {
    PixelImage::checkWhole(bytes);
  } catch (const PixelImageError& error) {
    if (error.kind() == PixelImageError::Kind::tooLarge) throw AssetError::unprocessable(error.what());
    throw AssetError::unprocessable(TW_L("not a valid image", "Asset error"));
  }
  const fs::path folder = storeAssetsURL(spec);

  std::string name;
  const bool ownName = !index || spec.singleFile;
  if (ownName) {
    name = safeFilename(filename.value_or("upload." + probe.format));
  } else {
    if (spec.maxFiles && (*index < 1 || *index > *spec.maxFiles))
      throw AssetError::badRequest(outOfRange(*index, *spec.maxFiles, slot));
    std::optional<std::string> seatLocale = locale;
    if (seatLocale) {
      if (!isLocaleCode(*seatLocale)) throw AssetError::badRequest("invalid locale '" + *seatLocale + "'");
      // A folder with shared files but none of this locale keeps one shared series.
      const auto candidates = sourcesForLocale(imageURLs(folder), *seatLocale);
      if (!candidates.empty() && !localeSuffix(candidates.front().filename().string())) seatLocale.reset();
    }
    name = indexedFilename(*index, seatLocale, ".png");
    if (!filenameRegex().matches(name)) throw AssetError::badRequest("invalid filename '" + name + "'");
  }
  const fs::path target = assetfs::contained(folder, folder / name);

  if (probe.format == "png" || ownName) {
    AtomicFile::write(bytes, target);
  } else {
    AtomicFile::write(PixelImage::decode(bytes).pngData(), target);
  }
  if (auto record = readAssetFile(target)) return *record;
  throw AssetError::unprocessable(TW_L("not a valid image", "Asset error"));
}

void AssetStore::deleteSource(const std::string& slot, const std::string& filename, Platform platform) const {
  const SlotSpec spec = requireSpec(platform, slot);
  if (!filenameRegex().matches(filename)) throw AssetError::badRequest("invalid filename '" + filename + "'");
  const fs::path folder = storeAssetsURL(spec);
  const fs::path target = assetfs::contained(folder, folder / filename);
  if (!assetfs::entryExists(target)) throw AssetError::notFound("not found: " + slot + "/" + filename);
  fs::remove(target);
}

void AssetStore::swapSources(const std::string& slot, const std::string& locale, std::int64_t first,
                             std::int64_t second, Platform platform) const {
  const SlotSpec spec = requireSpec(platform, slot);
  if (spec.singleFile) throw AssetError::badRequest(slot + " is a single-file slot; swap not supported");
  if (!isLocaleCode(locale)) throw AssetError::badRequest("invalid locale '" + locale + "'");
  if (!spec.maxFiles) throw AssetError::badRequest(slot + " has no maxFiles");
  for (const std::int64_t index : {first, second})
    if (index < 1 || index > *spec.maxFiles) throw AssetError::badRequest(outOfRange(index, *spec.maxFiles, slot));
  if (first == second) return;
  const fs::path folder = storeAssetsURL(spec);
  const auto candidates = sourcesForLocale(imageURLs(folder), locale);
  const auto a = fileWithIndex(first, candidates);
  const auto b = fileWithIndex(second, candidates);
  if (!a && !b) return;
  // Every move refuses to replace: a seat taken by a file of another extension (1.jpg beside
  // 1.png) fails the swap instead of deleting that image.
  if (a && !b) return assetfs::moveWithoutReplacing(*a, folder / nameForIndex(*a, second));
  if (b && !a) return assetfs::moveWithoutReplacing(*b, folder / nameForIndex(*b, first));

  const fs::path parked = folder / (".swap-" + a->filename().string());
  if (assetfs::entryExists(parked)) fs::remove_all(parked);
  const fs::path newA = folder / nameForIndex(*a, second);
  const fs::path newB = folder / nameForIndex(*b, first);
  assetfs::moveWithoutReplacing(*a, parked);
  try {
    assetfs::moveWithoutReplacing(*b, newB);
  } catch (const fs::filesystem_error&) {
    assetfs::tryMoveWithoutReplacing(parked, *a);
    throw;
  }
  try {
    assetfs::moveWithoutReplacing(parked, newA);
  } catch (const fs::filesystem_error&) {
    // B first, so that A's old name (often B's new one) is free again for A.
    assetfs::tryMoveWithoutReplacing(newB, *b);
    assetfs::tryMoveWithoutReplacing(parked, *a);
    throw;
  }
}

}  // namespace tw
