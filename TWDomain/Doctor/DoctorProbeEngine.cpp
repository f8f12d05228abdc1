#include "TWDomain/Doctor/DoctorProbeEngine.hpp"

#include <chrono>
#include <future>

#include "TWCore/Localization.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

DoctorProbe probe(std::string id, std::string label, std::string status, std::string detail,
                  std::optional<std::string> fixCommand = std::nullopt) {
  return DoctorProbe{std::move(id), std::move(label), std::move(status), std::move(detail), std::move(fixCommand),
                     std::nullopt, std::nullopt};
}

std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return TW_L("unknown error", "Doctor probe failure");
  }
}

// Runs one check; a throw becomes a "fail" probe carrying the error text, and the check's time
// is recorded.
template <class Check>
DoctorProbe guarded(const std::string& id, const std::string& label, Check&& check) {
  const auto started = std::chrono::steady_clock::now();
  DoctorProbe result;
  try {
    result = std::forward<Check>(check)();
  } catch (...) {
    result = probe(id, label, "fail", errorText(std::current_exception()));
  }
  result.durationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace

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
                                      errorText(std::current_exception()))});
    }
  });

  DoctorReport report;
  for (auto& section : fixed) report.sections.push_back(section.get());
  if (std::optional<DoctorSection> section = agent.get()) report.sections.push_back(std::move(*section));
  std::vector<std::string> statuses;
  for (const DoctorSection& section : report.sections) statuses.push_back(section.status);
  report.status = worstStatus(statuses);
  report.checkedAt = doctorTimestamp(deps_.now ? deps_.now() : std::chrono::system_clock::now());
  report.durationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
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

DoctorSection DoctorProbeEngine::serviceAccountSection() const {
  const std::string label = TW_L("Google Play key", "Doctor probe");
  std::vector<DoctorProbe> probes;
  if (deps_.playSAPath) {
    probes.push_back(guarded("sa.play_token", label, [&] {
      deps_.loadPlaySA(*deps_.playSAPath);
      return probe("sa.play_token", label, "ok", *deps_.playSAPath);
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
  probes.push_back(guarded("asc.key", label, [&] {
    std::optional<std::string> path = deps_.ascKeyPath ? deps_.ascKeyPath() : std::nullopt;
    if (!path) return probe("asc.key", label, "warn", TW_L("No App Store Connect key is configured.", "Doctor"));
    deps_.mintJWT(deps_.loadASCKey(*path));
    return probe("asc.key", label, "ok", *path);
  }));
  return makeDoctorSection("asc_key", TW_L("App Store Connect key", "Doctor section"), std::move(probes));
}

DoctorSection DoctorProbeEngine::cliToolsSection() const {
  std::vector<DoctorProbe> probes;
  const std::vector<std::string> tools = {"flutter", "dart", "git", "gcloud", "node", "claude", "codex"};
  for (const std::string& tool : tools) {
    probes.push_back(guarded("cli." + tool, tool, [&] {
      std::optional<std::string> path = deps_.which ? deps_.which(tool) : std::nullopt;
      return path ? probe("cli." + tool, tool, "ok", *path)
                  : probe("cli." + tool, tool, "warn", TW_L("not found", "Doctor tool probe"));
    }));
  }
  probes.push_back(guarded("cli.adb", "adb", [&] {
    std::optional<std::string> path = deps_.resolveADB ? deps_.resolveADB() : std::nullopt;
    return path ? probe("cli.adb", "adb", "ok", *path)
                : probe("cli.adb", "adb", "warn", TW_L("not found", "Doctor tool probe"));
  }));
  probes.push_back(guarded("cli.fastlane", "fastlane", [&] {
    return probe("cli.fastlane", "fastlane", "ok", deps_.resolveFastlane());
  }));
  if (deps_.isDarwin) {
    probes.push_back(guarded("cli.xcode", "Xcode", [&] {
      std::optional<std::string> folder = deps_.xcodeDeveloperDir ? deps_.xcodeDeveloperDir() : std::nullopt;
      return folder ? probe("cli.xcode", "Xcode", "ok", *folder)
                    : probe("cli.xcode", "Xcode", "fail", TW_L("Xcode not found", "Doctor tool probe"),
                            "xcode-select --install");
    }));
  }
  return makeDoctorSection("cli_tools", TW_L("CLI tools", "Doctor section"), std::move(probes));
}

DoctorSection DoctorProbeEngine::fastfileContractsSection() const {
  std::vector<DoctorProbe> probes;
  const std::vector<AppRow> apps = deps_.scanApps ? deps_.scanApps() : std::vector<AppRow>{};
  for (const AppRow& app : apps) {
    const std::string id = "fastfile." + app.slug;
    probes.push_back(guarded(id, app.slug, [&] {
      auto android = deps_.androidFastfileVersion ? deps_.androidFastfileVersion(app.projectRoot) : std::nullopt;
      auto ios = deps_.iosFastfileVersion ? deps_.iosFastfileVersion(app.projectRoot) : std::nullopt;
      if (!android && !ios) return probe(id, app.slug, "skipped", TW_L("no Fastfile", "Doctor"));
      std::string detail;
      if (android) detail += "android v" + std::to_string(*android);
      if (ios) detail += std::string(detail.empty() ? "" : ", ") + "ios v" + std::to_string(*ios);
      return probe(id, app.slug, "ok", detail);
    }));
  }
  return makeDoctorSection("fastfile_contracts", TW_L("Fastfile contracts", "Doctor section"), std::move(probes));
}

DoctorSection DoctorProbeEngine::portfolioSection() const {
  std::vector<DoctorProbe> probes;
  const std::string rootsLabel = TW_L("Portfolio roots", "Doctor probe");
  if (deps_.portfolioRootPaths.empty()) {
    probes.push_back(probe("portfolio.roots", rootsLabel, "warn", TW_L("No portfolio root is configured.", "Doctor")));
  } else {
    std::vector<std::string> missing;
    for (const std::string& root : deps_.portfolioRootPaths) {
      std::error_code error;
      if (!fs::is_directory(root, error)) missing.push_back(root);
    }
    std::string detail;
    for (const std::string& root : missing) detail += (detail.empty() ? "" : ", ") + root;
    probes.push_back(missing.empty() ? probe("portfolio.roots", rootsLabel, "ok", "")
                                     : probe("portfolio.roots", rootsLabel, "fail",
                                             TW_L("Missing folder: ", "Doctor") + detail));
  }
  const std::string scanLabel = TW_L("Portfolio scan", "Doctor probe");
  probes.push_back(guarded("portfolio.scan", scanLabel, [&] {
    std::vector<std::string> warnings = deps_.scanWarnings ? deps_.scanWarnings() : std::vector<std::string>{};
    std::string detail;
    for (const std::string& line : warnings) detail += (detail.empty() ? "" : "\n") + line;
    return probe("portfolio.scan", scanLabel, warnings.empty() ? "ok" : "warn", detail);
  }));
  const std::string orderLabel = TW_L("App Store screenshot order", "Doctor probe");
  probes.push_back(guarded("portfolio.screenshot_order", orderLabel, [&] {
    std::vector<std::string> lines =
        deps_.iosScreenshotOrderWarnings ? deps_.iosScreenshotOrderWarnings() : std::vector<std::string>{};
    std::string detail;
    for (const std::string& line : lines) detail += (detail.empty() ? "" : "\n") + line;
    return probe("portfolio.screenshot_order", orderLabel, lines.empty() ? "ok" : "warn", detail);
  }));
  return makeDoctorSection("portfolio", TW_L("Portfolio", "Doctor section"), std::move(probes));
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
