// The doctor's "fastfile_contracts", "portfolio" and "skills" sections, and the settings-file
// report that stands in for a run when config.json cannot be read.
#include <algorithm>
#include <cmath>

#include "TWCore/Brand.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/ConfigDecodingError.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Doctor/DoctorProbeEngine.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

DoctorProbe projectProbe(std::string id, std::string label, std::string status, std::string detail) {
  return DoctorProbe{std::move(id), std::move(label), std::move(status), std::move(detail),
                     std::nullopt,  std::nullopt,     std::nullopt};
}

struct VersionRow {
  std::string slug;
  std::optional<std::int64_t> androidVersion;
  bool androidPresent = false;
  std::optional<std::int64_t> iosVersion;
  bool iosPresent = false;
};

bool pathExists(const fs::path& path) {
  std::error_code error;  // a folder that is gone is a finding, not a throw
  return fs::exists(path, error);
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

DoctorProbe fastfileContractProbe(const std::string& platform, std::int64_t minimum, const std::string& fix,
                                  const std::vector<VersionRow>& rows) {
  const bool android = platform == "android";
  const std::string label = (android ? std::string("Android") : std::string("iOS")) +
                            TW_L(" Fastfile contract ≥ v", "Doctor probe") + std::to_string(minimum);
  std::vector<std::string> entries;
  for (const VersionRow& row : rows) {
    if (!(android ? row.androidPresent : row.iosPresent)) continue;
    const std::optional<std::int64_t> version = android ? row.androidVersion : row.iosVersion;
    if (!version) {
      entries.push_back(row.slug + " (" + TW_L("no marker", "Doctor: Fastfile has no contract-version marker") + ")");
    } else if (*version < minimum) {
      entries.push_back(row.slug + " (v" + std::to_string(*version) + ")");
    }
  }
  if (entries.empty()) return projectProbe("fastfile." + platform, label, "ok", "");
  return projectProbe("fastfile." + platform, label, "warn",
                      "below v" + std::to_string(minimum) + ": " + joined(entries, ", ") + " — " + fix + ".");
}

}  // namespace

DoctorProbe DoctorProbeEngine::scanTimeoutProbe(const std::string& id, const std::string& label) const {
  DoctorProbe timedOut = projectProbe(
      id, label, "fail",
      TW_L("portfolio scan", "Doctor probe") + TW_L(" timed out after ", "Doctor probe") +
          std::to_string(static_cast<long long>(std::trunc(deps_.probeTimeout))) +
          TW_L("s — a portfolio root may be on an unreachable volume", "Doctor probe"));
  timedOut.durationMs = static_cast<std::int64_t>(deps_.probeTimeout * 1000);
  return timedOut;
}

DoctorSection DoctorProbeEngine::fastfileContractsSection() const {
  const std::string title = TW_L("Fastfile contracts", "Doctor section");
  const std::optional<std::vector<AppRow>> apps = guardedValue<std::vector<AppRow>>(
      "fastfile.scan", [deps = deps_] { return deps.scanApps ? deps.scanApps() : std::vector<AppRow>{}; });
  if (!apps) return makeDoctorSection("fastfile_contracts", title, {scanTimeoutProbe("fastfile.scan", title)});

  std::vector<VersionRow> rows;
  for (const AppRow& app : *apps) {
    VersionRow row{app.slug, std::nullopt, false, std::nullopt, false};
    row.androidPresent = pathExists(app.projectRoot / "android" / "fastlane" / "Fastfile");
    row.iosPresent = pathExists(app.projectRoot / "ios" / "fastlane" / "Fastfile");
    if (row.androidPresent && deps_.androidFastfileVersion) row.androidVersion = deps_.androidFastfileVersion(app.projectRoot);
    if (row.iosPresent && deps_.iosFastfileVersion) row.iosVersion = deps_.iosFastfileVersion(app.projectRoot);
    rows.push_back(std::move(row));
  }
  return makeDoctorSection(
      "fastfile_contracts", title,
      {fastfileContractProbe("android", 1,
                             TW_L("regenerate with Tidewell's fastlane scaffold (`tw signing scaffold-fastlane <app> "
                                  "--platform android --force --yes`)",
                                  "Doctor probe"),
                             rows),
       fastfileContractProbe("ios", 5, TW_L("re-run /kel-flutter-ios-signing to regenerate the iOS Fastfile", "Doctor probe"),
                             rows)});
}

DoctorSection DoctorProbeEngine::portfolioSection() const {
  const std::string sectionLabel = TW_L("Portfolio", "Doctor section");
  const std::string scanLabel = TW_L("Portfolio scan clean", "Doctor probe");
  const std::optional<std::vector<std::string>> warnings = guardedValue<std::vector<std::string>>(
      "portfolio.scan_warnings",
      [deps = deps_] { return deps.scanWarnings ? deps.scanWarnings() : std::vector<std::string>{}; });
  if (!warnings)
    return makeDoctorSection("portfolio", sectionLabel, {scanTimeoutProbe("portfolio.scan_warnings", scanLabel)});

  const std::string rootsLabel = TW_L("Portfolio roots exist", "Doctor probe");
  const std::string orderLabel = TW_L("iOS screenshot order verified", "Doctor probe");
  std::vector<std::function<DoctorProbe()>> bodies = {
      [&] {
        return guarded("portfolio.roots", rootsLabel, [roots = deps_.portfolioRootPaths, rootsLabel] {
          if (roots.empty()) {
            return projectProbe("portfolio.roots", rootsLabel, "warn",
                                TW_L("No apps folder chosen yet — choose one on the Portfolio page (or Settings → "
                                     "Portfolio Roots).",
                                     "Doctor probe"));
          }
          std::vector<std::string> missing;
          for (const std::string& root : roots)
            if (!pathExists(root)) missing.push_back(root);
          if (missing.empty()) {
            return projectProbe("portfolio.roots", rootsLabel, "ok",
                                std::to_string(roots.size()) + TW_L(" root(s) configured", "Doctor probe"));
          }
          return projectProbe("portfolio.roots", rootsLabel, "fail",
                              TW_L("missing: ", "Doctor probe") + joined(missing, ", ") +
                                  TW_L(" — fix under Settings → Portfolio Roots.", "Doctor probe"));
        });
      },
      [&] {
        return guarded("portfolio.scan_warnings", scanLabel, [lines = *warnings, scanLabel] {
          if (lines.empty()) return projectProbe("portfolio.scan_warnings", scanLabel, "ok", "");
          return projectProbe("portfolio.scan_warnings", scanLabel, "warn", joined(lines, " | "));
        });
      },
      [&] {
        return guarded("portfolio.ios_screenshot_order", orderLabel, [deps = deps_, orderLabel] {
          const std::vector<std::string> lines =
              deps.iosScreenshotOrderWarnings ? deps.iosScreenshotOrderWarnings() : std::vector<std::string>{};
          if (lines.empty()) {
            return projectProbe("portfolio.ios_screenshot_order", orderLabel, "ok",
                                TW_L("every screenshot deploy was followed by an order check", "Doctor probe"));
          }
          return projectProbe("portfolio.ios_screenshot_order", orderLabel, "warn",
                              joined(lines, " | ") + TW_L(" — Assets → ", "Doctor probe") + "\"" +
                                  TW_L("Verify order in ASC", "Assets button") + "\" / \"" +
                                  TW_L("Fix order in ASC", "Assets button") + "\"");
        });
      },
  };
  return makeDoctorSection("portfolio", sectionLabel, runConcurrently(bodies));
}

DoctorSection DoctorProbeEngine::skillsSection() const {
  std::vector<DoctorProbe> probes;
  if (deps_.bundledSkillsRoot) {
    const std::string label = TW_L("Bundled skills", "Doctor probe");
    probes.push_back(guarded("skills.bundled", label, [root = deps_.bundledSkillsRoot, label] {
      const std::optional<fs::path> folder = root();
      if (!folder) {
        DoctorProbe missing = projectProbe("skills.bundled", label, "fail",
                                           TW_L("the skill pack is missing from the app bundle", "Doctor probe"));
        missing.fixCommand = TW_L("reinstall ", "Doctor probe") + std::string(Brand::displayName);
        return missing;
      }
      const std::size_t count = BundledSkills::skillNames(*folder).size();
      return projectProbe("skills.bundled", label, count >= 1 ? "ok" : "fail",
                          std::to_string(count) + TW_L(" skill(s) in ", "Doctor probe") + folder->string());
    }));
  }
  const std::string label = TW_L("Skill scripts resolve", "Doctor probe");
  probes.push_back(guarded("skills.configured", label, [map = deps_.skillsMap, label] {
    std::vector<std::string> missing;
    for (const auto& [name, path] : map) {  // a std::map walks its names in ascending order
      if (!pathExists(TWConfig::expandingTilde(path)))
        missing.push_back(name + ": " + path + TW_L(" (missing)", "Doctor probe"));
    }
    if (missing.empty()) {
      return projectProbe("skills.configured", label, "ok",
                          std::to_string(map.size()) + TW_L(" skill(s) mapped", "Doctor probe"));
    }
    return projectProbe("skills.configured", label, "warn",
                        joined(missing, "; ") + TW_L(" — edit the `skills` map in config.json.", "Doctor probe"));
  }));
  return makeDoctorSection("skills", TW_L("Skills", "Doctor section"), std::move(probes));
}

DoctorReport DoctorProbeEngine::unreadableConfigReport(const fs::path& configFile, const std::exception& failure,
                                                       Instant now) {
  std::string location;
  std::string message = failure.what();
  if (const auto* decoding = dynamic_cast<const ConfigDecodingError*>(&failure)) {
    location = joined(decoding->context().codingPath, ".");
    message = decoding->context().debugDescription;
  }
  const std::string where = location.empty()
                                ? TW_L(" can't be read: ", "Settings file probe")
                                : TW_L(" can't be read at “", "Settings file probe") + location + "”: ";
  const std::string detail = configFile.string() + where + message +
                             TW_L(" Fix the file (Settings → Reveal config.json), then Settings → Reload from disk.",
                                  "Settings file probe");
  DoctorProbe readable = projectProbe("config.readable", TW_L("Settings file readable", "Doctor probe"), "fail", detail);
  DoctorSection section = makeDoctorSection("config", TW_L("Settings file", "Doctor section"), {readable});
  return DoctorReport{"fail", doctorTimestamp(now), 0, false, {section}};
}

}  // namespace tw
