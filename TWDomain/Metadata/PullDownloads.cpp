#include "TWDomain/Metadata/PullDownloads.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <system_error>

#include "TWCore/ChildLocale.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "TWExecution/GroupKill.hpp"
#include "TWExecution/GroupProcess.hpp"
#include "TWExecution/RubyGemBins.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace fs = std::filesystem;
using Environment = PullDownloads::Environment;

namespace {

bool isExecutableFile(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> variable(const Environment& environment, const std::string& name) {
  auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    if (colon > start) out.push_back(path.substr(start, colon - start));
    start = colon + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

fs::path normalizedAbsolute(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
  fs::path normal = absolute.lexically_normal();
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

bool isWithin(const fs::path& folder, const fs::path& root) {
  auto f = folder.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (f == folder.end() || *f != *r) return false;
  }
  return true;
}

// --- the stand-in toolchain ---------------------------------------------------------------------

const std::set<std::string>& inheritedNames() {
  static const std::set<std::string> names = {"PATH",    "HOME",      "USER",         "LANG",
                                              "LC_ALL",  "TMPDIR",    "SHELL",        "JAVA_HOME",
                                              "ANDROID_HOME", "ANDROID_SDK_ROOT", "GRADLE_OPTS", "GRADLE_USER_HOME"};
  return names;
}

bool inherits(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const char* word : {"PASSWORD", "SECRET", "TOKEN", "SESSION", "_KEY_DATA"})
    if (upper.find(word) != std::string::npos) return false;
  if (inheritedNames().count(name)) return true;
  for (const char* prefix : {"FASTLANE_", "SUPPLY_", "ASC_", "PILOT_", "DELIVER_", "GYM_"})
    if (DomainText::startsWith(name, prefix)) return true;
  return false;
}

std::optional<std::string> standardLocate(const std::string& name, const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  for (const auto& folder : splitPath(*path)) {
    fs::path candidate = fs::path(folder) / name;
    if (isExecutableFile(candidate)) return candidate.string();
  }
  return std::nullopt;
}

std::optional<std::string> standardFindRuby(const Environment& environment) {
  std::string home = variable(environment, "HOME").value_or(fs::path(::getenv("HOME") ? ::getenv("HOME") : "/").string());
  for (const std::string& folder :
       {home + "/.rbenv/shims", home + "/.asdf/shims", home + "/.local/share/mise/shims", home + "/.rvm/bin",
        home + "/.rvm/rubies/default/bin", std::string("/opt/homebrew/opt/ruby/bin"),
        std::string("/usr/local/opt/ruby/bin")}) {
    if (isExecutableFile(fs::path(folder) / "ruby")) return (fs::path(folder) / "ruby").string();
  }
  auto onPath = standardLocate("ruby", variable(environment, "PATH"));
  if (onPath && fs::path(*onPath).lexically_normal() != fs::path("/usr/bin/ruby")) return onPath;
  return std::nullopt;
}

std::optional<std::string> standardRubyVersion(const std::string& interpreter, const Environment& environment) {
  return RubyGemBins::rubyVersion(interpreter, std::chrono::system_clock::now(), environment);
}

std::vector<std::string> standardGemBins(const Environment& environment, const std::vector<std::string>& gemLocations,
                                         const std::optional<std::string>& rubyVersion) {
  std::vector<std::string> folders = RubyGemBins::binDirectories(gemLocations);
  if (folders.empty()) return {};
  std::optional<std::string> version = rubyVersion;
  if (!version) {
    if (auto ruby = standardFindRuby(environment)) version = standardRubyVersion(*ruby, environment);
  }
  return RubyGemBins::candidates(folders, version);
}

Environment standardChildEnvironment(const Environment& extra, const Environment& inherited,
                                     const std::vector<std::string>& gemLocations) {
  Environment environment;
  for (const auto& [name, value] : inherited)
    if (inherits(name)) environment[name] = value;
  environment["FASTLANE_OPT_OUT_USAGE"] = "1";
  environment["FASTLANE_SKIP_UPDATE_CHECK"] = "1";
  ChildLocale::apply(environment, environment);
  std::vector<std::string> path = standardGemBins(environment, gemLocations, std::nullopt);
  for (const char* tail : {"/opt/homebrew/opt/ruby/bin", "/opt/homebrew/bin", "/usr/local/bin"}) path.emplace_back(tail);
  if (auto current = variable(environment, "PATH"); current && !current->empty()) path.push_back(*current);
  environment["PATH"] = joined(path, ":");
  for (const auto& [name, value] : extra) environment[name] = value;
  return environment;
}

std::vector<std::string> outputLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(SecretsRedactor::redact(line));
    start = end + 1;
  }
  return lines;
}

PullDownloads::BundlePreflightResult standardBundlePreflight(const fs::path& folder, const Environment& environment) {
  PullDownloads::BundlePreflightResult result;
  std::error_code ec;
  if (!fs::exists(folder / "Gemfile", ec)) return result;
  auto bundle = standardLocate("bundle", variable(environment, "PATH"));
  if (!bundle) {
    result.healthy = false;
    result.error = TW_L("`bundle` not found on PATH. Install bundler with `gem install bundler` (or `brew install "
                        "ruby`), then retry.",
                        "bundler preflight error");
    return result;
  }
  auto run = [&](const char* command, double timeout) {
    BoundedProcess::Result ran = BoundedProcess::run({*bundle, command}, folder.string(), environment, timeout);
    for (auto& line : outputLines(ran.stdoutData)) result.lines.push_back(std::move(line));
    for (auto& line : outputLines(ran.stderrData)) result.lines.push_back(std::move(line));
    return ran.exitCode == 0 && !ran.timedOut;
  };
  try {
    if (run("check", 60)) return result;
    result.ranInstall = true;
    if (run("install", 900)) return result;
    result.healthy = false;
    result.error = TW_L("`bundle install` failed — see the lines above", "bundler preflight error");
  } catch (const std::exception& error) {
    result.healthy = false;
    result.error = error.what();
  }
  return result;
}

// --- running --------------------------------------------------------------------------------------

struct RunPlan {
  fs::path workingFolder;
  fs::path logPath;
  std::string header;       // without the exit code
  std::string failedHeader; // the header of a run that never started
  std::vector<std::string> argumentsAfterPrefix;
  Environment extraVariables;
};

void writeLog(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

PullDownloads::DownloadResult notRun(const RunPlan& plan, const std::string& reason, const std::string& logBody) {
  writeLog(plan.logPath, plan.failedHeader + "\n" + logBody);
  return {PullDownloads::notRunExitCode, plan.logPath, "", reason};
}

void signalGroup(std::int32_t pid) {
  GroupKill::Target target = GroupKill::target(pid);
  if (target.kind == GroupKill::Target::Kind::group) ::kill(-target.groupID, SIGTERM);
  else if (target.kind == GroupKill::Target::Kind::pidOnly) ::kill(pid, SIGTERM);
}

PullDownloads::DownloadResult runDownload(const RunPlan& plan, const Environment& baseEnvironment,
                                          const fs::path& projectRoot, const PullDownloads::Context& context) {
  const auto& tools = context.toolchain;
  PullDownloads::FastlaneResolution resolution;
  try {
    resolution = PullDownloads::resolve(plan.workingFolder, baseEnvironment, context.gemLocations, std::nullopt,
                                        std::nullopt,
                                        PullDownloads::gemfileBoundary(projectRoot, context.portfolioRoots), tools);
  } catch (const std::exception& error) {
    return notRun(plan, error.what(), "# " + std::string(error.what()) + "\n");
  }

  std::vector<std::string> argv = resolution.prefix;
  argv.insert(argv.end(), plan.argumentsAfterPrefix.begin(), plan.argumentsAfterPrefix.end());
  Environment environment = tools.childEnvironment(plan.extraVariables, baseEnvironment, context.gemLocations);

  PullDownloads::BundlePreflightResult preflight = tools.bundlePreflight(plan.workingFolder, environment);
  const std::string preflightText = joined(preflight.lines, "\n");
  if (!preflight.healthy) {
    std::string reason = preflight.error.value_or("bundle preflight failed");
    return notRun(plan, reason, "# bundle preflight failed: " + reason + "\n\n" + preflightText + "\n");
  }
  if (!argv.empty() && argv.front() == "bundle") {
    if (auto bundle = tools.locateExecutable("bundle", variable(environment, "PATH"))) argv.front() = *bundle;
  }

  GroupProcess::Handle handle;
  try {
    handle = GroupProcess::spawn(argv, plan.workingFolder.string(), environment, true);
  } catch (const std::exception& error) {
    return notRun(plan, error.what(), "# " + std::string(error.what()) + "\n");
  }

  std::vector<std::string> output, errors;
  {
    // Once fastlane runs, a stop request ends its whole group; a request made earlier fires now.
    std::stop_callback onStop(context.stop, [pid = handle.pid] { signalGroup(pid); });
    auto lines = GroupProcess::lines(handle, std::chrono::seconds(10));
    while (auto line = lines.receive()) {
      (line->stream == JobEvent::Stream::stdErr ? errors : output).push_back(std::move(line->text));
    }
  }
  const std::int32_t exitCode = handle.exitCode();

  std::string log = plan.header + std::to_string(exitCode) + "\n";
  log += "# argv: " + joined(argv, " ") + "\n\n";
  if (!preflightText.empty()) log += preflightText + "\n\n";
  std::vector<std::string> redacted;
  for (const auto& line : output) redacted.push_back(SecretsRedactor::redact(line));
  for (const auto& line : errors) redacted.push_back(SecretsRedactor::redact(line));
  log += joined(redacted, "\n") + "\n";
  writeLog(plan.logPath, log);
  return {exitCode, plan.logPath, joined(output, "\n"), joined(errors, "\n")};
}

std::string twoDigits(int value) {
  char buffer[4] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), 0, 0};
  return std::string(buffer, 2);
}

}  // namespace

PullDownloads::Toolchain PullDownloads::Toolchain::standard() {
  Toolchain tools;
  tools.locateExecutable = standardLocate;
  tools.childEnvironment = standardChildEnvironment;
  tools.bundlePreflight = standardBundlePreflight;
  tools.findRuby = standardFindRuby;
  tools.rubyVersion = standardRubyVersion;
  tools.gemBinCandidates = standardGemBins;
  tools.knownDirectories = [](const Environment& environment) {
    return ToolLocator::knownDirectories(Tool::fastlane, variable(environment, "HOME"), environment, std::nullopt);
  };
  return tools;
}

std::vector<std::string> PullDownloads::defaultGemLocations() { return RubyGemBins::gemRoots(); }

std::string PullDownloads::logFileName(Instant at) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  struct tm utc {};
  ::gmtime_r(&seconds, &utc);
  char year[8];
  auto [end, ec] = std::to_chars(year, year + sizeof year, utc.tm_year + 1900);
  std::string uuid = newUUIDLowercase();
  uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
  return std::string(year, end) + "-" + twoDigits(utc.tm_mon + 1) + "-" + twoDigits(utc.tm_mday) + "T" +
         twoDigits(utc.tm_hour) + "-" + twoDigits(utc.tm_min) + "-" + twoDigits(utc.tm_sec) + "Z-" +
         uuid.substr(0, 8) + ".log";
}

fs::path PullDownloads::gemfileBoundary(const fs::path& projectRoot, const std::vector<fs::path>& portfolioRoots) {
  fs::path project = normalizedAbsolute(projectRoot);
  std::optional<fs::path> best;
  for (const auto& root : portfolioRoots) {
    fs::path candidate = normalizedAbsolute(root);
    if (!isWithin(project, candidate)) continue;
    if (!best || std::distance(candidate.begin(), candidate.end()) > std::distance(best->begin(), best->end())) {
      best = candidate;
    }
  }
  return best.value_or(project);
}

PullDownloads::FastlaneResolution PullDownloads::resolve(const fs::path& folder, const Environment& environment,
                                                         const std::vector<std::string>& gemLocations,
                                                         const std::optional<std::vector<std::string>>& extraDirectories,
                                                         const std::optional<std::string>& rubyVersion,
                                                         const std::optional<fs::path>& boundary,
                                                         const Toolchain& toolchain) {
  // Bundler first, but never with a Gemfile from above the project or portfolio: a stray Gemfile
  // in a parent folder would decide which gems run.
  fs::path current = normalizedAbsolute(folder);
  const std::optional<fs::path> stop = boundary ? std::optional(normalizedAbsolute(*boundary)) : std::nullopt;
  const bool walkUp = stop && isWithin(current, *stop);
  for (int examined = 0; examined < maxGemfileFolders; ++examined) {
    std::error_code ec;
    if (fs::exists(current / "Gemfile", ec)) {
      return {{"bundle", "exec", "fastlane"}, "bundle exec (Gemfile at " + current.string() + ")", std::nullopt,
              std::nullopt};
    }
    if (!walkUp || current == *stop) break;
    fs::path parent = current.parent_path();
    if (parent.empty() || parent == current) break;
    current = parent;
  }

  const std::optional<std::string> path = variable(environment, "PATH");
  auto settledRuby = [&]() -> std::optional<std::string> {
    if (rubyVersion) return rubyVersion;
    if (auto ruby = toolchain.findRuby(environment)) return toolchain.rubyVersion(*ruby, environment);
    return std::nullopt;
  };

  if (auto found = toolchain.locateExecutable("fastlane", path)) {
    return {{*found},
            "fastlane on PATH (" + *found + ")",
            RubyGemBins::gemDirVersion(fs::path(*found).parent_path().string()),
            settledRuby()};
  }

  const std::optional<std::string> ruby = settledRuby();
  std::vector<std::string> searched;
  if (path && !path->empty()) {
    std::vector<std::string> candidates = toolchain.gemBinCandidates(environment, gemLocations, ruby);
    std::vector<std::string> more = extraDirectories ? *extraDirectories : toolchain.knownDirectories(environment);
    candidates.insert(candidates.end(), more.begin(), more.end());
    for (const auto& candidate : candidates) {
      searched.push_back(candidate);
      fs::path executable = fs::path(candidate) / "fastlane";
      if (isExecutableFile(executable)) {
        return {{executable.string()}, "fastlane at " + executable.string(), RubyGemBins::gemDirVersion(candidate),
                ruby};
      }
    }
  }

  std::string message =
      TW_L("fastlane not found — install with `gem install fastlane` (or `brew install fastlane`), or add a Gemfile "
           "to the iOS project listing fastlane as a dep so `bundle exec fastlane` works. ",
           "fastlane resolution error; the searched places follow");
  message += "Searched: ";
  message += path && !path->empty() ? "PATH (" + *path + ")" : std::string("PATH is empty");
  if (!searched.empty()) message += ", " + joined(searched, ", ");
  message += ".";
  throw FastlaneNotFound(message);
}

PullDownloads::DeliverDownloadResult PullDownloads::deliverDownload(
    const fs::path& projectRoot, const std::string& mode, const std::string& versionSource, const fs::path& stagingDir,
    const fs::path& logDir, const Environment& extraEnvironment, const Environment& baseEnvironment,
    const Context& context) {
  if (mode != "metadata" && mode != "screenshots") throw PullSpecError("unknown mode '" + mode + "'");
  if (versionSource != "editable" && versionSource != "live") {
    throw PullSpecError("unknown version_source '" + versionSource + "'");
  }
  std::error_code ec;
  fs::create_directories(stagingDir, ec);
  fs::create_directories(logDir, ec);

  const std::string action = mode == "metadata" ? "download_metadata" : "download_screenshots";
  RunPlan plan;
  plan.logPath = logDir / logFileName(context.now ? context.now() : std::chrono::system_clock::now());
  plan.workingFolder = projectRoot / "ios";
  plan.header = "# " + action + " (source=" + versionSource + ") exit=";
  plan.failedHeader = plan.header + std::to_string(notRunExitCode);
  plan.argumentsAfterPrefix = {"deliver",
                               action,
                               "--metadata_path",
                               (stagingDir / "fastlane" / "metadata").string(),
                               "--screenshots_path",
                               (stagingDir / "fastlane" / "screenshots").string(),
                               "--force",
                               "true"};
  if (!extraEnvironment.empty()) {
    if (auto key = variable(extraEnvironment, "ASC_API_KEY_PATH"); key && !key->empty()) {
      plan.argumentsAfterPrefix.insert(plan.argumentsAfterPrefix.end(), {"--api_key_path", *key});
    }
    if (auto app = variable(extraEnvironment, "ASC_APP_IDENTIFIER"); app && !app->empty()) {
      plan.argumentsAfterPrefix.insert(plan.argumentsAfterPrefix.end(), {"--app_identifier", *app});
    }
  }
  if (versionSource == "live") plan.argumentsAfterPrefix.emplace_back("--use_live_version");
  plan.extraVariables = extraEnvironment;
  return runDownload(plan, baseEnvironment, projectRoot, context);
}

PullDownloads::DeliverDownloadResult PullDownloads::deliverDownload(
    const fs::path& projectRoot, const std::string& mode, const std::string& versionSource, const fs::path& stagingDir,
    const fs::path& logDir, const Environment& extraEnvironment, const Environment& baseEnvironment) {
  return deliverDownload(projectRoot, mode, versionSource, stagingDir, logDir, extraEnvironment, baseEnvironment,
                         Context{});
}

PullDownloads::SupplyDownloadResult PullDownloads::supplyDownload(const fs::path& projectRoot,
                                                                  const fs::path& stagingDir, const fs::path& logDir,
                                                                  const std::string& packageName,
                                                                  const std::string& jsonKeyPath,
                                                                  const std::string& track,
                                                                  const Environment& baseEnvironment) {
  return supplyDownload(projectRoot, stagingDir, logDir, packageName, jsonKeyPath, track, baseEnvironment, Context{});
}

PullDownloads::SupplyDownloadResult PullDownloads::supplyDownload(const fs::path& projectRoot,
                                                                  const fs::path& stagingDir, const fs::path& logDir,
                                                                  const std::string& packageName,
                                                                  const std::string& jsonKeyPath,
                                                                  const std::string& track,
                                                                  const Environment& baseEnvironment,
                                                                  const Context& context) {
  std::error_code ec;
  fs::create_directories(stagingDir, ec);
  fs::create_directories(logDir, ec);
  RunPlan plan;
  plan.logPath = logDir / logFileName(context.now ? context.now() : std::chrono::system_clock::now());
  plan.workingFolder = projectRoot / "android";
  plan.header = "# supply init (track=" + track + ") exit=";
  plan.failedHeader = "# supply init exit=" + std::to_string(notRunExitCode);
  plan.argumentsAfterPrefix = {"supply",        "init",      "--package_name",
                               packageName,     "--json_key", jsonKeyPath,
                               "--metadata_path", (stagingDir / "metadata").string(),
                               "--track",       track};
  plan.extraVariables = {{"GOOGLE_APPLICATION_CREDENTIALS", jsonKeyPath}, {"SUPPLY_JSON_KEY", jsonKeyPath}};
  try {
    return runDownload(plan, baseEnvironment, projectRoot, context);
  } catch (const std::exception& error) {
    return notRun(plan, error.what(), "# " + std::string(error.what()) + "\n");
  }
}

}  // namespace tw
