// Pulling published images back into the sources, and pushing one source image out.
#include <cctype>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/LauncherIcons.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWDomain/LocaleMap.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string lowercaseExtensionOf(const fs::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

void requireLocaleAndName(const std::string& locale, const std::string& filename) {
  if (!AssetStore::isLocaleCode(locale)) throw AssetError::badRequest("invalid locale '" + locale + "'");
  if (!AssetStore::filenameRegex().matches(filename))
    throw AssetError::badRequest("invalid filename '" + filename + "'");
}

AssetError unreadableImage(const std::string& filename) {
  return AssetError::unprocessable("unreadable image: " + filename);
}

}  // namespace

AssetFile AssetStore::pullToSource(const std::string& locale, const std::string& slot, const std::string& filename,
                                   Platform platform) const {
  const SlotSpec spec = requireSpec(platform, slot);
  requireLocaleAndName(locale, filename);
  fs::path published;
  fs::path target;
  const fs::path localeFolder = publishLocaleDirectory(platform, locale, spec);
  if (spec.singleFile) {
    published = assetfs::contained(localeFolder, localeFolder / (spec.publishDir + ".png"));
    if (!assetfs::entryExists(published)) throw AssetError::notFound("not found: " + slot + "/" + filename);
    const fs::path sourceFolder = storeAssetsURL(spec);
    target = assetfs::contained(sourceFolder, sourceFolder / filename);
  } else {
    const fs::path slotFolder = assetfs::contained(localeFolder, localeFolder / spec.publishDir);
    published = assetfs::contained(slotFolder, slotFolder / filename);
    if (!assetfs::entryExists(published)) throw AssetError::notFound("not found: " + slot + "/" + filename);
    const auto index = leadingIndex(filename);
    if (!index) throw AssetError::badRequest("published file '" + filename + "' has no leading index");
    std::string extension = lowercaseExtensionOf(published);
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") extension = ".png";
    const fs::path sourceFolder = storeAssetsURL(spec);
    std::optional<std::string> localePart = locale;
    const auto candidates = sourcesForLocale(imageURLs(sourceFolder), locale);
    if (!candidates.empty() && !localeSuffix(candidates.front().filename().string())) localePart.reset();
    const std::string name = indexedFilename(*index, localePart, extension);
    if (!filenameRegex().matches(name)) throw AssetError::badRequest("invalid filename '" + name + "'");
    target = assetfs::contained(sourceFolder, sourceFolder / name);
  }
  const std::string bytes = assetfs::readRegularFileOrThrow(published, maxImageBytes);
  if (lowercaseExtensionOf(published) == ".png") {
    AtomicFile::write(bytes, target);
  } else {
    AtomicFile::write(PixelImage::decode(bytes).pngData(), target);
  }
  if (auto record = readAssetFile(target)) return *record;
  throw unreadableImage(filename);
}

AssetStore::Counts AssetStore::pullAllToSource(const std::string& locale, const std::vector<std::string>& slots,
                                               Platform platform) const {
  if (!isLocaleCode(locale)) throw AssetError::badRequest("invalid locale '" + locale + "'");
  Counts counts;
  const std::vector<std::string>& names = slots.empty() ? AssetSlots::order(platform) : slots;
  for (const std::string& name : names) {
    const SlotSpec spec = requireSpec(platform, name);
    std::int64_t count = 0;
    if (spec.singleFile) {
      const fs::path localeFolder = publishLocaleDirectory(platform, locale, spec);
      const fs::path published = assetfs::contained(localeFolder, localeFolder / (spec.publishDir + ".png"));
      if (assetfs::entryExists(published)) {
        pullToSource(locale, name, published.filename().string(), platform);
        count = 1;
      }
    } else {
      std::optional<fs::path> slotFolder;
      try {
        slotFolder = publishDirectory(platform, locale, spec);
      } catch (const AssetError&) {
      }
      if (slotFolder) {
        for (const fs::path& file : imageURLs(*slotFolder)) {
          const std::string filename = file.filename().string();
          if (!leadingIndex(filename)) continue;
          pullToSource(locale, name, filename, platform);
          ++count;
        }
      }
    }
    counts[name] = count;
  }
  return counts;
}

AssetFile AssetStore::pushToPublished(const std::string& locale, const std::string& slot, const std::string& filename,
                                      Platform platform) const {
  const SlotSpec spec = requireSpec(platform, slot);
  requireLocaleAndName(locale, filename);
  const fs::path sourceFolder = storeAssetsURL(spec);
  const fs::path source = assetfs::contained(sourceFolder, sourceFolder / filename);
  if (!assetfs::entryExists(source)) throw AssetError::notFound("not found: " + slot + "/" + filename);
  const auto bytes = assetfs::readRegularFile(source, maxImageBytes);
  PixelImage::Probe probe;
  try {
    if (!bytes) throw unreadableImage(filename);
    probe = PixelImage::probe(*bytes);
  } catch (const std::exception&) {
    throw unreadableImage(filename);
  }
  validateDimensions(spec, probe.width, probe.height);

  const fs::path localeFolder = publishLocaleDirectory(platform, locale, spec);
  fs::path target;
  if (spec.singleFile) {
    fs::create_directories(localeFolder);
    target = assetfs::contained(localeFolder, localeFolder / (spec.publishDir + ".png"));
  } else {
    const auto index = leadingIndex(filename);
    if (!index)
      throw AssetError::badRequest("source file '" + filename +
                                   "' has no leading index \u2014 push needs a `<n>[_<locale>].png` filename to "
                                   "choose a destination");
    if (spec.maxFiles && (*index < 1 || *index > *spec.maxFiles))
      throw AssetError::badRequest("index " + std::to_string(*index) + " out of range 1.." +
                                   std::to_string(*spec.maxFiles) + " for " + slot);
    const fs::path slotFolder = assetfs::contained(localeFolder, localeFolder / spec.publishDir);
    fs::create_directories(slotFolder);
    target = slotFolder / (std::to_string(*index) + ".png");
  }
  const std::string fresh = assetfs::readRegularFileOrThrow(source, maxImageBytes);
  AtomicFile::write(publishableForm(fresh, source), target);
  const auto record = readAssetFile(target);
  if (!record) throw unreadableImage(filename);
  if (slot == AssetSlots::storeIconSlot(platform)) LauncherIcons::generate(projectRoot_, target, platform, source);
  return *record;
}

}  // namespace tw
