#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The iOS screenshot tree ios/fastlane/screenshots/<locale>/<folder>/<n>.<ext>: which device
// classes a requested class stands for, the folder of each class, and its display type.
struct ScreenshotFolders {
  ScreenshotFolders() = delete;

  // "iphone-67" stands for the 6.9-inch class, "ipad-pro-3gen-129" for both 13-inch iPad
  // classes; every other class for itself.
  static std::vector<std::string> candidateClasses(const std::string& requested);
  // The class with every "-" removed ("iphone-6-9" -> "iphone69").
  static std::string projectFolder(std::string_view deviceClass);
  // The App Store Connect display type of a device class, or nothing.
  static std::optional<std::string> displayType(std::string_view deviceClass);
  // "_" + display type + "_", as deliver puts it in screenshot file names.
  static std::string token(std::string_view displayType);
  // png, jpg or jpeg, in any letter case.
  static bool isScreenshotFile(const std::filesystem::path& path);
  // The lower-cased extension without its dot.
  static std::string lowerExtension(const std::filesystem::path& path);
};

// The images already in the folders that receive `targets` that are not among them, sorted.
std::vector<std::filesystem::path> staleScreenshotFiles(const std::vector<std::filesystem::path>& targets);

}  // namespace tw
