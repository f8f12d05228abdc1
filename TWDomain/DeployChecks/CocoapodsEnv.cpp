#include "TWDomain/DeployChecks/CocoapodsEnv.hpp"

#include "TWCore/ChildLocale.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/DeployChecks/DeployChecksSupport.hpp"
#include "TWDomain/DeployChecks/FastlaneEnvironment.hpp"
#include "TWDomain/DeployChecks/SplitLines.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWExecution/BoundedProcess.hpp"

namespace tw {

using namespace DeployChecksSupport;

const std::string CocoapodsEnv::podMissingFix = "Install CocoaPods (needed for iOS builds):\n  brew install cocoapods";
const std::string CocoapodsEnv::podEncodingFix =
    "# pod errored even with LANG forced — try reinstalling cocoapods:\nbrew reinstall cocoapods\n# If that doesn't "
    "help, your Homebrew Ruby may be too new for\n# CocoaPods 1.16 — install + link an older Ruby:\nbrew install "
    "ruby@3.3 && brew link --overwrite ruby@3.3\nbrew reinstall cocoapods\npod env  # should print without errors";
const std::string CocoapodsEnv::noRubyFix =
    "# Install Ruby (needed by flutterfire configure's pbxproj editor).\nbrew install ruby@3.3\n# Then install the "
    "xcodeproj gem:\ngem install xcodeproj";
const std::string CocoapodsEnv::xcodeprojMissingFix =
    "# Install the xcodeproj Ruby gem (needed by `flutterfire configure`\n# to modify "
    "ios/Runner.xcodeproj/project.pbxproj).\ngem install xcodeproj\n# Verify:\nruby -e \"require 'xcodeproj'; puts "
    "Xcodeproj::VERSION\"\n# If the install errors with EACCES (system Ruby), use --user-install:\n#   gem install "
    "--user-install xcodeproj";
const std::string CocoapodsEnv::flutterfireFix =
    "# Recompile the global FlutterFire CLI against your current Dart SDK\n# (fixes \"Invalid SDK hash\" after a "
    "Flutter / Dart upgrade).\ndart pub global activate flutterfire_cli";

CocoapodsEnv::ProbeFailure::ProbeFailure(Kind kind, std::string description)
    : std::runtime_error(kind == Kind::timedOut ? "timedOut" : "spawnFailed(\"" + description + "\")"),
      kind(kind),
      description(std::move(description)) {}

namespace {

std::string probeCombinedOutput(const CocoapodsEnv::ProbeOutput& output) { return output.stdoutText + "\n" + output.stderrText; }

std::string probeExcerpt(const CocoapodsEnv::ProbeOutput& output) {
  std::string text = trimmingWhitespaceAndNewlines(probeCombinedOutput(output));
  // At most 500 characters, never cutting a UTF-8 sequence.
  std::size_t characters = 0, at = 0;
  while (at < text.size() && characters < 500) {
    ++characters;
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

std::string probeExcerptOrExit(const CocoapodsEnv::ProbeOutput& output) {
  std::string text = probeExcerpt(output);
  return text.empty() ? "exit " + std::to_string(output.returncode) : text;
}

bool probeOutputContains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

std::string asciiLowercasedCopy(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Runs the probe; a failure comes back as (timed out?, description) instead.
struct ProbeOutcome {
  std::optional<CocoapodsEnv::ProbeOutput> output;
  bool timedOut = false;
  std::string failure;
};

ProbeOutcome attemptProbe(const CocoapodsEnv::Runner& runner, const std::vector<std::string>& argv,
                const CocoapodsEnv::Environment& environment) {
  try {
    return {runner(argv, environment, CocoapodsEnv::timeout), false, {}};
  } catch (const CocoapodsEnv::ProbeFailure& failure) {
    return {std::nullopt, failure.kind == CocoapodsEnv::ProbeFailure::Kind::timedOut, failure.what()};
  } catch (const std::exception& error) {
    return {std::nullopt, false, error.what()};
  }
}

}  // namespace

std::optional<std::string> CocoapodsEnv::which(const std::string& tool) {
  return FastlaneEnvironment::locateExecutable(tool, variable(processEnvironment(), "PATH"));
}

CocoapodsEnv::ProbeOutput CocoapodsEnv::runProbe(const std::vector<std::string>& argv, const Environment& environment,
                                                 double limit) {
  BoundedProcess::Result result;
  try {
    result = BoundedProcess::run(argv, std::nullopt, environment, limit, 0.25, 1.0);
  } catch (const BoundedProcess::SpawnError& error) {
    throw ProbeFailure(ProbeFailure::Kind::spawnFailed, error.message);
  }
  if (result.timedOut) throw ProbeFailure(ProbeFailure::Kind::timedOut, {});
  auto text = [](const std::string& bytes) {
    // Invalid UTF-8 sequences become U+FFFD.
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      bool valid = length > 0 && i + length <= bytes.size();
      for (std::size_t k = 1; valid && k < length; ++k)
        valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
      if (valid) {
        out.append(bytes, i, length);
        i += length;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
    return out;
  };
  return {result.exitCode, text(result.stdoutData), text(result.stderrData)};
}

CocoapodsEnv::Environment CocoapodsEnv::utf8Environment(const std::optional<Environment>& environment) {
  Environment result = environment ? *environment : processEnvironment();
  ChildLocale::apply(result, result);
  return result;
}

CocoapodsEnv::PodCheckResult CocoapodsEnv::probePod(const ToolLookup& lookup, const Runner& runner,
                                                    const std::optional<Environment>& environment) {
  const std::optional<std::string> pod = lookup("pod");
  if (!pod) return {"missing", std::nullopt, std::nullopt, std::nullopt, podMissingFix};
  const ProbeOutcome outcome = attemptProbe(runner, {*pod, "env"}, utf8Environment(environment));
  if (!outcome.output) {
    return {"unknown_error", pod, std::nullopt,
            outcome.timedOut ? "pod env timed out after 15s" : "could not spawn pod: " + outcome.failure, std::nullopt};
  }
  const ProbeOutput& output = *outcome.output;
  if (output.returncode != 0) {
    const std::string all = probeCombinedOutput(output);
    if (probeOutputContains(all, "Encoding::CompatibilityError") || probeOutputContains(all, "Unicode Normalization not appropriate for ASCII-8BIT"))
      return {"encoding_error", pod, std::nullopt, probeExcerpt(output), podEncodingFix};
    return {"unknown_error", pod, std::nullopt, probeExcerptOrExit(output), std::nullopt};
  }
  std::optional<std::string> version;
  for (std::string_view line : splitLines(output.stdoutText, std::nullopt, true)) {
    const std::string trimmed = trimmingBlanks(line);
    if (asciiLowercasedCopy(trimmed).rfind("cocoapods", 0) != 0) continue;
    std::vector<std::string> pieces;
    const std::size_t colon = trimmed.find(':');
    if (colon != std::string::npos) {
      if (colon > 0) pieces.push_back(trimmed.substr(0, colon));
      if (colon + 1 < trimmed.size()) pieces.push_back(trimmed.substr(colon + 1));
    } else {
      pieces.push_back(trimmed);
    }
    if (pieces.size() == 2) version = trimmingBlanks(pieces[1]);
    break;
  }
  return {"ok", pod, version, std::nullopt, std::nullopt};
}

CocoapodsEnv::XcodeprojCheckResult CocoapodsEnv::probeXcodeproj(const ToolLookup& lookup, const Runner& runner,
                                                                const std::optional<Environment>& environment) {
  const std::optional<std::string> ruby = lookup("ruby");
  if (!ruby) return {"no_ruby", std::nullopt, std::nullopt, noRubyFix};
  const ProbeOutcome outcome = attemptProbe(runner, {*ruby, "-e", "require 'xcodeproj'"}, utf8Environment(environment));
  if (!outcome.output) {
    return {"unknown_error", ruby,
            outcome.timedOut ? "ruby -e timed out after 15s" : "could not spawn ruby: " + outcome.failure, std::nullopt};
  }
  const ProbeOutput& output = *outcome.output;
  if (output.returncode != 0) {
    if (probeOutputContains(probeCombinedOutput(output), "cannot load such file -- xcodeproj"))
      return {"missing", ruby, probeExcerpt(output), xcodeprojMissingFix};
    return {"unknown_error", ruby, probeExcerptOrExit(output), std::nullopt};
  }
  return {"ok", ruby, std::nullopt, std::nullopt};
}

CocoapodsEnv::FlutterfireCheckResult CocoapodsEnv::probeFlutterfire(const ToolLookup& lookup, const Runner& runner,
                                                                    const SnapshotResolver& snapshot,
                                                                    const std::optional<Environment>& environment) {
  const std::optional<std::string> flutterfire = lookup("flutterfire");
  if (!flutterfire) return {"missing", std::nullopt, std::nullopt, std::nullopt, flutterfireFix};
  const std::optional<std::string> compiled = (snapshot ? snapshot : flutterfireSnapshot)(*flutterfire);
  const std::optional<std::string> dart = lookup("dart");
  const std::vector<std::string> argv = compiled && dart ? std::vector<std::string>{*dart, *compiled, "--version"}
                                                         : std::vector<std::string>{*flutterfire, "--version"};
  const ProbeOutcome outcome = attemptProbe(runner, argv, utf8Environment(environment));
  if (!outcome.output) {
    if (outcome.timedOut)
      return {"stale", flutterfire, std::nullopt,
              "`flutterfire --version` didn't return in 15s (stale-snapshot recompile path).", flutterfireFix};
    return {"unknown_error", flutterfire, std::nullopt, "could not spawn flutterfire: " + outcome.failure, std::nullopt};
  }
  const ProbeOutput& output = *outcome.output;
  const std::string all = probeCombinedOutput(output);
  if (output.returncode == 253 || probeOutputContains(all, "Invalid SDK hash") || probeOutputContains(all, "Can't load Kernel binary")) {
    std::string detail = probeExcerpt(output);
    return {"stale", flutterfire, std::nullopt, detail.empty() ? "Invalid SDK hash" : detail, flutterfireFix};
  }
  if (output.returncode != 0) return {"unknown_error", flutterfire, std::nullopt, probeExcerptOrExit(output), std::nullopt};
  std::optional<std::string> version;
  const std::string trimmed = trimmingWhitespaceAndNewlines(output.stdoutText);
  if (!trimmed.empty()) version = std::string(splitLines(trimmed).front());
  return {"ok", flutterfire, version, std::nullopt, std::nullopt};
}

std::optional<std::string> CocoapodsEnv::flutterfireSnapshot(const std::string& launcher) {
  static const Regex snapshotPath("(/[^\\s\"']+\\.snapshot)");
  const std::optional<std::string> text = ProjectText::readText(launcher, 1 << 20);
  if (!text) return std::nullopt;
  std::optional<Regex::Match> match;
  try {
    match = snapshotPath.search(*text);
  } catch (const RegexLimitError&) {
  }
  if (!match) return std::nullopt;
  std::string path(*match->group(*text, 1));
  if (!ProjectText::isRegularFile(path)) return std::nullopt;
  return path;
}

}  // namespace tw
