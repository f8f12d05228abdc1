// Mirroring source images between the two platforms' slots, fitted to the target size.
#include "TWCore/AtomicFile.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/MirrorResize.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWDomain/LocaleMap.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::vector<std::string>>& mirrorMapFrom(Platform from) {
  return from == Platform::android ? AssetSlots::androidToIosMirror() : AssetSlots::iosToAndroidMirror();
}

std::string platformWord(Platform platform) { return platform == Platform::android ? "android" : "ios"; }

std::vector<fs::path> filesNamed(std::vector<fs::path> files, const std::optional<std::string>& filename) {
  if (!filename) return files;
  std::erase_if(files, [&](const fs::path& file) { return file.filename().string() != *filename; });
  return files;
}

bool isExistingFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

std::string AssetStore::mirrorTargetName(std::string_view filename, Platform to) {
  const fs::path path{std::string(filename)};
  std::string stem = path.stem().string();
  const auto locale = localeSuffix(filename);
  if (!locale) return stem + ".png";
  if (stem.ends_with("_" + *locale)) stem.resize(stem.size() - locale->size() - 1);
  std::string translated = *locale;
  if (to == Platform::ios) {
    translated = LocaleMap::ascLocale(*locale);
  } else if (const auto found = LocaleMap::ascToPlay().find(*locale); found != LocaleMap::ascToPlay().end()) {
    translated = found->second;
  }
  return stem + "_" + translated + ".png";
}

AssetStore::Counts AssetStore::mirror(Platform from, Platform to, const std::optional<std::string>& fromSlot,
                                      const std::optional<std::string>& fromFilename) const {
  if (from == to) throw AssetError::badRequest("from and to platforms must differ");
  if (fromFilename && !fromSlot) throw AssetError::badRequest("from_filename requires from_slot");
  const auto& map = mirrorMapFrom(from);
  if (fromSlot && !map.contains(*fromSlot))
    throw AssetError::badRequest("'" + *fromSlot + "' has no mirror target on " + platformWord(to));

  Counts result;
  for (const std::string& slot : AssetSlots::order(from)) {
    const auto entry = map.find(slot);
    if (entry == map.end() || (fromSlot && *fromSlot != slot)) continue;
    const std::vector<std::string>& targets = entry->second;
    for (const std::string& target : targets) result.try_emplace(target, 0);

    fs::path sourceFolder;
    try {
      sourceFolder = storeAssetsURL(*AssetSlots::spec(from, slot));
    } catch (const AssetError&) {
      continue;
    }
    if (!isExistingFolder(sourceFolder)) continue;
    std::vector<fs::path> files = imageURLs(sourceFolder);
    if (fromFilename) {
      if (!filenameRegex().matches(*fromFilename))
        throw AssetError::badRequest("invalid filename '" + *fromFilename + "'");
      files = filesNamed(std::move(files), fromFilename);
      if (files.empty()) throw AssetError::notFound("not found: " + slot + "/" + *fromFilename);
    }
    if (files.empty()) continue;

    for (const std::string& target : targets) {
      const SlotSpec spec = *AssetSlots::spec(to, target);
      if (!spec.exactWidth || !spec.exactHeight) continue;
      const fs::path targetFolder = storeAssetsURL(spec);
      std::int64_t count = 0;
      for (const fs::path& file : files) {
        PixelImage image;
        try {
          image = PixelImage::decode(assetfs::readRegularFileOrThrow(file, maxImageBytes));
        } catch (const std::exception&) {
          continue;  // unreadable or undecodable sources are skipped
        }
        PixelImage fitted;
        try {
          fitted = MirrorResize::fit(image, *spec.exactWidth, *spec.exactHeight);
        } catch (const MirrorResize::MirrorError& error) {
          throw AssetError::unprocessable(error.what());
        }
        const std::string name = mirrorTargetName(file.filename().string(), to);
        if (!filenameRegex().matches(name)) throw AssetError::badRequest("invalid filename '" + name + "'");
        const fs::path destination = assetfs::contained(targetFolder, targetFolder / name);
        AtomicFile::write(fitted.droppingAlpha().pngData(), destination);
        ++count;
      }
      result[target] = count;
    }
  }
  return result;
}

std::int64_t AssetStore::mirrorTargetFileCount(Platform from, Platform to, const std::optional<std::string>& fromSlot,
                                               const std::optional<std::string>& fromFilename) const {
  if (from == to) return 0;
  const auto& map = mirrorMapFrom(from);
  std::int64_t total = 0;
  for (const std::string& slot : AssetSlots::order(from)) {
    const auto entry = map.find(slot);
    if (entry == map.end() || (fromSlot && *fromSlot != slot)) continue;
    fs::path sourceFolder;
    try {
      sourceFolder = storeAssetsURL(*AssetSlots::spec(from, slot));
    } catch (const AssetError&) {
      continue;
    }
    const std::vector<fs::path> files = filesNamed(imageURLs(sourceFolder), fromFilename);
    if (files.empty()) continue;
    for (const std::string& target : entry->second) {
      const SlotSpec spec = *AssetSlots::spec(to, target);
      if (!spec.exactWidth || !spec.exactHeight) continue;
      fs::path targetFolder;
      try {
        targetFolder = storeAssetsURL(spec);
      } catch (const AssetError&) {
        continue;
      }
      for (const fs::path& file : files)
        if (assetfs::entryExists(targetFolder / mirrorTargetName(file.filename().string(), to))) ++total;
    }
  }
  return total;
}

}  // namespace tw
