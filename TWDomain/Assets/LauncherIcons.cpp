// Launcher-icon state: the master, the hash record of the last installation, and every expected
// icon file with its status.
#include "TWDomain/Assets/LauncherIcons.hpp"

#include <openssl/evp.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "TWCore/Base64.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/LauncherIconTables.hpp"
#include "TWDomain/Assets/PixelImage.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

struct IconCandidate {
  std::string group;
  std::string name;
  std::int64_t dim;
  fs::path file;
};

std::optional<std::string> readHashRecord(const fs::path& file) {
  const auto bytes = assetfs::readRegularFile(file, 4096);
  if (!bytes || !Regex::isValidUTF8(*bytes)) return std::nullopt;
  const std::size_t first = bytes->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const std::size_t last = bytes->find_last_not_of(" \t\r\n");
  return bytes->substr(first, last - first + 1);
}

bool isDirectoryAt(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool existsAt(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

std::string toString(LauncherIcons::EntryStatus status) {
  switch (status) {
    case LauncherIcons::EntryStatus::inSync:
      return "in_sync";
    case LauncherIcons::EntryStatus::stale:
      return "stale";
    case LauncherIcons::EntryStatus::missing:
      return "missing";
    case LauncherIcons::EntryStatus::unknown:
      return "unknown";
  }
  return "unknown";
}

std::optional<fs::path> LauncherIcons::sourceImage(const fs::path& projectRoot, Platform platform) {
  const auto images = AssetStore::imageURLs(projectRoot / launcher_tables::masterFolder(platform));
  if (images.empty()) return std::nullopt;
  return images.front();
}

fs::path LauncherIcons::hashRecordURL(const fs::path& projectRoot, Platform platform) {
  return projectRoot / TWPaths::projectStateFolderName / "launcher-source" /
         (platform == Platform::android ? "android.sha256" : "ios.sha256");
}

std::optional<std::string> LauncherIcons::fileDigest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> chunk(65536);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0F];
  }
  return out;
}

std::optional<std::string> LauncherIcons::thumbnail(const fs::path& file, std::int64_t maxSide) {
  try {
    PixelImage image = PixelImage::decode(assetfs::readRegularFileOrThrow(file, AssetStore::maxImageBytes));
    if (image.width > maxSide || image.height > maxSide) {
      const double scale = std::min(static_cast<double>(maxSide) / static_cast<double>(image.height),
                                    static_cast<double>(maxSide) / static_cast<double>(image.width));
      const auto newWidth = std::max<std::int64_t>(1, std::llround(static_cast<double>(image.width) * scale));
      const auto newHeight = std::max<std::int64_t>(1, std::llround(static_cast<double>(image.height) * scale));
      const bool premultiply = image.mode == PixelImage::Mode::rgba && image.minimumAlpha() < 255;
      if (premultiply) image = image.premultiplied();
      if (image.width != newWidth) image = image.resampledHorizontally(newWidth, ResampleFilter::lanczos3);
      if (image.height != newHeight) image = image.resampledVertically(newHeight, ResampleFilter::lanczos3);
      if (premultiply) image = image.unpremultiplied();
    }
    return base64Encoded(image.pngData());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string LauncherIcons::relativePath(const fs::path& file, const fs::path& root) {
  const std::string filePath = file.lexically_normal().string();
  std::string rootPath = root.lexically_normal().string();
  while (rootPath.size() > 1 && rootPath.ends_with('/')) rootPath.pop_back();
  if (filePath.starts_with(rootPath + "/")) return filePath.substr(rootPath.size() + 1);
  return filePath;
}

std::string LauncherIcons::groupLabel(const std::string& group) {
  if (group == "primary") return TW_L("primary", "Launcher icon group: the main Android launcher icon (ic_launcher)");
  if (group == "round") return TW_L("round", "Launcher icon group: Android round launcher icon (ic_launcher_round)");
  if (group == "foreground") return TW_L("foreground", "Launcher icon group: Android adaptive icon foreground layer");
  return group;
}

LauncherIcons::State LauncherIcons::state(const fs::path& projectRoot, Platform platform) {
  State result;
  result.platform = platform;
  const fs::path iconFolder = projectRoot / launcher_tables::iconFolder(platform);
  if (!isDirectoryAt(iconFolder)) {
    result.note = platform == Platform::android
                      ? TW_L("Android scaffold not present \u2014 no android/app/src/main/res directory.", "")
                      : TW_L("iOS scaffold not present \u2014 no AppIcon.appiconset directory.", "");
    return result;
  }
  std::vector<IconCandidate> candidates;
  if (platform == Platform::android) {
    for (const auto& [density, pixels] : launcher_tables::androidDensities()) {
      for (const auto& [kind, file] : launcher_tables::androidIconKinds()) {
        const fs::path path = iconFolder / density / file;
        if (kind != "primary" && !existsAt(path)) continue;
        candidates.push_back({kind, density + "/" + file, pixels, path});
      }
    }
  } else {
    for (const auto& icon : launcher_tables::iosIconGroups())
      candidates.push_back({icon.group, icon.file, icon.pixels, iconFolder / icon.file});
  }

  const auto master = sourceImage(projectRoot, platform);
  std::optional<std::string> digest;
  if (master) {
    digest = fileDigest(*master);
    result.source = Source{relativePath(*master, projectRoot), digest.value_or(""),
                           thumbnail(*master, 96).value_or("")};
  }
  const auto record = readHashRecord(hashRecordURL(projectRoot, platform));
  if (master) result.inSync = digest && record && *digest == *record;

  for (const IconCandidate& candidate : candidates) {
    Entry entry;
    entry.group = groupLabel(candidate.group);
    entry.name = candidate.name;
    entry.path = relativePath(candidate.file, projectRoot);
    entry.dim = candidate.dim;
    entry.exists = existsAt(candidate.file);
    if (entry.exists) {
      entry.thumbB64 = thumbnail(candidate.file, 96);
      entry.status = !result.inSync ? EntryStatus::unknown : (*result.inSync ? EntryStatus::inSync : EntryStatus::stale);
    } else {
      entry.status = EntryStatus::missing;
    }
    result.entries.push_back(std::move(entry));
  }
  return result;
}

}  // namespace tw
