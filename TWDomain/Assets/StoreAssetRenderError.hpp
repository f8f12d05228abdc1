#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace tw {

// The error of the store-art render path; what() is the user-facing message.
class StoreAssetRenderError : public std::runtime_error {
 public:
  enum class Kind {
    templatesMissing,
    engine,
    templateFailed,
    invalidConfig,
    foreignConfig,
    rasterize,
    noSavedConfig,
    nothingToRender,
    cancelled
  };

  static StoreAssetRenderError templatesMissing(std::string path) { return {Kind::templatesMissing, {std::move(path)}}; }
  static StoreAssetRenderError engine(std::string text) { return {Kind::engine, {std::move(text)}}; }
  static StoreAssetRenderError templateFailed(std::string text) { return {Kind::templateFailed, {std::move(text)}}; }
  static StoreAssetRenderError invalidConfig(std::vector<std::string> problems) { return {Kind::invalidConfig, std::move(problems)}; }
  static StoreAssetRenderError foreignConfig(std::vector<std::string> keys) { return {Kind::foreignConfig, std::move(keys)}; }
  static StoreAssetRenderError rasterize(std::string text) { return {Kind::rasterize, {std::move(text)}}; }
  static StoreAssetRenderError noSavedConfig() { return {Kind::noSavedConfig, {}}; }
  static StoreAssetRenderError nothingToRender() { return {Kind::nothingToRender, {}}; }
  static StoreAssetRenderError cancelled() { return {Kind::cancelled, {}}; }

  Kind kind() const { return kind_; }
  // The text (one entry), the problems or the keys.
  const std::vector<std::string>& payload() const { return payload_; }
  bool operator==(const StoreAssetRenderError& other) const {
    return kind_ == other.kind_ && payload_ == other.payload_;
  }

 private:
  StoreAssetRenderError(Kind kind, std::vector<std::string> payload);
  Kind kind_;
  std::vector<std::string> payload_;
};

}  // namespace tw
