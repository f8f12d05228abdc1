#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The Android application id an app module's Gradle build file sets: a string literal, or a
// simple string variable defined earlier in the same file (`def`, `val`, `ext.`, `project.ext`,
// an `ext { }` block). Anything else is unknown with the reason, never a guess.
struct GradleApplicationId {
  std::optional<std::string> id;
  // Why a build file that sets an applicationId gave no id.
  std::optional<std::string> unknownReason;

  bool operator==(const GradleApplicationId&) const = default;

  // "android/app/build.gradle.kts", then "android/app/build.gradle": the first that yields an id;
  // a file that sets one in a way not read leaves its reason when no later file yields one.
  static GradleApplicationId read(const std::filesystem::path& project);
  // One build file's text; `fileName` names it in the reason.
  static GradleApplicationId fromText(std::string_view text, std::string_view fileName);
};

}  // namespace tw
