#include "TWCore/Regex.hpp"
#include "TWDomain/Firebase/FirebaseWirer.hpp"

namespace tw {

namespace {

struct BuildDialect {
  const char* file;
  const char* minify;
  const char* shrink;
  const char* assignment;
};
constexpr BuildDialect buildDialects[] = {
    {"build.gradle.kts", "isMinifyEnabled", "isShrinkResources", " = "},
    {"build.gradle", "minifyEnabled", "shrinkResources", " "},
};

// The first match whose line, up to the match, holds no "//".
std::optional<Regex::Match> firstUncommented(const Regex& pattern, std::string_view text) {
  for (std::size_t from = 0; from <= text.size();) {
    auto match = pattern.search(text, from);
    if (!match) return std::nullopt;
    const std::size_t lineFeed = text.rfind('\n', match->start() == 0 ? 0 : match->start() - 1);
    const std::size_t lineStart = lineFeed == std::string_view::npos || lineFeed >= match->start() ? 0 : lineFeed + 1;
    if (text.substr(lineStart, match->start() - lineStart).find("//") == std::string_view::npos) return match;
    from = match->start() + std::max<std::size_t>(1, match->end() - match->start());
  }
  return std::nullopt;
}

std::string leadingSpacesAndTabs(std::string_view line) {
  return std::string(line.substr(0, line.find_first_not_of(" \t") == std::string_view::npos
                                        ? line.size()
                                        : line.find_first_not_of(" \t")));
}

std::string trimmedBody(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::optional<std::string> settingValue(const std::string& name, std::string_view body) {
  const Regex pattern("\\b" + name + R"(\b\s*(?:=\s*|\(\s*)?(true|false))");
  const auto match = pattern.search(body);
  if (!match) return std::nullopt;
  return std::string(*match->group(body, 1));
}

}  // namespace

namespace FirebaseWirer {

std::string innerIndent(std::string_view text, std::size_t open, std::size_t close) {
  const std::string_view inner = text.substr(open + 1, close - open - 1);
  for (std::size_t start = 0; start <= inner.size();) {
    const std::size_t lineFeed = inner.find('\n', start);
    const std::string_view line = inner.substr(start, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - start);
    if (line.find_first_not_of(" \t") != std::string_view::npos) return leadingSpacesAndTabs(line);
    if (lineFeed == std::string_view::npos) break;
    start = lineFeed + 1;
  }
  const std::size_t lineFeed = open == 0 ? std::string_view::npos : text.rfind('\n', open - 1);
  const std::size_t lineStart = lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
  return leadingSpacesAndTabs(text.substr(lineStart, open - lineStart)) + "    ";
}

WireReport healReleaseMinify(const std::filesystem::path& projectRoot) {
  const BuildDialect* dialect = nullptr;
  std::optional<std::string> text;
  for (const BuildDialect& candidate : buildDialects) {
    text = readWiredFile(projectRoot / "android/app" / candidate.file);
    if (text) {
      dialect = &candidate;
      break;
    }
  }
  if (!text) return WireReport::skipped("missing-app-gradle", "skipped — no android/app/build.gradle{,.kts}");

  static const Regex buildTypes(R"(\bbuildTypes\s*\{)");
  static const Regex releaseBlock(
      R"re((?<![\w.])(?:release|(?:getByName|named|create|maybeCreate)\(\s*["']release["']\s*\))\s*\{)re");
  static const Regex lineComment(R"(//[^\n]*)");

  const auto typesMatch = firstUncommented(buildTypes, *text);
  if (!typesMatch) return WireReport::skipped("no-buildtypes", "skipped — no buildTypes {} block");
  const std::size_t typesOpen = typesMatch->end() - 1;
  const auto typesClose = matchingBraceIndex(*text, typesOpen);
  if (!typesClose) return WireReport::skipped("unbalanced-buildtypes", "skipped — unbalanced buildTypes block");
  const std::string_view typesBody = std::string_view(*text).substr(typesOpen + 1, *typesClose - typesOpen - 1);
  const auto releaseMatch = firstUncommented(releaseBlock, typesBody);
  if (!releaseMatch) return WireReport::skipped("no-release-block", "skipped — no release {} block in buildTypes");
  const std::size_t open = typesOpen + 1 + releaseMatch->end() - 1;
  const auto close = matchingBraceIndex(*text, open);
  if (!close) return WireReport::skipped("unbalanced-release-block", "skipped — unbalanced release block");

  const std::string body = text->substr(open + 1, *close - open - 1);
  const std::string uncommented = lineComment.replacingAll(body, "");
  const auto minify = settingValue(dialect->minify, uncommented);
  const auto shrink = settingValue(dialect->shrink, uncommented);
  if (minify == "true" || shrink == "true")
    return WireReport::skipped("explicit-minify-enabled", "android release minification is explicitly enabled — left as-is "
                                                          "(safe only with tested R8 keep rules)");
  if (minify) {
    WireReport report;
    report.summary = "android release minification already disabled";
    return report;
  }
  std::vector<std::string> inserted{dialect->minify};
  if (!shrink) inserted.push_back(dialect->shrink);

  const std::string indent = innerIndent(*text, open, *close);
  const std::string closingIndent = indent.size() < 4 ? "" : indent.substr(0, indent.size() - 4);
  std::string lines;
  for (const std::string& name : inserted) lines += "\n" + indent + name + dialect->assignment + "false";
  std::string newBody;
  if (trimmedBody(body).empty()) newBody = lines + "\n" + closingIndent;
  else if (body.front() == '\n') newBody = lines + body;
  else newBody = lines + "\n" + indent + trimmedBody(body) + "\n" + closingIndent;
  writeWiredFile(projectRoot / "android/app" / dialect->file, text->substr(0, open + 1) + newBody + text->substr(*close));

  WireReport report;
  report.changed = true;
  std::string names;
  for (const std::string& name : inserted) names += (names.empty() ? "" : ", ") + name;
  report.summary = "android release R8 disabled — inserted " + names;
  report.detail = {{"file", std::string("android/app/") + dialect->file}, {"inserted", inserted}};
  return report;
}

}  // namespace FirebaseWirer
}  // namespace tw
