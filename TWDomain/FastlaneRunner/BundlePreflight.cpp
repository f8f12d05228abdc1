// The Ruby and Bundler check before a lane: `bundle check`, healed by installing the locked
// Bundler and by `bundle install`.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "TWCore/Brand.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/DeployChecks/FastlaneEnvironment.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWDomain/FastlaneRunner/LaneEnvironment.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string bundlerNote(const std::string& text) { return std::string(Brand::shortTag) + ": " + text; }

bool bundlerMissingFrom(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("could not find 'bundler'") != std::string::npos ||
         text.find("could not find gem 'bundler") != std::string::npos;
}

std::optional<std::string> lockedBundlerVersion(const fs::path& folder) {
  std::ifstream in(folder / "Gemfile.lock", std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "BUNDLED WITH") continue;
    if (i + 1 >= lines.size()) return std::nullopt;
    const std::string version = trimmingWhitespaceAndNewlines(lines[i + 1]);
    if (version.empty()) return std::nullopt;
    for (unsigned char c : version)
      if (!std::isalnum(c) && c != '.' && c != '-') return std::nullopt;
    return version;
  }
  return std::nullopt;
}

std::optional<std::string> pathOf(const FastlaneRunner::Environment& environment) {
  auto found = environment.find("PATH");
  return found == environment.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace

BundlePreflightResult FastlaneRunner::bundlePreflight(const std::string& jobId, const fs::path& folder,
                                                      const Environment& environment) {
  std::error_code error;
  if (!fs::exists(folder / "Gemfile", error)) return {};
  const std::optional<std::string> bundle = FastlaneEnvironment::locateExecutable("bundle", pathOf(environment));
  if (!bundle)
    return {false, false, {},
            "`bundle` not found on PATH. Install bundler with `gem install bundler` (or `brew install ruby`), then retry."};

  CaptureRun check = runCapture(jobId, *bundle, {"check"}, folder, environment);
  if (check.exitCode == 0) return {};
  if (hasCancelRequest(jobId)) return {false, false, {}, std::nullopt};

  BundlePreflightResult result;
  if (bundlerMissingFrom(check.tail)) {
    if (std::optional<std::string> version = lockedBundlerVersion(folder)) {
      std::optional<std::string> gem;
      const fs::path beside = fs::path(*bundle).parent_path() / "gem";
      if (::access(beside.c_str(), X_OK) == 0) gem = beside.string();
      else gem = FastlaneEnvironment::locateExecutable("gem", pathOf(environment));
      if (!gem)
        return {false, false, {},
                "Gemfile.lock requires Bundler " + *version + ", but Tidewell could not find a modern `gem` paired with " +
                    *bundle + ". Run `brew install ruby`, then retry."};
      result.ranInstall = true;
      result.lines.push_back(bundlerNote("Gemfile.lock requires Bundler " + *version +
                                    ", which isn't installed for this Ruby \u2014 installing it in the user gem home."));
      CaptureRun install = runCapture(jobId, *gem, {"install", "--user-install", "bundler", "--version", *version,
                                                    "--no-document"},
                                      folder, environment);
      if (install.exitCode != 0 && hasCancelRequest(jobId)) return {false, true, result.lines, std::nullopt};
      if (install.exitCode != 0) {
        result.healthy = false;
        result.lines.push_back(bundlerNote("Bundler " + *version + " install FAILED (exit " +
                                      std::to_string(install.exitCode) + "):"));
        for (const std::string& line : install.tail) result.lines.push_back("  " + line);
        result.error = "Could not install Bundler " + *version + " for " + *bundle + ". Check the output above, then retry.";
        return result;
      }
      result.lines.push_back(bundlerNote("Bundler " + *version + " installed \u2014 retrying bundle check."));
      if (runCapture(jobId, *bundle, {"check"}, folder, environment).exitCode == 0) return result;
    }
  }

  result.ranInstall = true;
  result.lines.push_back(bundlerNote(
      "bundle gems missing or stale in this directory \u2014 running `bundle install` to heal before deploy (typically "
      "30\u201390s the first time after a Ruby/bundler upgrade)."));
  CaptureRun install = runCapture(jobId, *bundle, {"install"}, folder, environment);
  if (install.exitCode != 0 && hasCancelRequest(jobId)) {
    result.healthy = false;
    return result;
  }
  if (install.exitCode != 0) {
    result.healthy = false;
    result.lines.push_back(bundlerNote("bundle install FAILED (exit " + std::to_string(install.exitCode) + "):"));
    for (const std::string& line : install.tail) result.lines.push_back("  " + line);
    result.error = "`bundle install` failed in " + folder.string() + ". Fix manually with `cd " +
                   LaneEnvironment::shellQuote(folder.string()) + " && " + LaneEnvironment::shellQuote(*bundle) +
                   " install`, then retry the deploy.";
    return result;
  }
  for (const std::string& line : install.bundleComplete) result.lines.push_back("  " + line);
  result.lines.push_back(bundlerNote("bundle install succeeded \u2014 continuing."));
  return result;
}

}  // namespace tw
