#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/Digest.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"

namespace tw {

// One kind of store image on one platform, with its size rules and folders.
struct SlotSpec {
  std::string slot;
  std::string sourceDir;   // under store-assets/
  std::string publishDir;  // folder (multi-file) or base name (single-file) in the fastlane locale folder
  std::optional<std::int64_t> exactWidth;
  std::optional<std::int64_t> exactHeight;
  std::optional<std::int64_t> minDim;
  std::optional<std::int64_t> maxDim;
  std::optional<double> maxAspect;
  std::optional<std::int64_t> maxFiles;
  bool singleFile = false;
  std::vector<std::pair<std::int64_t, std::int64_t>> alternateSizes;

  bool operator==(const SlotSpec&) const = default;
  JSONValue toJSON() const;
};

// One stored image.
struct AssetFile {
  std::string filename;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t bytes = 0;
  double mtime = 0;
  std::string hash;  // first 16 hex digits of the SHA-256

  bool operator==(const AssetFile&) const = default;
  JSONValue toJSON() const;
  // Every key required; throws JSONDecodeError-like std::invalid_argument otherwise.
  static AssetFile fromJSON(const JSONValue& value);
};

// The error of every asset operation; what() is the user-facing message.
class AssetError : public std::runtime_error {
 public:
  enum class Kind { badRequest, notFound, unprocessable };

  static AssetError badRequest(std::string message) { return {Kind::badRequest, std::move(message)}; }
  static AssetError notFound(std::string message) { return {Kind::notFound, std::move(message)}; }
  static AssetError unprocessable(std::string message) { return {Kind::unprocessable, std::move(message)}; }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  bool operator==(const AssetError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

 private:
  AssetError(Kind kind, std::string message) : std::runtime_error(message), kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

struct AssetSlots {
  AssetSlots() = delete;
  static const std::map<std::string, SlotSpec>& specs(Platform platform);
  static const std::vector<std::string>& order(Platform platform);
  static std::optional<SlotSpec> spec(Platform platform, const std::string& slot);
  static const std::map<std::string, std::vector<std::string>>& androidToIosMirror();
  static const std::map<std::string, std::vector<std::string>>& iosToAndroidMirror();
  // The platform's store icon slot: "icon" or "appStoreIcon1024".
  static std::string storeIconSlot(Platform platform);
};

}  // namespace tw
