// Publishing source images into the fastlane folders of one locale.
#include <cctype>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/LauncherIcons.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// Every file publishing writes: ".publish-<uuid>" keeps it out of every listing until it moves in.
std::string publishTemporaryName() { return ".publish-" + newUUIDUppercase(); }

std::string lowercasedExtension(const fs::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

std::string AssetStore::publishableForm(std::string_view bytes, const fs::path& name) {
  if (lowercasedExtension(name) == ".png" && !pngHasTransparency(bytes)) return std::string(bytes);
  return PixelImage::decode(bytes).flattenedOnWhite().pngData();
}

AssetStore::Counts AssetStore::publish(const std::string& locale, const std::vector<std::string>& slots,
                                       Platform platform) const {
  Counts skipped;
  return publish(locale, slots, platform, skipped);
}

AssetStore::Counts AssetStore::publish(const std::string& locale, const std::vector<std::string>& slots,
                                       Platform platform, Counts& skipped) const {
  if (!isLocaleCode(locale)) throw AssetError::badRequest("invalid locale '" + locale + "'");
  Counts counts;
  const std::vector<std::string>& names = slots.empty() ? AssetSlots::order(platform) : slots;
  std::optional<fs::path> publishedIcon;
  std::optional<fs::path> iconSource;
  for (const std::string& name : names) {
    const SlotSpec spec = requireSpec(platform, name);
    const SlotPublishResult result = publishSlot(platform, locale, spec);
    counts[name] = result.copied;
    if (result.skipped > 0) skipped[name] = result.skipped;
    if (result.copied >= 1 && name == AssetSlots::storeIconSlot(platform)) {
      const fs::path localeFolder = publishLocaleDirectory(platform, locale, spec);
      const fs::path icon = assetfs::contained(localeFolder, localeFolder / (spec.publishDir + ".png"));
      if (assetfs::entryExists(icon)) {
        publishedIcon = icon;
        iconSource = result.source;
      }
    }
  }
  if (publishedIcon) {
    LauncherIcons::generate(projectRoot_, *publishedIcon, platform,
                            iconSource ? iconSource : LauncherIcons::sourceImage(projectRoot_, platform));
  }
  return counts;
}

AssetStore::SlotPublishResult AssetStore::publishSlot(Platform platform, const std::string& locale,
                                                      const SlotSpec& spec) const {
  std::vector<fs::path> candidates;
  try {
    candidates = sourcesForLocale(imageURLs(storeAssetsURL(spec)), locale);
  } catch (const AssetError&) {
  }
  SlotPublishResult result;
  std::vector<fs::path> kept;
  for (const fs::path& file : candidates) {
    const auto bytes = assetfs::readRegularFile(file, maxImageBytes);
    try {
      if (!bytes) throw AssetError::unprocessable("unreadable");
      const PixelImage::Probe probe = PixelImage::probe(*bytes);
      validateDimensions(spec, probe.width, probe.height);
      kept.push_back(file);
    } catch (const std::exception&) {
      ++result.skipped;
    }
  }
  if (spec.maxFiles && static_cast<std::int64_t>(kept.size()) > *spec.maxFiles)
    kept.resize(static_cast<std::size_t>(*spec.maxFiles));

  const fs::path localeFolder = publishLocaleDirectory(platform, locale, spec);
  if (!spec.singleFile) {
    const fs::path slotFolder = assetfs::contained(localeFolder, localeFolder / spec.publishDir);
    if (kept.empty()) return result;
    fs::create_directories(slotFolder);
    const fs::path staging = slotFolder / publishTemporaryName();
    fs::create_directory(staging);
    try {
      for (std::size_t n = 0; n < kept.size(); ++n) {
        const std::string bytes = assetfs::readRegularFileOrThrow(kept[n], maxImageBytes);
        AtomicFile::write(publishableForm(bytes, kept[n]), staging / (std::to_string(n + 1) + ".png"));
      }
    } catch (...) {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
      throw;
    }
    std::error_code listError;
    fs::directory_iterator it(slotFolder, listError);
    if (!listError) {
      std::vector<fs::path> oldFiles;
      for (const fs::directory_entry& entry : it) {
        std::error_code statusError;
        if (entry.is_regular_file(statusError) && !entry.is_symlink(statusError)) oldFiles.push_back(entry.path());
      }
      for (const fs::path& old : oldFiles) fs::remove(old);
    }
    for (std::size_t n = 1; n <= kept.size(); ++n) {
      const std::string name = std::to_string(n) + ".png";
      fs::rename(staging / name, slotFolder / name);
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    result.copied = static_cast<std::int64_t>(kept.size());
    return result;
  }

  const fs::path target = assetfs::contained(localeFolder, localeFolder / (spec.publishDir + ".png"));
  const fs::path strayFolder = localeFolder / spec.publishDir;
  std::error_code folderError;
  if (fs::is_directory(fs::symlink_status(strayFolder, folderError))) fs::remove_all(strayFolder);
  if (kept.empty()) return result;
  fs::create_directories(localeFolder);
  const fs::path temporary = localeFolder / (publishTemporaryName() + ".png");
  try {
    const std::string bytes = assetfs::readRegularFileOrThrow(kept.front(), maxImageBytes);
    AtomicFile::write(publishableForm(bytes, kept.front()), temporary);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
  if (assetfs::entryExists(target)) fs::remove_all(target);
  fs::rename(temporary, target);
  result.copied = 1;
  result.source = kept.front();
  return result;
}

void AssetStore::deletePublished(const std::string& locale, const std::string& slot, const std::string& filename,
                                 Platform platform) const {
  const SlotSpec spec = requireSpec(platform, slot);
  if (!filenameRegex().matches(filename)) throw AssetError::badRequest("invalid filename '" + filename + "'");
  const fs::path localeFolder = publishLocaleDirectory(platform, locale, spec);
  fs::path target;
  if (spec.singleFile) {
    target = assetfs::contained(localeFolder, localeFolder / (spec.publishDir + ".png"));
  } else {
    const fs::path slotFolder = assetfs::contained(localeFolder, localeFolder / spec.publishDir);
    target = assetfs::contained(slotFolder, slotFolder / filename);
  }
  if (!assetfs::entryExists(target)) throw AssetError::notFound("not found: " + slot + "/" + filename);
  fs::remove(target);
}

}  // namespace tw
