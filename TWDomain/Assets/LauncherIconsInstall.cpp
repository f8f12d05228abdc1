// Launcher-icon installation: every icon resampled from the master, then the hash records.
#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/LauncherIconTables.hpp"
#include "TWDomain/Assets/LauncherIcons.hpp"
#include "TWDomain/Assets/PixelImage.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

bool folderExists(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool anyEntryAt(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// One icon; a failure leaves that icon as it was and the next one follows.
void renderIconQuietly(const fs::path& image, const fs::path& target, std::int64_t size, bool flatten) {
  try {
    LauncherIcons::renderIcon(image, target, size, flatten);
  } catch (const std::exception&) {
  }
}

}  // namespace

void LauncherIcons::renderIcon(const fs::path& image, const fs::path& target, std::int64_t size, bool flatten) {
  PixelImage icon = PixelImage::decode(assetfs::readRegularFileOrThrow(image, AssetStore::maxImageBytes));
  if (flatten) icon = icon.flattenedOnWhite();
  const bool premultiply = icon.mode == PixelImage::Mode::rgba && icon.minimumAlpha() < 255;
  if (premultiply) icon = icon.premultiplied();
  if (icon.width != size) icon = icon.resampledHorizontally(size, ResampleFilter::lanczos3);
  if (icon.height != size) icon = icon.resampledVertically(size, ResampleFilter::lanczos3);
  if (premultiply) icon = icon.unpremultiplied();
  AtomicFile::write(icon.pngData(), target);
}

void LauncherIcons::generate(const fs::path& projectRoot, const fs::path& image, std::optional<Platform> platform,
                             const std::optional<fs::path>& hashSource) {
  std::error_code error;
  if (!fs::exists(image, error) || fs::is_directory(image, error)) return;

  const fs::path resFolder = projectRoot / launcher_tables::iconFolder(Platform::android);
  if (folderExists(resFolder)) {
    for (const auto& [density, pixels] : launcher_tables::androidDensities()) {
      const fs::path densityFolder = resFolder / density;
      fs::create_directories(densityFolder, error);
      renderIconQuietly(image, densityFolder / "ic_launcher.png", pixels, false);
      for (const char* optional : {"ic_launcher_round.png", "ic_launcher_foreground.png"})
        if (anyEntryAt(densityFolder / optional)) renderIconQuietly(image, densityFolder / optional, pixels, false);
    }
  }
  const fs::path recordSource = hashSource.value_or(image);
  if (platform == Platform::android) {
    writeHashRecords(projectRoot, recordSource, {Platform::android});
    return;
  }

  const fs::path iconSet = projectRoot / launcher_tables::iconFolder(Platform::ios);
  if (folderExists(iconSet)) {
    for (const auto& [file, pixels] : launcher_tables::iosIconFiles()) renderIconQuietly(image, iconSet / file, pixels, true);
  }
  const fs::path webIcons = projectRoot / "web/icons";
  if (folderExists(webIcons)) {
    for (const auto& [file, pixels] : launcher_tables::webIconFiles())
      if (anyEntryAt(webIcons / file)) renderIconQuietly(image, webIcons / file, pixels, false);
    if (anyEntryAt(projectRoot / "web/favicon.png")) renderIconQuietly(image, projectRoot / "web/favicon.png", 16, false);
  }
  const fs::path macosSet = projectRoot / "macos/Runner/Assets.xcassets/AppIcon.appiconset";
  if (folderExists(macosSet)) {
    for (const auto& [file, pixels] : launcher_tables::macosIconFiles())
      if (anyEntryAt(macosSet / file)) renderIconQuietly(image, macosSet / file, pixels, false);
  }
  writeHashRecords(projectRoot, recordSource, {Platform::android, Platform::ios});
}

void LauncherIcons::writeHashRecords(const fs::path& projectRoot, const fs::path& file,
                                     const std::vector<Platform>& platforms) {
  const auto digest = fileDigest(file);
  if (!digest || platforms.empty()) return;
  for (const Platform platform : platforms) {
    const fs::path record = hashRecordURL(projectRoot, platform);
    std::error_code error;
    fs::create_directories(record.parent_path(), error);
    try {
      AtomicFile::writeString(*digest + "\n", record);
    } catch (const std::exception&) {
    }
  }
}

std::int64_t LauncherIcons::installedCount(const fs::path& projectRoot, Platform platform) {
  const fs::path folder = projectRoot / launcher_tables::iconFolder(platform);
  if (!folderExists(folder)) return 0;
  std::int64_t count = 0;
  if (platform == Platform::android) {
    for (const auto& [density, pixels] : launcher_tables::androidDensities())
      for (const auto& [kind, file] : launcher_tables::androidIconKinds())
        if (anyEntryAt(folder / density / file)) ++count;
  } else {
    for (const auto& [file, pixels] : launcher_tables::iosIconFiles())
      if (anyEntryAt(folder / file)) ++count;
  }
  return count;
}

LauncherIcons::InstallResult LauncherIcons::install(const fs::path& projectRoot, Platform platform) {
  const auto master = sourceImage(projectRoot, platform);
  if (!master)
    throw AssetError::badRequest(TW_L("no source 1024 found for platform ", "Launcher icon install") +
                                 std::string(toString(platform)));
  generate(projectRoot, *master, platform, std::nullopt);
  return {installedCount(projectRoot, platform), fileDigest(*master).value_or("")};
}

}  // namespace tw
