#include <algorithm>
#include <set>

#include "TWCore/Regex.hpp"
#include "TWDomain/Firebase/FirebaseWirer.hpp"

namespace tw {

namespace {

namespace fs = std::filesystem;

constexpr const char* googleServicesId = "com.google.gms.google-services";
constexpr const char* crashlyticsId = "com.google.firebase.crashlytics";
constexpr const char* pluginIds[] = {googleServicesId, crashlyticsId};

Regex gradleLineAnchored(std::string_view pattern) {
  Regex::Options options;
  options.multiline = true;
  return Regex(pattern, options);
}

struct GradleBlock {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the closing brace
};

// The first top-level plugins block: from the match through its closing brace.
std::optional<GradleBlock> pluginsBlock(std::string_view text) {
  static const Regex pattern = gradleLineAnchored(R"(^plugins\s*\{)");
  const auto match = pattern.search(text);
  if (!match) return std::nullopt;
  const auto close = FirebaseWirer::matchingBraceIndex(text, match->end() - 1);
  if (!close) return std::nullopt;
  return GradleBlock{match->start(), *close + 1};
}

std::vector<std::string> missingPluginIds(std::string_view text) {
  std::vector<std::string> missing;
  for (const char* id : pluginIds)
    if (text.find(id) == std::string_view::npos) missing.push_back(id);
  return missing;
}

std::string joinedGradleLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
  return joined;
}

// A carriage return and line feed pair stays.
std::string withoutTrailingGradleLineFeeds(std::string text) {
  while (!text.empty() && text.back() == '\n' && !(text.size() >= 2 && text[text.size() - 2] == '\r')) text.pop_back();
  return text;
}

// Steps 1 to 3 of the insertion: the block without its closing brace and trailing line feeds.
std::string openedBlock(std::string_view block) {
  std::string text(block);
  while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string_view::npos) text.pop_back();
  if (!text.empty()) text.pop_back();
  return withoutTrailingGradleLineFeeds(std::move(text));
}

std::string settingsLine(const std::string& id, bool kotlin) {
  const char* version = id == googleServicesId ? "4.4.2" : "3.0.2";
  return kotlin ? std::string("    id(\"") + id + "\") version \"" + version + "\" apply false"
                : std::string("    id \"") + id + "\" version \"" + version + "\" apply false";
}

std::string appLine(const std::string& id, bool kotlin) {
  return kotlin ? std::string("    id(\"") + id + "\")" : std::string("    id \"") + id + "\"";
}

std::string applyPluginInsertion(const std::string& text, const std::vector<std::string>& ids) {
  std::vector<std::string> lines;
  for (const std::string& id : ids) lines.push_back("apply plugin: '" + id + "'");
  static const Regex applyLine = gradleLineAnchored(R"(^apply plugin:.*$)");
  const auto matches = applyLine.findAll(text);
  if (!matches.empty()) {
    const std::size_t cut = matches.back().end();
    return text.substr(0, cut) + "\n" + joinedGradleLines(lines) + text.substr(cut);
  }
  return withoutTrailingGradleLineFeeds(text) + "\n\n" + joinedGradleLines(lines) + "\n";
}

// Adds the missing ids' lines to a file's plugins block; none when nothing is missing.
std::optional<std::string> withPluginLines(const std::string& text, const GradleBlock& block,
                                           const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  return text.substr(0, block.start) +
         FirebaseWirer::appendBeforeClosingBrace(std::string_view(text).substr(block.start, block.end - block.start), lines) +
         text.substr(block.end);
}

WireReport alreadyWired() {
  WireReport report;
  report.summary = "android gradle — google-services + crashlytics plugins already wired";
  return report;
}

WireReport partialWiring(const std::string& settingsName, std::map<std::string, WireReport::Detail> detail) {
  WireReport report;
  report.changed = true;
  report.summary = "partial — no plugins{} in app/build.gradle.kts; " + settingsName + " updated";
  report.detail = std::move(detail);
  return report;
}

std::vector<std::string> addedIds(const std::map<std::string, WireReport::Detail>& detail) {
  std::set<std::string> ids;
  for (const char* key : {"settings_added", "app_added"})
    if (auto found = detail.find(key); found != detail.end())
      for (const std::string& id : std::get<std::vector<std::string>>(found->second)) ids.insert(id);
  return {ids.begin(), ids.end()};
}

WireReport addedReport(const std::string& style, std::map<std::string, WireReport::Detail> detail) {
  std::string list;
  for (const std::string& id : addedIds(detail)) list += (list.empty() ? "" : ", ") + id;
  WireReport report;
  report.changed = true;
  report.summary = "android gradle (" + style + ") — added " + list;
  report.detail = std::move(detail);
  return report;
}

// Adds the settings lines to a settings file's plugins block; the ids added, or none.
std::optional<std::vector<std::string>> wireSettingsBlock(const fs::path& file, const std::string& text,
                                                          const GradleBlock& block, bool kotlin) {
  const std::vector<std::string> missing =
      missingPluginIds(std::string_view(text).substr(block.start, block.end - block.start));
  std::vector<std::string> lines;
  for (const std::string& id : missing) lines.push_back(settingsLine(id, kotlin));
  auto rewritten = withPluginLines(text, block, lines);
  if (!rewritten) return std::nullopt;
  FirebaseWirer::writeWiredFile(file, *rewritten);
  return missing;
}

}  // namespace

namespace FirebaseWirer {

std::string appendBeforeClosingBrace(std::string_view block, const std::vector<std::string>& lines) {
  return openedBlock(block) + "\n" + joinedGradleLines(lines) + "\n}";
}

std::string detectGradleStyle(const fs::path& android) {
  static const Regex plugins = gradleLineAnchored(R"(^plugins\s*\{)");
  if (auto text = readWiredFile(android / "settings.gradle.kts"); text && plugins.matches(*text)) return "modern-kts";
  if (auto text = readWiredFile(android / "settings.gradle"); text && plugins.matches(*text)) return "modern-groovy";
  std::error_code error;
  if (fs::exists(android / "build.gradle.kts", error)) return "legacy-kts";
  if (fs::exists(android / "build.gradle", error)) return "legacy-groovy";
  return "unknown";
}

WireReport wireKtsSettingsGroovyApp(const fs::path& appFile, const std::string& appText, const fs::path& settingsFile,
                                    const std::string& settingsText) {
  std::map<std::string, WireReport::Detail> detail;
  if (const auto block = pluginsBlock(settingsText))
    if (auto added = wireSettingsBlock(settingsFile, settingsText, *block, true)) detail["settings_added"] = *added;
  const std::vector<std::string> missing = missingPluginIds(appText);
  if (missing.empty() && detail.empty()) return alreadyWired();
  if (!missing.empty()) {
    writeWiredFile(appFile, applyPluginInsertion(appText, missing));
    detail["app_added"] = missing;
  }
  return addedReport("kts settings + groovy app", std::move(detail));
}

WireReport wireModernKts(const fs::path& android) {
  const fs::path settingsFile = android / "settings.gradle.kts";
  const auto settings = readWiredFile(settingsFile);
  if (!settings) return WireReport::skipped("missing-settings", "skipped — settings.gradle.kts missing");
  const fs::path appFile = android / "app/build.gradle.kts";
  const auto app = readWiredFile(appFile);
  if (!app) {
    if (auto groovy = readWiredFile(android / "app/build.gradle"))
      return wireKtsSettingsGroovyApp(android / "app/build.gradle", *groovy, settingsFile, *settings);
    return WireReport::skipped("missing-app-gradle", "skipped — app/build.gradle{,.kts} missing");
  }
  const auto settingsBlock = pluginsBlock(*settings);
  if (!settingsBlock) return WireReport::skipped("no-plugins-block", "skipped — no top-level plugins{} in settings.gradle.kts");
  std::map<std::string, WireReport::Detail> detail;
  if (auto added = wireSettingsBlock(settingsFile, *settings, *settingsBlock, true)) detail["settings_added"] = *added;

  const auto appBlock = pluginsBlock(*app);
  if (!appBlock) {
    if (!detail.empty()) return partialWiring("settings.gradle.kts", std::move(detail));
    return WireReport::skipped("no-app-plugins-block", "skipped — no plugins{} in app/build.gradle.kts");
  }
  const std::vector<std::string> missing = missingPluginIds(std::string_view(*app).substr(appBlock->start, appBlock->end - appBlock->start));
  if (missing.empty() && detail.empty()) return alreadyWired();
  std::vector<std::string> lines;
  for (const std::string& id : missing) lines.push_back(appLine(id, true));
  if (auto rewritten = withPluginLines(*app, *appBlock, lines)) {
    writeWiredFile(appFile, *rewritten);
    detail["app_added"] = missing;
  }
  return addedReport("modern-kts", std::move(detail));
}

WireReport wireModernGroovy(const fs::path& android) {
  const fs::path settingsFile = android / "settings.gradle";
  const auto settings = readWiredFile(settingsFile);
  if (!settings) return WireReport::skipped("missing-settings", "skipped — settings.gradle missing");
  fs::path appFile = android / "app/build.gradle.kts";
  auto app = readWiredFile(appFile);
  const bool kotlinApp = app.has_value();
  if (!app) {
    appFile = android / "app/build.gradle";
    app = readWiredFile(appFile);
  }
  if (!app) return WireReport::skipped("missing-app-gradle", "skipped — app/build.gradle{,.kts} missing");
  const auto settingsBlock = pluginsBlock(*settings);
  if (!settingsBlock) return WireReport::skipped("no-plugins-block", "skipped — no top-level plugins{} in settings.gradle");
  std::map<std::string, WireReport::Detail> detail;
  if (auto added = wireSettingsBlock(settingsFile, *settings, *settingsBlock, false)) detail["settings_added"] = *added;

  const auto appBlock = pluginsBlock(*app);
  const std::vector<std::string> missing = missingPluginIds(
      appBlock ? std::string_view(*app).substr(appBlock->start, appBlock->end - appBlock->start) : std::string_view(*app));
  if (missing.empty()) {
    if (detail.empty()) return alreadyWired();
    return addedReport("modern-groovy", std::move(detail));
  }
  std::string rewritten;
  if (appBlock) {
    std::vector<std::string> lines;
    for (const std::string& id : missing) lines.push_back(appLine(id, kotlinApp));
    rewritten = *withPluginLines(*app, *appBlock, lines);
  } else if (kotlinApp) {
    if (!detail.empty()) return partialWiring("settings.gradle", std::move(detail));
    return WireReport::skipped("no-app-plugins-block", "skipped — no plugins{} in app/build.gradle.kts");
  } else {
    rewritten = applyPluginInsertion(*app, missing);
  }
  writeWiredFile(appFile, rewritten);
  detail["app_added"] = missing;
  return addedReport("modern-groovy", std::move(detail));
}

WireReport wireLegacyGroovy(const fs::path& android) {
  const fs::path rootFile = android / "build.gradle";
  const auto root = readWiredFile(rootFile);
  if (!root) return WireReport::skipped("missing-root-gradle", "skipped — android/build.gradle missing");
  const fs::path appFile = android / "app/build.gradle";
  const auto app = readWiredFile(appFile);
  if (!app) return WireReport::skipped("missing-app-gradle", "skipped — android/app/build.gradle missing");

  std::vector<std::string> classpaths;
  if (root->find("com.google.gms:google-services") == std::string::npos)
    classpaths.push_back("        classpath 'com.google.gms:google-services:4.4.2'");
  if (root->find("firebase-crashlytics-gradle") == std::string::npos)
    classpaths.push_back("        classpath 'com.google.firebase:firebase-crashlytics-gradle:3.0.2'");

  std::map<std::string, WireReport::Detail> detail;
  if (!classpaths.empty()) {
    static const Regex buildscript(R"(\bbuildscript\s*\{)");
    static const Regex dependencies(R"(\bdependencies\s*\{)");
    const auto scriptMatch = buildscript.search(*root);
    const auto scriptClose = scriptMatch ? matchingBraceIndex(*root, scriptMatch->end() - 1) : std::nullopt;
    if (!scriptClose) return WireReport::skipped("no-buildscript-block", "skipped — no buildscript {} in android/build.gradle");
    const std::string script = root->substr(scriptMatch->start(), *scriptClose + 1 - scriptMatch->start());
    std::string newScript;
    const auto depsMatch = dependencies.search(script);
    const auto depsClose = depsMatch ? matchingBraceIndex(script, depsMatch->end() - 1) : std::nullopt;
    if (depsClose) {
      const std::string deps = script.substr(depsMatch->start(), *depsClose + 1 - depsMatch->start());
      newScript = script.substr(0, depsMatch->start()) + openedBlock(deps) + "\n" + joinedGradleLines(classpaths) +
                  "\n    }" + script.substr(*depsClose + 1);
    } else {
      newScript = script.substr(0, script.size() - 1) + "\n    dependencies {\n" + joinedGradleLines(classpaths) +
                  "\n    }\n}";
    }
    writeWiredFile(rootFile, root->substr(0, scriptMatch->start()) + newScript + root->substr(*scriptClose + 1));
    detail["classpath_added"] = classpaths;
  }
  const std::vector<std::string> missing = missingPluginIds(*app);
  if (!missing.empty()) {
    writeWiredFile(appFile, applyPluginInsertion(*app, missing));
    detail["app_added"] = missing;
  }
  WireReport report;
  if (detail.empty()) {
    report.summary = "android gradle — already wired";
    return report;
  }
  report.changed = true;
  report.summary = "android gradle (legacy-groovy) — wired google-services + crashlytics";
  report.detail = std::move(detail);
  return report;
}

WireReport wireAndroidGradle(const fs::path& projectRoot) {
  const fs::path android = projectRoot / "android";
  std::error_code error;
  if (!fs::is_directory(android, error)) return WireReport::skipped("no-android-dir", "skipped — no android/ directory");
  const std::string style = detectGradleStyle(android);
  WireReport wired;
  if (style == "modern-kts") wired = wireModernKts(android);
  else if (style == "modern-groovy") wired = wireModernGroovy(android);
  else if (style == "legacy-groovy") wired = wireLegacyGroovy(android);
  else if (style == "legacy-kts") {
    wired = WireReport::skipped("unsupported-gradle-style",
                                "skipped — legacy KTS setup; wire google-services + crashlytics plugins manually");
    wired.detail["style"] = std::string("legacy-kts");
    return wired;
  } else {
    return WireReport::skipped("unknown-gradle-style", "skipped — couldn't detect Gradle style");
  }
  if (wired.skippedReason) return wired;
  const WireReport heal = healGoogleServicesVersion(projectRoot);
  if (wired.changed && heal.changed) {
    wired.summary += "; " + heal.summary;
    wired.detail["gms_heal"] = heal.summary;
  }
  return wired;
}

}  // namespace FirebaseWirer
}  // namespace tw
