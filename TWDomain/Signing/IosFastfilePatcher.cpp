// The iOS Fastfile patches: versioned Ruby blocks inserted or upgraded in place.
#include "TWDomain/Signing/IosFastfilePatcher.hpp"

#include <vector>

#include "TWDomain/ProjectText.hpp"
#include "TWDomain/Signing/FastlaneScaffold.hpp"

namespace tw::IosFastfilePatcher {

namespace fs = std::filesystem;
using FastfilePatching::firstMatch;

namespace {

const Regex& wrappedBuildPattern() {
  static const Regex pattern(
      R"(^(?<indent>[ \t]*)Dir\.chdir\("\.\."\) do\n(?<body>[ \t]*sh\("[^"]*flutter build ipa[^"]*"\)\n)\k<indent>end\n)",
      Regex::Options{.multiline = true});
  return pattern;
}

const Regex& buildShellOutPattern() {
  static const Regex pattern(R"re(^(?<indent>[ \t]*)sh\("(?<cmd>[^"]*flutter build ipa[^"]*)"\)[ \t]*\n)re",
                             Regex::Options{.multiline = true});
  return pattern;
}

const Regex& deliverSelectionPattern() {
  static const Regex pattern(R"(^def tovrik_deliver_selection\b[\s\S]*?\nend\n)", Regex::Options{.multiline = true});
  return pattern;
}

const Regex& oldDeliverCallPattern() {
  static const Regex pattern(R"(^(?<indent>[ \t]*)deliver\(\{\n(?<body>(?:.*\n)*?)\k<indent>\}\.merge\(tovrik_deliver_selection\)\)\n)",
                             Regex::Options{.multiline = true});
  return pattern;
}

std::string groupText(const std::string& text, const Regex::Match& match, std::size_t index) {
  return std::string(match.group(text, index).value_or(""));
}

// Lines with their line feeds; a last line without one is kept too.
std::vector<std::string> linesKeepingEnds(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

std::string blankTrimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

// Cuts every older `def tovrik_privacy_url` block, with its marker and comment lines above it and
// one blank line after it.
std::string withoutPrivacyHelpers(std::string text) {
  while (true) {
    std::vector<std::string> lines = linesKeepingEnds(text);
    std::size_t definition = lines.size();
    for (std::size_t index = 0; index < lines.size(); ++index)
      if (lines[index].starts_with("def tovrik_privacy_url")) {
        definition = index;
        break;
      }
    if (definition == lines.size()) return text;
    std::size_t start = definition;
    while (start > 0) {
      const std::string above = blankTrimmed(lines[start - 1]);
      if (!above.empty() && !above.starts_with("#")) break;
      --start;
    }
    std::size_t end = lines.size();
    for (std::size_t index = start + 1; index < lines.size(); ++index) {
      std::string bare = lines[index];
      if (bare.ends_with("\n")) bare.pop_back();
      if (bare == "end") {
        end = index;
        break;
      }
    }
    if (end == lines.size()) return text;
    std::size_t stop = end + 1;
    if (stop < lines.size() && blankTrimmed(lines[stop]).empty()) ++stop;
    std::string rebuilt;
    for (std::size_t index = 0; index < lines.size(); ++index)
      if (index < start || index >= stop) rebuilt += lines[index];
    text = std::move(rebuilt);
  }
}

}  // namespace

FastfilePatchResult ensureUnbundled(const fs::path& fastfile) {
  return FastfilePatching::apply(fastfile, [](const std::string& text, std::string& reason) -> std::optional<std::string> {
    if (text.find("# tovrik_unbundled helper v1") != std::string::npos && text.find("tovrik_unbundled do") != std::string::npos) {
      reason = "already-patched";
      return std::nullopt;
    }
    const auto match = firstMatch(wrappedBuildPattern(), text);
    if (!match) {
      reason = "no unwrapped `flutter build ipa` block found — re-run /kel-flutter-ios-signing if iOS builds fail on CocoaPods";
      return std::nullopt;
    }
    const std::string indent = groupText(text, *match, 1);
    const std::string body = groupText(text, *match, 2);
    std::string updated = text.substr(0, match->start()) + indent + "tovrik_unbundled do\n" + indent +
                          "  Dir.chdir(\"..\") do\n" + "  " + body + indent + "  end\n" + indent + "end\n" +
                          text.substr(match->end());
    if (updated.find("tovrik_unbundled(&block)") == std::string::npos) {
      const std::size_t platform = updated.find("\nplatform :ios do\n");
      if (platform == std::string::npos) {
        reason = "couldn't locate `platform :ios do` to insert the helper";
        return std::nullopt;
      }
      updated.insert(platform, "\n" + FastlaneTemplates::unbundledHelperBlock());
    }
    reason = "wrapped `flutter build ipa` in tovrik_unbundled (keeps bundler's RUBYOPT/GEM_HOME away from CocoaPods)";
    return updated;
  });
}

FastfilePatchResult ensureBuildOverrides(const fs::path& fastfile) {
  return FastfilePatching::apply(fastfile, [](const std::string& text, std::string& reason) -> std::optional<std::string> {
    if (text.find("# tovrik_ios_build_overrides v1") != std::string::npos && text.find("#{build_flags}") != std::string::npos) {
      reason = "already-patched";
      return std::nullopt;
    }
    const auto match = firstMatch(buildShellOutPattern(), text);
    if (!match) {
      reason = "no `flutter build ipa` shell-out found — re-run /kel-flutter-ios-signing if iOS deploys need a "
               "build-name/number override";
      return std::nullopt;
    }
    const std::string indent = groupText(text, *match, 1);
    std::string command = groupText(text, *match, 2);
    if (command.find("#{build_flags}") == std::string::npos) command += "#{build_flags}";
    const std::string shellLine = indent + "sh(\"" + command + "\")\n";

    std::vector<std::string> lines;
    const std::string before = text.substr(0, match->start());
    for (std::size_t start = 0; start < before.size();) {
      const std::size_t end = before.find('\n', start);
      const std::size_t stop = end == std::string::npos ? before.size() : end;
      lines.push_back(before.substr(start, stop - start));
      start = stop + 1;
    }
    std::size_t insertion = lines.size();
    std::string blockIndent = indent;
    for (int walked = 0; walked < 2 && insertion > 0; ++walked) {
      const std::string& line = lines[insertion - 1];
      const std::string trimmed = blankTrimmed(line);
      if (trimmed != "tovrik_unbundled do" && trimmed != "Dir.chdir(\"..\") do") break;
      --insertion;
      blockIndent = line.substr(0, line.find_first_not_of(" \t"));
    }
    std::string updated;
    for (std::size_t index = 0; index < insertion; ++index) updated += lines[index] + "\n";
    const std::string& block = FastlaneTemplates::buildOverridesLines();
    for (std::size_t start = 0; start < block.size();) {
      const std::size_t end = block.find('\n', start);
      updated += blockIndent + block.substr(start, end - start + 1);
      start = end + 1;
    }
    for (std::size_t index = insertion; index < lines.size(); ++index) updated += lines[index] + "\n";
    reason = "ios_build_ipa honors TOVRIK_IOS_BUILD_NAME/NUMBER (deploy can match the App Store Connect version without "
             "editing pubspec)";
    return updated + shellLine + text.substr(match->end());
  });
}

FastfilePatchResult ensurePrivacyUrlHelper(const fs::path& fastfile) {
  return FastfilePatching::apply(fastfile, [](const std::string& original, std::string& reason) -> std::optional<std::string> {
    const bool had = original.find("tovrik_privacy_url") != std::string::npos;
    if (had && original.find("# tovrik_privacy_url helper v3") != std::string::npos) {
      reason = "already-patched";
      return std::nullopt;
    }
    std::string text = had ? withoutPrivacyHelpers(original) : original;
    if (text.find("tovrik_deliver_selection") == std::string::npos) {
      reason = "Fastfile is too old / hand-rolled — re-run /kel-flutter-ios-signing";
      return std::nullopt;
    }
    const auto selection = firstMatch(deliverSelectionPattern(), text);
    if (!selection) {
      reason = "couldn't locate tovrik_deliver_selection — re-run signing skill";
      return std::nullopt;
    }
    text.insert(selection->end(), FastlaneTemplates::privacyUrlHelperV3Block());

    std::string rewritten;
    std::size_t copied = 0;
    int calls = 0;
    try {
      for (const Regex::Match& call : oldDeliverCallPattern().findAll(text)) {
        const std::string indent = groupText(text, call, 1);
        rewritten += text.substr(copied, call.start() - copied) + indent + "privacy = tovrik_privacy_url\n" + indent +
                     "base = {\n" + groupText(text, call, 2) + indent + "}\n" + indent +
                     "base[:privacy_url] = privacy if privacy\n" + indent +
                     "deliver(base.merge(tovrik_deliver_selection))\n";
        copied = call.end();
        ++calls;
      }
    } catch (const RegexLimitError&) {
      rewritten.clear();
      copied = 0;
      calls = 0;
    }
    text = rewritten + text.substr(copied);
    if (had) {
      reason = "upgraded helper to v3";
    } else if (calls > 0) {
      reason = "patched " + std::to_string(calls) + " deliver call(s)";
    } else {
      reason = "helper added but couldn't auto-rewrite deliver call";
    }
    return text;
  });
}

bool hasBuildOverridesBlock(const fs::path& fastfile) {
  const std::optional<std::string> text = ProjectText::readText(fastfile);
  return text && text->find(buildOverridesMarkerPrefix) != std::string::npos;
}

}  // namespace tw::IosFastfilePatcher
