#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Assets/StoreAssetOnly.hpp"

namespace tw {

class PageRasterizer;
class StoreAssetTemplates;

struct StoreAssetPlanItem {
  std::string slot;
  std::string locale;
  std::int64_t index = 1;
  std::string deviceType;
  std::string storeKey;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string relativePath;
  std::optional<std::string> staleRelativePath;
  bool operator==(const StoreAssetPlanItem&) const = default;
};

struct StoreAssetPlan {
  std::vector<StoreAssetPlanItem> items;
  std::vector<std::string> locales;
  std::string primaryLocale;
  bool installLauncher = false;
  std::vector<std::string> extraStaleRelativePaths;
  bool operator==(const StoreAssetPlan&) const = default;
};

struct StoreAssetSlot {
  StoreAssetSlot() = delete;
  static const std::vector<std::pair<std::string, std::string>>& screenshotSlots();  // device type, slot
  static const std::vector<std::string>& all();
  static const std::map<std::string, std::string>& appStoreScreenshotFolders();
};

// One request to render store art: a project, a config, a filter and the loaded template host.
class StoreAssetRenderer {
 public:
  struct RenderOutput {
    std::map<std::string, std::filesystem::path> staged;
    std::optional<std::filesystem::path> launcherMaster;
    std::vector<std::string> missingFonts;
  };
  struct PromoteResult {
    std::vector<std::string> written;
    std::vector<std::string> removedStale;
    bool operator==(const PromoteResult&) const = default;
  };
  // (pages drawn, total, label)
  using Progress = std::function<void(std::int64_t, std::int64_t, const std::string&)>;

  // At most this many screens per locale are planned.
  static constexpr std::int64_t maxScreens = 20;

  static std::unique_ptr<StoreAssetRenderer> make(const std::filesystem::path& scriptURL, const JSONValue& config,
                                                   const std::filesystem::path& projectRoot,
                                                   const std::optional<StoreAssetOnly>& onlyOverride);
  ~StoreAssetRenderer();

  // Throws noSavedConfig when there is no file, ProjectJSONFile::Unreadable when it cannot be read.
  static JSONValue loadSavedConfig(const std::filesystem::path& projectRoot);
  static std::filesystem::path savedConfigURL(const std::filesystem::path& projectRoot);
  static std::optional<std::filesystem::path> templatesScriptURL(const std::optional<std::filesystem::path>& skills);
  static std::filesystem::path storeAssetsDirectory(const std::filesystem::path& projectRoot);

  std::vector<std::string> validate() const;
  std::string primaryLocale() const;
  std::vector<std::string> locales() const;
  std::optional<std::string> matchLocale(const std::string& code) const;
  StoreAssetPlan plan() const;

  RenderOutput render(const StoreAssetPlan& plan, const std::filesystem::path& staging, PageRasterizer& rasterizer,
                      const Progress& progress, std::stop_token stop) const;
  static PromoteResult promote(const StoreAssetPlan& plan, const std::map<std::string, std::filesystem::path>& staged,
                               const std::filesystem::path& storeAssets);
  static std::vector<Platform> installLauncherIcon(const std::filesystem::path& master,
                                                   const std::filesystem::path& projectRoot);
  // Throws ProjectJSONFile::Unreadable, writing nothing, when the file it would replace cannot be read.
  static std::optional<std::filesystem::path> saveConfig(const JSONValue& config, const std::filesystem::path& projectRoot,
                                                         std::chrono::system_clock::time_point now);
  static std::filesystem::path containedURL(const std::string& relativePath, const std::filesystem::path& root);

  const std::filesystem::path& projectRoot() const { return projectRoot_; }
  const JSONValue& config() const { return config_; }
  const std::optional<StoreAssetOnly>& only() const { return only_; }

 private:
  StoreAssetRenderer(std::filesystem::path projectRoot, JSONValue config, std::optional<StoreAssetOnly> only,
                     std::optional<StoreAssetOnly> onlyOverride, std::unique_ptr<StoreAssetTemplates> templates);

  std::filesystem::path projectRoot_;
  JSONValue config_;
  std::optional<StoreAssetOnly> only_;
  std::optional<StoreAssetOnly> onlyOverride_;
  std::unique_ptr<StoreAssetTemplates> templates_;
};

}  // namespace tw
