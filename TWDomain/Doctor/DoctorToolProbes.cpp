// The doctor's "CLI tools" section: the outside tools, the Android SDK and Xcode, each with a fix
// where one is missing.
#include <unistd.h>

#include <cstdlib>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SettingsPatch.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Doctor/DoctorProbeEngine.hpp"
#include "TWDomain/Doctor/InstallCommands.hpp"
#include "TWDomain/Signing/SigningSetup.hpp"
#include "TWExecution/RubyGemBins.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kXcodeStorePage = "macappstore://apps.apple.com/app/id497799835";
constexpr const char* kHomebrewPage = "https://brew.sh";
constexpr const char* kHomebrewHost = "brew.sh";

DoctorProbe toolProbe(std::string id, std::string label, std::string status, std::string detail,
                      std::optional<std::string> fixCommand = std::nullopt,
                      std::optional<std::string> fixUrl = std::nullopt) {
  return DoctorProbe{std::move(id),         std::move(label),    std::move(status), std::move(detail),
                     std::move(fixCommand), std::move(fixUrl), std::nullopt};
}

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool existsAt(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> installCommand(InstallCommands::Tool tool, bool onMac) {
  return InstallCommands::command(tool, onMac);
}

}  // namespace

DoctorProbe DoctorProbeEngine::pullFastlaneProbe(
    const std::optional<std::variant<PullDownloads::FastlaneResolution, std::string>>& outcome, bool onMac) {
  const std::string label = TW_L("fastlane (ASC/Play pulls)", "Doctor probe");
  if (!outcome) return toolProbe("cli.fastlane_pull", label, "skipped", TW_L("not probed", "Doctor probe"));
  if (const std::string* error = std::get_if<std::string>(&*outcome))
    return toolProbe("cli.fastlane_pull", label, "fail", *error);
  const auto& resolution = std::get<PullDownloads::FastlaneResolution>(*outcome);
  std::string detail = resolution.resolution;
  if (resolution.gemsVersion) detail += " · gems " + *resolution.gemsVersion;
  detail += resolution.rubyVersion ? " · ruby " + *resolution.rubyVersion
                                   : " · " + TW_L("ruby version unknown", "Doctor probe");
  if (resolution.gemsVersion && resolution.rubyVersion &&
      !RubyGemBins::compareVersions(*resolution.gemsVersion, *resolution.rubyVersion)) {
    return toolProbe("cli.fastlane_pull", label, "warn",
                     detail + TW_L(" — the wrapper lives in the gems/", "Doctor probe") + *resolution.gemsVersion +
                         TW_L(" dir but the Ruby that runs pulls is ", "Doctor probe") + *resolution.rubyVersion +
                         (onMac ? TW_L("; `brew cleanup` removes that dir. Reinstall fastlane under the current Ruby.",
                                       "Doctor probe")
                                : TW_L("; a Ruby upgrade leaves that dir behind. Reinstall fastlane under the current "
                                       "Ruby.",
                                       "Doctor probe")),
                     "gem install fastlane");
  }
  return toolProbe("cli.fastlane_pull", label, "ok", detail);
}

DoctorProbe DoctorProbeEngine::xcodeProbe(const std::optional<std::string>& developerDir, bool xcodeAppExists) {
  const std::string label = "Xcode";
  if (developerDir && !developerDir->empty() && developerDir->find("CommandLineTools") == std::string::npos)
    return toolProbe("cli.xcrun", label, "ok", *developerDir);
  if (developerDir && !developerDir->empty()) {
    if (xcodeAppExists) {
      return toolProbe("cli.xcrun", label, "warn",
                       TW_L("Xcode is installed but the command line tools are selected — iOS builds need Xcode "
                            "selected.",
                            "Doctor probe"),
                       "sudo xcode-select --switch /Applications/Xcode.app/Contents/Developer && sudo xcodebuild "
                       "-runFirstLaunch");
    }
    return toolProbe("cli.xcrun", label, "warn",
                     TW_L("Only Apple's command line tools are installed — install Xcode from the App Store for iOS "
                          "apps.",
                          "Doctor probe"),
                     std::nullopt, kXcodeStorePage);
  }
  return toolProbe("cli.xcrun", label, "warn",
                   TW_L("Xcode isn't installed — needed for iOS apps. Install it from the App Store (Android-only? you "
                        "can ignore this).",
                        "Doctor probe"),
                   std::nullopt, kXcodeStorePage);
}

DoctorProbe DoctorProbeEngine::keytoolProbe(const std::optional<std::string>& path, bool onMac) {
  const std::string label = TW_L("Java (keytool)", "Doctor probe");
  if (path) return toolProbe("cli.keytool", label, "ok", *path);
  return toolProbe("cli.keytool", label, "warn",
                   TW_L("Java's keytool wasn't found — it creates Android upload keys. Android Studio includes it; "
                        "installing Android Studio is enough.",
                        "Doctor probe"),
                   installCommand(InstallCommands::Tool::androidStudio, onMac));
}

fs::path DoctorProbeEngine::androidSDKRoot(const std::map<std::string, std::string>& environment, const fs::path& home) {
  for (const char* name : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
    auto value = environment.find(name);
    if (value != environment.end() && !value->second.empty()) return TWConfig::expandingTilde(value->second);
  }
#ifdef __APPLE__
  return home / "Library" / "Android" / "sdk";
#else
  return home / "Android" / "Sdk";  // where Android Studio puts it on Linux
#endif
}

DoctorProbe DoctorProbeEngine::androidSDKProbe(const fs::path& sdk, bool onMac) {
  const std::string label = TW_L("Android SDK tools", "Doctor probe");
  const std::string shown = CredentialPath::abbreviated(sdk.string());
  if (!existsAt(sdk)) {
    return toolProbe("cli.android_sdk", label, "warn",
                     TW_L("No Android SDK at ", "Doctor probe") + shown +
                         TW_L(". Install Android Studio and finish its setup wizard (Standard) — it downloads the SDK.",
                              "Doctor probe"),
                     installCommand(InstallCommands::Tool::androidStudio, onMac));
  }
  bool sdkmanager = false;
  std::error_code error;
  for (fs::directory_iterator entry(sdk / "cmdline-tools", error), end; !error && entry != end; entry.increment(error)) {
    if (isExecutableFile(entry->path() / "bin" / "sdkmanager")) {
      sdkmanager = true;
      break;
    }
  }
  if (!sdkmanager) {
    return toolProbe("cli.android_sdk", label, "warn",
                     TW_L("The Android SDK Command-line Tools are missing. In Android Studio: More Actions → SDK "
                          "Manager → SDK Tools → tick ",
                          "Doctor probe") +
                         "\"Android SDK Command-line Tools (latest)\"" +
                         TW_L(" → Apply. Then accept the licenses.", "Doctor probe"));
  }
  if (existsAt(sdk / "licenses" / "android-sdk-license")) {
    return toolProbe("cli.android_sdk", label, "ok",
                     shown + TW_L(" — command-line tools and licenses in place", "Doctor probe"));
  }
  return toolProbe("cli.android_sdk", label, "warn",
                   TW_L("The Android SDK licenses aren't accepted yet — release builds fail until they are. Run the "
                        "command and answer y to each license.",
                        "Doctor probe"),
                   "flutter doctor --android-licenses");
}

DoctorSection DoctorProbeEngine::cliToolsSection() const {
  // A tool found by `which`: its path, or the missing finding.
  auto located = [this](std::string id, std::string tool, std::string label, DoctorProbe missing, bool macOnly) {
    return [this, id, tool, label, missing, macOnly] {
      return guarded(id, label, [deps = deps_, id, tool, label, missing, macOnly] {
        if (macOnly && !deps.isDarwin)
          return toolProbe(id, label, "skipped", TW_L("non-macOS host", "Doctor probe"));
        const std::optional<std::string> path = deps.which ? deps.which(tool) : std::nullopt;
        return path ? toolProbe(id, label, "ok", *path) : missing;
      });
    };
  };
  const std::vector<std::function<DoctorProbe()>> bodies = {
      located("cli.flutter", "flutter", "flutter",
              toolProbe("cli.flutter", "flutter", "fail",
                        TW_L("flutter not on PATH — install the Flutter SDK (Guide → Setting up).", "Doctor probe"),
                        installCommand(InstallCommands::Tool::flutter, deps_.isDarwin)),
              false),
      [this] {
        return guarded("cli.fastlane", "fastlane", [deps = deps_] {
          try {
            return toolProbe("cli.fastlane", "fastlane", "ok", deps.resolveFastlane());
          } catch (...) {
            return toolProbe("cli.fastlane", "fastlane", "fail",
                             errorMessage(std::current_exception()) +
                                 TW_L(" — fastlane uploads your builds, listings and screenshots.", "Doctor probe"),
                             installCommand(InstallCommands::Tool::fastlane, deps.isDarwin));
          }
        });
      },
      [this] {
        return guarded("cli.fastlane_pull", TW_L("fastlane (ASC/Play pulls)", "Doctor probe"), [deps = deps_] {
          std::optional<std::variant<PullDownloads::FastlaneResolution, std::string>> outcome;
          if (deps.resolvePullFastlane) {
            try {
              outcome = BlockingIO::run([&] { return deps.resolvePullFastlane(); });
            } catch (...) {
              outcome = errorMessage(std::current_exception());
            }
          }
          return pullFastlaneProbe(outcome, deps.isDarwin);
        });
      },
      [this] {
        return guarded("cli.adb", "adb", [deps = deps_] {
          const std::optional<std::string> path = deps.resolveADB ? deps.resolveADB() : std::nullopt;
          if (path) return toolProbe("cli.adb", "adb", "ok", *path);
          return toolProbe("cli.adb", "adb", "warn",
                           TW_L("adb not found — install Android Studio and its SDK for Android apps (device hot-plug "
                                "falls back to polling meanwhile).",
                                "Doctor probe"),
                           installCommand(InstallCommands::Tool::androidStudio, deps.isDarwin));
        });
      },
      [this] {
        return guarded("cli.xcrun", "Xcode", [deps = deps_] {
          if (!deps.isDarwin) {
            return toolProbe("cli.xcrun", "Xcode", "skipped",
                             TW_L("non-macOS host — Xcode tools not applicable", "Doctor probe"));
          }
          const std::optional<std::string> folder = deps.xcodeDeveloperDir ? deps.xcodeDeveloperDir() : std::nullopt;
          return xcodeProbe(folder, existsAt("/Applications/Xcode.app"));
        });
      },
      located("cli.pod", "pod", "CocoaPods",
              toolProbe("cli.pod", "CocoaPods", "warn",
                        TW_L("CocoaPods not found — needed to build iOS apps that use plugins.", "Doctor probe"),
                        installCommand(InstallCommands::Tool::cocoapods, deps_.isDarwin)),
              true),
      located("cli.brew", "brew", "Homebrew",
              toolProbe("cli.brew", "Homebrew", "warn",
                        TW_L("Homebrew isn't installed — the fix commands on this page use it. Install it from ",
                             "Doctor probe") +
                            kHomebrewHost + TW_L(" (Guide → Setting up walks through it).", "Doctor probe"),
                        std::nullopt, kHomebrewPage),
              true),
      [this] {
        return guarded("cli.keytool", TW_L("Java (keytool)", "Doctor probe"), [onMac = deps_.isDarwin] {
          return keytoolProbe(BlockingIO::run([] { return SigningSetup::locateKeytool(std::nullopt); }), onMac);
        });
      },
      [this] {
        return guarded("cli.android_sdk", TW_L("Android SDK tools", "Doctor probe"), [onMac = deps_.isDarwin] {
          std::map<std::string, std::string> environment;
          for (const char* name : {"ANDROID_HOME", "ANDROID_SDK_ROOT"})
            if (auto value = environmentValue(name)) environment[name] = *value;
          const fs::path sdk = androidSDKRoot(environment, TWConfig::homeDirectory());
          return BlockingIO::run([&] { return androidSDKProbe(sdk, onMac); });
        });
      },
      located("cli.gcloud", "gcloud", "gcloud",
              toolProbe("cli.gcloud", "gcloud", "warn",
                        TW_L("gcloud not found — needed for the ADC re-auth command.", "Doctor probe"),
                        installCommand(InstallCommands::Tool::gcloud, deps_.isDarwin)),
              false),
  };
  return makeDoctorSection("cli_tools", TW_L("CLI tools", "Doctor section"), runConcurrently(bodies));
}

}  // namespace tw
