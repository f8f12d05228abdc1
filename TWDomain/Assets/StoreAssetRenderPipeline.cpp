// Drawing the planned pages into a staging folder, promoting them into store-assets/, installing
// the launcher icons from the master and saving the config.
#include <algorithm>
#include <fstream>
#include <set>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/LauncherIcons.hpp"
#include "TWDomain/Assets/PageRasterizer.hpp"
#include "TWDomain/Assets/StoreAssetRenderError.hpp"
#include "TWDomain/Assets/StoreAssetRenderer.hpp"
#include "TWDomain/Assets/StoreAssetTemplates.hpp"
#include "TWDomain/ProjectJSONFile.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

void writePlainFile(const fs::path& target, const std::string& bytes) {
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw fs::filesystem_error("write", target, std::make_error_code(std::errc::io_error));
}

bool isStoreAssetConfig(const JSONValue& value) {
  const JSONValue* colors = value["colors"];
  return colors && colors->objectValue() && value["appName"];
}

}  // namespace

StoreAssetRenderer::RenderOutput StoreAssetRenderer::render(const StoreAssetPlan& plan, const fs::path& staging,
                                                            PageRasterizer& rasterizer, const Progress& progress,
                                                            std::stop_token stop) const {
  fs::create_directories(staging);
  std::vector<std::string> fonts;
  try {
    fonts = templates_->fonts();
  } catch (const std::exception&) {
  }
  const std::int64_t total = static_cast<std::int64_t>(plan.items.size()) + (plan.installLauncher ? 1 : 0);
  RenderOutput output;
  std::set<std::string> missing;
  std::int64_t drawn = 0;
  const auto draw = [&](const std::string& html, std::int64_t width, std::int64_t height, const fs::path& target) {
    if (stop.stop_requested()) throw StoreAssetRenderError::cancelled();
    RasterizedPage page = rasterizer.rasterize(html, width, height, fonts, stop);
    missing.insert(page.missingFonts.begin(), page.missingFonts.end());
    writePlainFile(target, page.png);
  };

  for (const StoreAssetPlanItem& item : plan.items) {
    if (progress) progress(drawn, total, item.relativePath);
    std::string html;
    if (item.slot == "icon") {
      html = templates_->call("__twIcon", {item.locale, std::to_string(item.width)});
    } else if (item.slot == "featureGraphic") {
      html = templates_->call("__twFeatureGraphic", {item.locale});
    } else {
      const auto dimension = templates_->dimension(item.deviceType, item.storeKey);
      if (!dimension) continue;
      html = templates_->screenshotHTML(item.locale, item.index - 1, dimension->deviceType, dimension->storeKey);
    }
    const fs::path target = containedURL(item.relativePath, staging);
    draw(html, item.width, item.height, target);
    output.staged[item.relativePath] = target;
    ++drawn;
  }

  if (plan.installLauncher) {
    if (progress) progress(drawn, total, "launcher icon");
    const fs::path master = staging / ".launcher-source.png";
    const auto appStoreIcon = std::find_if(plan.items.begin(), plan.items.end(), [&](const StoreAssetPlanItem& item) {
      return item.slot == "icon" && item.locale == plan.primaryLocale && item.width == 1024;
    });
    if (appStoreIcon != plan.items.end() && output.staged.contains(appStoreIcon->relativePath)) {
      std::error_code ignored;
      fs::remove(master, ignored);
      fs::copy_file(output.staged.at(appStoreIcon->relativePath), master);
    } else {
      draw(templates_->call("__twIcon", {plan.primaryLocale, "1024"}), 1024, 1024, master);
    }
    output.launcherMaster = master;
  }
  output.missingFonts.assign(missing.begin(), missing.end());
  return output;
}

fs::path StoreAssetRenderer::containedURL(const std::string& relativePath, const fs::path& root) {
  std::string rootPath = root.lexically_normal().string();
  while (rootPath.size() > 1 && rootPath.ends_with('/')) rootPath.pop_back();
  const fs::path candidate = (root / relativePath).lexically_normal();
  if (!candidate.string().starts_with(rootPath + "/"))
    throw StoreAssetRenderError::invalidConfig({relativePath + " is outside store-assets/"});
  // Nor through a link inside the folder.
  try {
    return PathContainment::resolve(root, candidate, relativePath);
  } catch (const std::exception&) {
    throw StoreAssetRenderError::invalidConfig({relativePath + " is outside store-assets/"});
  }
}

StoreAssetRenderer::PromoteResult StoreAssetRenderer::promote(const StoreAssetPlan& plan,
                                                              const std::map<std::string, fs::path>& staged,
                                                              const fs::path& storeAssets) {
  PromoteResult result;
  for (const StoreAssetPlanItem& item : plan.items) {
    const auto found = staged.find(item.relativePath);
    if (found == staged.end()) continue;
    const fs::path destination = containedURL(item.relativePath, storeAssets);
    fs::create_directories(destination.parent_path());
    if (item.staleRelativePath) {
      const fs::path stale = containedURL(*item.staleRelativePath, storeAssets);
      if (fs::is_regular_file(fs::symlink_status(stale))) {
        fs::remove(stale);
        result.removedStale.push_back(*item.staleRelativePath);
      }
    }
    fs::rename(found->second, destination);  // replaces an existing page in one step
    result.written.push_back(item.relativePath);
  }
  for (const std::string& extra : plan.extraStaleRelativePaths) {
    if (std::find(result.written.begin(), result.written.end(), extra) != result.written.end()) continue;
    const fs::path stale = containedURL(extra, storeAssets);
    if (fs::is_regular_file(fs::symlink_status(stale))) {
      fs::remove(stale);
      result.removedStale.push_back(extra);
    }
  }
  return result;
}

std::vector<Platform> StoreAssetRenderer::installLauncherIcon(const fs::path& master, const fs::path& projectRoot) {
  std::error_code error;
  if (!fs::exists(master, error)) return {};
  LauncherIcons::generate(projectRoot, master, std::nullopt, std::nullopt);
  std::vector<Platform> recorded;
  for (const Platform platform : {Platform::android, Platform::ios}) {
    if (const auto source = LauncherIcons::sourceImage(projectRoot, platform)) {
      LauncherIcons::writeHashRecords(projectRoot, *source, {platform});
      recorded.push_back(platform);
    }
  }
  return recorded;
}

std::optional<fs::path> StoreAssetRenderer::saveConfig(const JSONValue& config, const fs::path& projectRoot,
                                                       std::chrono::system_clock::time_point now) {
  JSONValue::Object members;
  if (const auto* object = config.objectValue()) members = *object;
  members.erase("only");
  if (const auto found = members.find("projectRoot"); found != members.end()) {
    const std::string* root = found->second.stringPointer();
    if (root && !root->empty() && *root != projectRoot.string()) found->second = JSONValue(projectRoot.string());
  }
  const fs::path target = savedConfigURL(projectRoot);
  std::optional<fs::path> backup;
  // A file that cannot be read (too large, not a regular file) is reported, never replaced.
  if (const std::optional<std::string> bytes = ProjectJSONFile::read(target, false)) {
    try {
      const JSONValue previous = JSONValue::parse(*bytes);
      if (!isStoreAssetConfig(previous)) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        backup = target.parent_path() / (".skill-config." + std::to_string(seconds) + ".bak.json");
        fs::copy_file(target, *backup, fs::copy_options::overwrite_existing);
      }
    } catch (const JSONParseError&) {
    }
  }
  fs::create_directories(target.parent_path());
  AtomicFile::write(JSONValue(std::move(members)).encoded(true) + "\n", target);
  return backup;
}

}  // namespace tw
