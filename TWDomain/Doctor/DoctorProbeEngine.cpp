#include "TWDomain/Doctor/DoctorProbeEngine.hpp"

#include <cxxabi.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <typeinfo>

#include "TWCore/Localization.hpp"
#include "TWCore/SecretsRedactor.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

DoctorProbe probe(std::string id, std::string label, std::string status, std::string detail,
                  std::optional<std::string> fixCommand = std::nullopt) {
  return DoctorProbe{std::move(id), std::move(label), std::move(status), std::move(detail), std::move(fixCommand),
                     std::nullopt, std::nullopt};
}

// The unqualified name of the exception's dynamic type ("DoctorCheckError").
std::string errorTypeName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(failure).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(failure).name();
    if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
  } catch (...) {
    return "Error";
  }
}

std::int64_t elapsedMilliseconds(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

std::string DoctorProbeEngine::errorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return TW_L("unknown error", "Doctor probe failure");
  }
}

DoctorProbe DoctorProbeEngine::guarded(const std::string& id, const std::string& label,
                                       std::function<DoctorProbe()> body) const {
  const auto started = std::chrono::steady_clock::now();
  const auto flights = deps_.flights ? deps_.flights : std::make_shared<ProbeFlights<DoctorProbe>>();
  DoctorProbe result;
  try {
    std::optional<DoctorProbe> answered = flights->await(id, deps_.probeTimeout, std::move(body));
    if (answered) {
      result = std::move(*answered);
    } else {
      const auto seconds = static_cast<long long>(std::trunc(deps_.probeTimeout));
      result = probe(id, label, "fail",
                     TW_L("probe timed out after ", "Doctor probe timeout") + std::to_string(seconds) + "s");
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Error texts can quote tokens or key material.
    result = probe(id, label, "fail", SecretsRedactor::redact(errorTypeName(error) + ": " + errorMessage(error)));
  }
  if (!result.durationMs) result.durationMs = elapsedMilliseconds(started);
  return result;
}

std::vector<DoctorProbe> DoctorProbeEngine::runConcurrently(const std::vector<std::function<DoctorProbe()>>& probes) {
  std::vector<std::future<DoctorProbe>> running;
  for (const auto& body : probes) running.push_back(std::async(std::launch::async, body));
  std::vector<DoctorProbe> records;
  for (auto& record : running) records.push_back(record.get());
  return records;
}

DoctorReport DoctorProbeEngine::run() const {
  const auto started = std::chrono::steady_clock::now();
  // Sections run side by side; the report keeps the table's order whatever finishes first.
  std::vector<std::future<DoctorSection>> fixed;
  for (DoctorSection (DoctorProbeEngine::*section)() const :
       {&DoctorProbeEngine::serviceAccountSection, &DoctorProbeEngine::userADCSection,
        &DoctorProbeEngine::ascKeySection, &DoctorProbeEngine::cliToolsSection,
        &DoctorProbeEngine::fastfileContractsSection, &DoctorProbeEngine::portfolioSection,
        &DoctorProbeEngine::skillsSection}) {
    fixed.push_back(std::async(std::launch::async, [this, section] { return (this->*section)(); }));
  }
  auto agent = std::async(std::launch::async, [this]() -> std::optional<DoctorSection> {
    if (!deps_.agentSection) return std::nullopt;
    try {
      return deps_.agentSection();
    } catch (...) {
      return makeDoctorSection("agent", TW_L("Agent access", "Doctor section"),
                               {probe("agent.check", TW_L("Agent access", "Doctor probe"), "fail",
                                      SecretsRedactor::redact(errorMessage(std::current_exception())))});
    }
  });

  DoctorReport report;
  for (auto& section : fixed) report.sections.push_back(section.get());
  if (std::optional<DoctorSection> section = agent.get()) report.sections.push_back(std::move(*section));
  std::vector<std::string> statuses;
  for (const DoctorSection& section : report.sections) statuses.push_back(section.status);
  report.status = worstStatus(statuses);
  report.checkedAt = doctorTimestamp(deps_.now ? deps_.now() : std::chrono::system_clock::now());
  report.durationMs = elapsedMilliseconds(started);
  report.stale = false;
  return report;
}

DoctorReport DoctorProbeEngine::unreadableConfigReport(const fs::path& configFile, const std::exception& failure,
                                                       Instant now) {
  const std::string detail = configFile.string() + TW_L(" can't be read: ", "Settings file probe") + failure.what() +
                             TW_L(" Fix the file (Settings → Reveal config.json), then Settings → Reload from disk.",
                                  "Settings file probe");
  DoctorProbe readable = probe("config.readable", TW_L("Settings file readable", "Doctor probe"), "fail", detail);
  DoctorSection section = makeDoctorSection("config", TW_L("Settings file", "Doctor section"), {readable});
  return DoctorReport{"fail", doctorTimestamp(now), 0, false, {section}};
}

// ---- Sections (the checks this build knows) ----
// Probe bodies may outlive their deadline and the run: they capture copies, never references.

DoctorSection DoctorProbeEngine::serviceAccountSection() const {
  const std::string label = TW_L("Google Play key", "Doctor probe");
  std::vector<DoctorProbe> probes;
  if (deps_.playSAPath) {
    probes.push_back(guarded("sa.play_token", label, [deps = deps_, label] {
      deps.loadPlaySA(*deps.playSAPath);
      return probe("sa.play_token", label, "ok", *deps.playSAPath);
    }));
  } else if (deps_.playSAGlob.empty()) {
    probes.push_back(probe("sa.play_configured", label, "warn", TW_L("No Google Play key is configured.", "Doctor")));
  } else {
    probes.push_back(probe("sa.play_configured", label, "fail",
                           deps_.playSAGlob + TW_L(" matches no single key file.", "Doctor")));
  }
  return makeDoctorSection("google_sa", TW_L("Service accounts", "Doctor section"), std::move(probes));
}

DoctorSection DoctorProbeEngine::userADCSection() const {
  const std::string label = TW_L("Google sign-in file", "Doctor probe");
  const std::string fix = deps_.adcFixCommand ? deps_.adcFixCommand() : std::string();
  DoctorProbe file = deps_.adcFileExists && deps_.adcFileExists()
                         ? probe("adc.file", label, "ok", "")
                         : probe("adc.file", label, "warn", TW_L("Not signed in to Google.", "Doctor"), fix);
  return makeDoctorSection("user_adc", TW_L("User ADC (AdMob)", "Doctor section"), {file});
}

DoctorSection DoctorProbeEngine::ascKeySection() const {
  const std::string label = TW_L("App Store Connect key", "Doctor probe");
  std::vector<DoctorProbe> probes;
  probes.push_back(guarded("asc.key", label, [deps = deps_, label] {
    std::optional<std::string> path = deps.ascKeyPath ? deps.ascKeyPath() : std::nullopt;
    if (!path) return probe("asc.key", label, "warn", TW_L("No App Store Connect key is configured.", "Doctor"));
    deps.mintJWT(deps.loadASCKey(*path));
    return probe("asc.key", label, "ok", *path);
  }));
  return makeDoctorSection("asc_key", TW_L("App Store Connect key", "Doctor section"), std::move(probes));
}

DoctorSection DoctorProbeEngine::cliToolsSection() const {
  std::vector<std::function<DoctorProbe()>> bodies;
  const std::vector<std::string> tools = {"flutter", "dart", "git", "gcloud", "node", "claude", "codex"};
  for (const std::string& tool : tools) {
    bodies.push_back([this, tool] {
      return guarded("cli." + tool, tool, [deps = deps_, tool] {
        std::optional<std::string> path = deps.which ? deps.which(tool) : std::nullopt;
        return path ? probe("cli." + tool, tool, "ok", *path)
                    : probe("cli." + tool, tool, "warn", TW_L("not found", "Doctor tool probe"));
      });
    });
  }
  bodies.push_back([this] {
    return guarded("cli.adb", "adb", [deps = deps_] {
      std::optional<std::string> path = deps.resolveADB ? deps.resolveADB() : std::nullopt;
      return path ? probe("cli.adb", "adb", "ok", *path)
                  : probe("cli.adb", "adb", "warn", TW_L("not found", "Doctor tool probe"));
    });
  });
  bodies.push_back([this] {
    return guarded("cli.fastlane", "fastlane",
                   [deps = deps_] { return probe("cli.fastlane", "fastlane", "ok", deps.resolveFastlane()); });
  });
  if (deps_.isDarwin) {
    bodies.push_back([this] {
      return guarded("cli.xcode", "Xcode", [deps = deps_] {
        std::optional<std::string> folder = deps.xcodeDeveloperDir ? deps.xcodeDeveloperDir() : std::nullopt;
        return folder ? probe("cli.xcode", "Xcode", "ok", *folder)
                      : probe("cli.xcode", "Xcode", "fail", TW_L("Xcode not found", "Doctor tool probe"),
                              "xcode-select --install");
      });
    });
  }
  return makeDoctorSection("cli_tools", TW_L("CLI tools", "Doctor section"), runConcurrently(bodies));
}

DoctorSection DoctorProbeEngine::fastfileContractsSection() const {
  const std::string title = TW_L("Fastfile contracts", "Doctor section");
  std::optional<std::vector<AppRow>> apps = guardedValue<std::vector<AppRow>>(
      "fastfile_contracts.scan", [deps = deps_] { return deps.scanApps ? deps.scanApps() : std::vector<AppRow>{}; });
  if (!apps) {
    return makeDoctorSection("fastfile_contracts", title,
                             {probe("fastfile.scan_timeout", TW_L("Portfolio scan", "Doctor probe"), "fail",
                                    TW_L("portfolio scan timed out", "Doctor"))});
  }
  std::vector<DoctorProbe> probes;
  for (const AppRow& app : *apps) {
    const std::string id = "fastfile." + app.slug;
    auto android = deps_.androidFastfileVersion ? deps_.androidFastfileVersion(app.projectRoot) : std::nullopt;
    auto ios = deps_.iosFastfileVersion ? deps_.iosFastfileVersion(app.projectRoot) : std::nullopt;
    if (!android && !ios) {
      probes.push_back(probe(id, app.slug, "skipped", TW_L("no Fastfile", "Doctor")));
      continue;
    }
    std::string detail;
    if (android) detail += "android v" + std::to_string(*android);
    if (ios) detail += std::string(detail.empty() ? "" : ", ") + "ios v" + std::to_string(*ios);
    probes.push_back(probe(id, app.slug, "ok", detail));
  }
  return makeDoctorSection("fastfile_contracts", title, std::move(probes));
}

DoctorSection DoctorProbeEngine::portfolioSection() const {
  std::vector<std::function<DoctorProbe()>> bodies;
  const std::string rootsLabel = TW_L("Portfolio roots", "Doctor probe");
  bodies.push_back([this, rootsLabel] {
    return guarded("portfolio.roots", rootsLabel, [roots = deps_.portfolioRootPaths, rootsLabel] {
      if (roots.empty())
        return probe("portfolio.roots", rootsLabel, "warn", TW_L("No portfolio root is configured.", "Doctor"));
      std::string missing;
      for (const std::string& root : roots) {
        std::error_code error;  // a folder that is gone is a finding, not a throw
        if (!fs::is_directory(root, error)) missing += (missing.empty() ? "" : ", ") + root;
      }
      return missing.empty() ? probe("portfolio.roots", rootsLabel, "ok", "")
                             : probe("portfolio.roots", rootsLabel, "fail", TW_L("Missing folder: ", "Doctor") + missing);
    });
  });
  const std::string scanLabel = TW_L("Portfolio scan", "Doctor probe");
  std::optional<std::vector<std::string>> warnings = guardedValue<std::vector<std::string>>(
      "portfolio.scan", [deps = deps_] { return deps.scanWarnings ? deps.scanWarnings() : std::vector<std::string>{}; });
  if (warnings) {
    bodies.push_back([this, scanLabel, lines = *warnings] {
      return guarded("portfolio.scan", scanLabel, [scanLabel, lines] {
        std::string detail;
        for (const std::string& line : lines) detail += (detail.empty() ? "" : "\n") + line;
        return probe("portfolio.scan", scanLabel, lines.empty() ? "ok" : "warn", detail);
      });
    });
  } else {
    bodies.push_back([scanLabel] {
      return probe("portfolio.scan", scanLabel, "fail", TW_L("portfolio scan timed out", "Doctor"));
    });
  }
  const std::string orderLabel = TW_L("App Store screenshot order", "Doctor probe");
  bodies.push_back([this, orderLabel] {
    return guarded("portfolio.screenshot_order", orderLabel, [deps = deps_, orderLabel] {
      std::vector<std::string> lines =
          deps.iosScreenshotOrderWarnings ? deps.iosScreenshotOrderWarnings() : std::vector<std::string>{};
      std::string detail;
      for (const std::string& line : lines) detail += (detail.empty() ? "" : "\n") + line;
      return probe("portfolio.screenshot_order", orderLabel, lines.empty() ? "ok" : "warn", detail);
    });
  });
  return makeDoctorSection("portfolio", TW_L("Portfolio", "Doctor section"), runConcurrently(bodies));
}

DoctorSection DoctorProbeEngine::skillsSection() const {
  std::vector<DoctorProbe> probes;
  const std::string packLabel = TW_L("Skill pack", "Doctor probe");
  std::optional<fs::path> root = deps_.bundledSkillsRoot ? deps_.bundledSkillsRoot() : std::nullopt;
  probes.push_back(root ? probe("skills.pack", packLabel, "ok", root->string())
                        : probe("skills.pack", packLabel, "warn", TW_L("The skill pack is not installed.", "Doctor")));
  for (const auto& [name, path] : deps_.skillsMap) {  // ascending by name
    std::error_code error;
    probes.push_back(fs::is_regular_file(path, error)
                         ? probe("skills." + name, name, "ok", path)
                         : probe("skills." + name, name, "fail", path + TW_L(" does not exist", "Doctor")));
  }
  return makeDoctorSection("skills", TW_L("Skills", "Doctor section"), std::move(probes));
}

}  // namespace tw
