#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// How far an app's iOS side is set up for a deploy: the Xcode project's bundle id and team, the
// fastlane Appfile, a current Fastfile with the deploy lanes, a Gemfile with fastlane, and an App
// Store Connect API key. Judged from files only; never fails.
struct IosSetupReadiness {
  struct Component {
    enum class Kind { ok, missing, invalid };
    Kind kind = Kind::missing;
    std::string detail;  // invalid only

    static Component ok() { return {Kind::ok, {}}; }
    static Component missing() { return {Kind::missing, {}}; }
    static Component invalid(std::string detail) { return {Kind::invalid, std::move(detail)}; }
    bool isOk() const { return kind == Kind::ok; }
    bool operator==(const Component&) const = default;
  };

  static constexpr std::array<std::string_view, 4> requiredLanes = {"ios_metadata_only", "ios_testflight",
                                                                    "ios_app_store", "ios_promote_to_production"};
  static constexpr std::int64_t requiredFastfileVersion = 5;

  Component pbxprojTeam;
  Component pbxprojBundle;
  Component appfile;
  Component fastfile;
  Component gemfile;
  Component ascKey;
  std::optional<std::int64_t> fastfileVersion;

  bool operator==(const IosSetupReadiness&) const = default;

  // With the configured App Store Connect key path or glob: the key itself is judged.
  static IosSetupReadiness evaluate(const std::filesystem::path& projectRoot,
                                    const std::optional<std::string>& ascKeyGlob);
  static IosSetupReadiness evaluate(const std::filesystem::path& projectRoot, bool keyConfigured);
  static IosSetupReadiness evaluate(const std::filesystem::path& projectRoot, Component ascKey);

  bool signingOk() const;
  bool fastlaneOk() const;
  bool allOk() const;
  std::optional<std::string> signingProblem() const;
  std::optional<std::string> fastlaneProblem() const;
  std::string summaryLine() const;
  bool setupMissing() const;
  bool isMissing() const { return setupMissing(); }

  // The DEVELOPMENT_TEAM set in ios/Flutter/Release.xcconfig, or nothing.
  static std::optional<std::string> xcconfigTeam(const std::filesystem::path& projectRoot);
  // One xcconfig line -> the team id it sets.
  static std::optional<std::string> parseTeamLine(std::string_view line);
  // The key file a configured path or glob names: the first match, or nothing.
  static std::optional<std::string> resolveKeyPath(const std::optional<std::string>& glob);
};

}  // namespace tw
