#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// Runs the store-art template script of the shipped skill in a JavaScript context and asks it for
// page sizes and the HTML of each page. One instance owns one context; use it from one thread at
// a time.
class StoreAssetTemplates {
 public:
  struct Dimension {
    std::string deviceType;
    std::string storeKey;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string label;
    bool operator==(const Dimension&) const = default;
  };

  // The template's file reads are limited to this size.
  static constexpr std::int64_t maxReadBytes = 16 * 1024 * 1024;

  // Loads the script; `readableRoots` are the folders the script may read from besides the
  // project root handed to setConfig. Throws StoreAssetRenderError.
  explicit StoreAssetTemplates(const std::filesystem::path& scriptURL,
                               std::vector<std::filesystem::path> readableRoots = {});
  ~StoreAssetTemplates();
  StoreAssetTemplates(const StoreAssetTemplates&) = delete;
  StoreAssetTemplates& operator=(const StoreAssetTemplates&) = delete;

  void setConfig(const JSONValue& config, const std::filesystem::path& projectRoot);
  std::int64_t screenCount(const std::string& locale);
  std::optional<Dimension> dimension(const std::string& deviceType, const std::string& storeKey) const;
  const std::vector<Dimension>& dimensions() const { return dimensions_; }
  std::vector<std::string> fonts();
  std::string screenshotHTML(const std::string& locale, std::int64_t index, const std::string& deviceType,
                             const std::string& storeKey);
  std::string call(const std::string& name, const std::vector<std::string>& arguments);
  void evaluate(const std::string& script, const std::string& sourceName);

  // The path a script may read, or nothing: relative paths count from the project root, and the
  // result must lie inside the project or one of the readable roots.
  std::optional<std::filesystem::path> readablePath(const std::string& path) const;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
  std::vector<Dimension> dimensions_;
  std::vector<std::filesystem::path> readableRoots_;
  std::optional<std::filesystem::path> projectRoot_;
};

}  // namespace tw
