#include <cctype>
#include <charconv>

#include "TWCore/Regex.hpp"
#include "TWDomain/Firebase/FirebaseWirer.hpp"

namespace tw {

namespace {

Regex lineAnchored(std::string_view pattern) {
  Regex::Options options;
  options.multiline = true;
  return Regex(pattern, options);
}

// A literal text as a pattern.
std::string escapedForPattern(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}-/").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string withoutTrailingLineFeeds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string trimmedSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string joinedWith(const std::vector<std::string>& items, std::string_view separator) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

struct FirebasePackage {
  const char* name;
  const char* constraint;
};
constexpr FirebasePackage firebasePackages[] = {
    {"firebase_core", "^3.6.0"}, {"firebase_analytics", "^11.3.3"}, {"firebase_crashlytics", "^4.1.3"}};

constexpr std::string_view firebaseStartupSnippet =
    "\n"
    "  WidgetsFlutterBinding.ensureInitialized();\n"
    "  await Firebase.initializeApp(options: DefaultFirebaseOptions.currentPlatform);\n"
    "\n"
    "  FlutterError.onError = (details) {\n"
    "    if (kDebugMode) {\n"
    "      FlutterError.presentError(details);\n"
    "    } else {\n"
    "      FirebaseCrashlytics.instance.recordFlutterFatalError(details);\n"
    "    }\n"
    "  };\n"
    "  PlatformDispatcher.instance.onError = (error, stack) {\n"
    "    if (kDebugMode) return false;\n"
    "    FirebaseCrashlytics.instance.recordError(error, stack, fatal: true);\n"
    "    return true;\n"
    "  };\n"
    "\n";

constexpr std::string_view firebaseImportBlock =
    "import 'package:firebase_core/firebase_core.dart';\n"
    "import 'package:firebase_crashlytics/firebase_crashlytics.dart';\n"
    "import 'package:flutter/foundation.dart';\n"
    "import 'firebase_options.dart';\n"
    "\n";

WireReport unchangedReport(std::string summary) {
  WireReport report;
  report.summary = std::move(summary);
  return report;
}

}  // namespace

namespace FirebaseWirer {

std::optional<std::pair<std::size_t, std::size_t>> dependenciesBlockRange(std::string_view pubspec) {
  static const Regex header = lineAnchored(R"(^dependencies\s*:\s*$)");
  static const Regex nextTopLevel = lineAnchored(R"(^\S)");
  const auto match = header.search(pubspec);
  if (!match) return std::nullopt;
  std::size_t start = match->end();
  if (start < pubspec.size() && pubspec[start] == '\n') ++start;
  const auto next = nextTopLevel.search(pubspec, start);
  return std::make_pair(start, next ? next->start() : pubspec.size());
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseMajorMinor(std::string_view version) {
  static const Regex form(R"(^(\d+)\.(\d+)$)");
  const std::string trimmed = trimmedSpacesAndTabs(version);
  const auto match = form.search(trimmed);
  if (!match) return std::nullopt;
  std::int64_t major = 0;
  std::int64_t minor = 0;
  const auto majorText = *match->group(trimmed, 1);
  const auto minorText = *match->group(trimmed, 2);
  if (std::from_chars(majorText.data(), majorText.data() + majorText.size(), major).ec != std::errc() ||
      std::from_chars(minorText.data(), minorText.data() + minorText.size(), minor).ec != std::errc())
    return std::nullopt;
  return std::make_pair(major, minor);
}

WireReport wirePubspec(const std::filesystem::path& projectRoot, bool includeCrashlytics) {
  const std::filesystem::path file = projectRoot / "pubspec.yaml";
  const auto text = readWiredFile(file);
  if (!text) return WireReport::skipped("missing-pubspec", "skipped — pubspec.yaml missing");
  const auto range = dependenciesBlockRange(*text);
  if (!range) return WireReport::skipped("no-dependencies-block", "skipped — no dependencies: block in pubspec.yaml");
  const std::string block = text->substr(range->first, range->second - range->first);

  std::vector<const FirebasePackage*> missing;
  for (const FirebasePackage& package : firebasePackages) {
    if (!includeCrashlytics && std::string_view(package.name) == "firebase_crashlytics") continue;
    if (!lineAnchored("^\\s+" + escapedForPattern(package.name) + "\\s*:").matches(block)) missing.push_back(&package);
  }
  if (missing.empty()) return unchangedReport("pubspec.yaml — all firebase deps already present");

  static const Regex entry = lineAnchored(R"(^(\s+)\S+\s*:)");
  std::string indent = "  ";
  if (const auto first = entry.search(block)) indent = std::string(*first->group(block, 1));
  std::vector<std::string> lines;
  std::vector<std::string> added;
  for (const FirebasePackage* package : missing) {
    lines.push_back(indent + package->name + ": " + package->constraint);
    added.push_back(package->name);
  }
  const std::string trimmed = withoutTrailingLineFeeds(block);
  const std::string newBlock = trimmed + (trimmed.empty() ? "" : "\n") + joinedWith(lines, "\n") + "\n";
  writeWiredFile(file, text->substr(0, range->first) + newBlock + text->substr(range->second));
  WireReport report;
  report.changed = true;
  report.summary = "pubspec.yaml — added " + joinedWith(added, ", ");
  report.detail["added"] = added;
  return report;
}

WireReport wireAndroidMinSdk(const std::filesystem::path& projectRoot, std::int64_t floor) {
  std::filesystem::path file = projectRoot / "android/app/build.gradle.kts";
  auto text = readWiredFile(file);
  if (!text) {
    file = projectRoot / "android/app/build.gradle";
    text = readWiredFile(file);
  }
  if (!text) return WireReport::skipped("missing-app-gradle", "skipped — no android/app/build.gradle{,.kts}");

  static const Regex setting(R"(\b(minSdk(?:Version)?)\s*[=\s(]\s*(\d+)\b)");
  std::string rewritten;
  std::vector<std::string> bumps;
  std::size_t copied = 0;
  const std::string floorText = std::to_string(floor);
  for (const Regex::Match& match : setting.findAll(*text)) {
    rewritten += text->substr(copied, match.start() - copied);
    std::string matched = text->substr(match.start(), match.end() - match.start());
    copied = match.end();
    const std::string digits(*match.group(*text, 2));
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value >= floor) {
      rewritten += matched;
      continue;
    }
    for (std::size_t at = matched.find(digits); at != std::string::npos; at = matched.find(digits, at + floorText.size()))
      matched.replace(at, digits.size(), floorText);
    rewritten += matched;
    bumps.push_back(std::string(*match.group(*text, 1)) + ": " + digits + "→" + floorText);
  }
  rewritten += text->substr(copied);

  if (!bumps.empty()) {
    writeWiredFile(file, rewritten);
    WireReport report;
    report.changed = true;
    report.summary = "android minSdkVersion — " + joinedWith(bumps, ", ");
    report.detail["bumped"] = bumps;
    return report;
  }
  if (text->find("flutter.minSdkVersion") != std::string::npos) {
    WireReport report = unchangedReport("android minSdkVersion — using flutter.minSdkVersion default (21+ on Flutter 3.16+)");
    report.detail["uses_flutter_default"] = true;
    return report;
  }
  return unchangedReport("android minSdkVersion — already at floor " + floorText + " or higher");
}

WireReport wireIosPodfile(const std::filesystem::path& projectRoot, const std::string& floor) {
  const std::filesystem::path file = projectRoot / "ios/Podfile";
  const auto text = readWiredFile(file);
  if (!text) return WireReport::skipped("missing-podfile", "skipped — no ios/Podfile");
  const auto wanted = parseMajorMinor(floor);
  if (!wanted) return WireReport::skipped("invalid-floor", "skipped — invalid floor '" + floor + "'");

  auto replaced = [&](const Regex::Match& match) {
    const std::string indent(*match.group(*text, 1));
    return text->substr(0, match.start()) + indent + "platform :ios, '" + floor + "'" + text->substr(match.end());
  };
  static const Regex platform = lineAnchored(R"re(^(\s*)platform\s+:ios,\s*['"]([\d.]+)['"])re");
  static const Regex commented = lineAnchored(R"re(^(\s*)#\s*platform\s+:ios,\s*['"]([\d.]+)['"])re");
  if (const auto match = platform.search(*text)) {
    const std::string current(*match->group(*text, 2));
    const auto version = parseMajorMinor(current);
    if (version && *version >= *wanted)
      return unchangedReport("ios deployment target — already " + current + " (>= " + floor + ")");
    writeWiredFile(file, replaced(*match));
    WireReport report;
    report.changed = true;
    report.summary = "ios deployment target — " + current + " → " + floor;
    report.detail = {{"before", current}, {"after", floor}};
    return report;
  }
  if (const auto match = commented.search(*text)) {
    writeWiredFile(file, replaced(*match));
    WireReport report;
    report.changed = true;
    report.summary = "ios deployment target — uncommented + set to " + floor;
    report.detail = {{"action", std::string("uncomment")}, {"after", floor}};
    return report;
  }
  return WireReport::skipped("no-platform-line", "skipped — no platform :ios line in Podfile");
}

WireReport wireMainDart(const std::filesystem::path& projectRoot) {
  const std::filesystem::path file = projectRoot / "lib/main.dart";
  const auto text = readWiredFile(file);
  if (!text) return WireReport::skipped("missing-main-dart", "skipped — no lib/main.dart");
  if (text->find("Firebase.initializeApp(") != std::string::npos)
    return unchangedReport("main.dart — Firebase.initializeApp already present");
  static const Regex signature = lineAnchored(R"(^(?:Future<void>|void)\s+main\s*\(\s*\)\s*(?:async\s*)?\{)");
  const auto match = signature.search(*text);
  if (!match)
    return WireReport::skipped("unusual-main", "main.dart — unusual main() signature; wire Firebase.initializeApp manually");
  const std::size_t open = match->end() - 1;
  const auto close = matchingBraceIndex(*text, open);
  if (!close) return WireReport::skipped("unparseable-main", "main.dart — couldn't parse main()'s body");

  std::string newSignature = text->substr(match->start(), match->end() - match->start());
  if (newSignature.find("async") == std::string::npos) {
    if (newSignature.starts_with("void")) newSignature = "Future<void>" + newSignature.substr(4);
    auto trimEnd = [&] {
      while (!newSignature.empty() && std::isspace(static_cast<unsigned char>(newSignature.back()))) newSignature.pop_back();
    };
    trimEnd();
    if (!newSignature.empty() && newSignature.back() == '{') newSignature.pop_back();
    trimEnd();
    newSignature += " async {";
  }
  std::string body = text->substr(open + 1, *close - open - 1);
  body.erase(0, body.find_first_not_of('\n') == std::string::npos ? body.size() : body.find_first_not_of('\n'));

  std::string before = text->substr(0, match->start());
  if (text->find("package:firebase_core/firebase_core.dart") == std::string::npos) {
    static const Regex importLine = lineAnchored(R"(^import\s+)");
    const auto firstImport = importLine.search(*text);
    const std::size_t at = firstImport && firstImport->start() < match->start() ? firstImport->start() : 0;
    before.insert(at, firebaseImportBlock);
  }
  writeWiredFile(file, before + newSignature + std::string(firebaseStartupSnippet) + body + text->substr(*close));
  WireReport report;
  report.changed = true;
  report.summary = "main.dart — wired Firebase.initializeApp + error handlers";
  return report;
}

}  // namespace FirebaseWirer
}  // namespace tw
