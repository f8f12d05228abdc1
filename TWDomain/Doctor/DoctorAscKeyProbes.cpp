// The doctor's "asc_key" section: is an App Store Connect key configured and found, is it a
// well-formed key, and can a token be signed with it here. No network call.
#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Doctor/CredentialChoice.hpp"
#include "TWDomain/Doctor/DoctorProbeEngine.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

DoctorProbe ascProbe(std::string id, std::string label, std::string status, std::string detail) {
  return DoctorProbe{std::move(id), std::move(label), std::move(status), std::move(detail),
                     std::nullopt,  std::nullopt,     std::nullopt};
}

DoctorProbe ascConfiguredProbe(const DoctorProbeEngine::Deps& deps, const std::string& label) {
  std::vector<std::string> keys;
  if (!deps.ascKeyGlob.empty() && deps.discoverASCKeys) keys = deps.discoverASCKeys(deps.ascKeyGlob);
  if (!keys.empty()) {
    std::string listed;
    for (const std::string& path : keys) {
      std::string entry;
      try {
        entry = deps.ascKeyID(path);
      } catch (const std::exception&) {
        entry = fs::path(path).filename().string() + " (invalid)";
      }
      listed += (listed.empty() ? "" : ", ") + entry;
    }
    return ascProbe("asc.configured", label, "ok", "key IDs: " + listed);
  }
  if (!trimmingWhitespaceAndNewlines(deps.ascKeyGlob).empty()) {
    return ascProbe("asc.configured", label, "fail",
                    TW_L("No App Store Connect key file matched ", "Doctor probe") + "`" + deps.ascKeyGlob + "`" +
                        TW_L(" — check it in Settings → Keys & credentials.", "Doctor probe"));
  }
  return ascProbe("asc.configured", label, "warn",
                  TW_L("Not set up yet — only needed for iOS uploads, App Store state and reviews. ", "Doctor probe") +
                      CredentialCopy::ascKeySetup());
}

}  // namespace

DoctorSection DoctorProbeEngine::ascKeySection() const {
  const std::string configuredLabel = TW_L("ASC API key present", "Doctor probe");
  const std::string validLabel = TW_L("ASC API key valid", "Doctor probe");
  const std::string mintLabel = TW_L("ASC JWT mint (local)", "Doctor probe");
  const std::string unresolved = TW_L("no ASC key resolved", "Doctor probe");

  DoctorProbe configured = guarded("asc.configured", configuredLabel,
                                   [deps = deps_, configuredLabel] { return ascConfiguredProbe(deps, configuredLabel); });
  const std::optional<std::string> path = deps_.ascKeyPath ? deps_.ascKeyPath() : std::nullopt;
  std::vector<DoctorProbe> checks = runConcurrently({
      [&] {
        return guarded("asc.key_valid", validLabel, [deps = deps_, path, validLabel, unresolved] {
          if (!path) return ascProbe("asc.key_valid", validLabel, "skipped", unresolved);
          try {
            deps.loadASCKey(*path);
          } catch (const AscKeyFileInvalid& error) {
            return ascProbe("asc.key_valid", validLabel, "fail", error.reason());
          }
          return ascProbe("asc.key_valid", validLabel, "ok", "");
        });
      },
      [&] {
        return guarded("asc.jwt_mint", mintLabel, [deps = deps_, path, mintLabel, unresolved] {
          if (!path) return ascProbe("asc.jwt_mint", mintLabel, "skipped", unresolved);
          deps.mintJWT(deps.loadASCKey(*path));
          return ascProbe("asc.jwt_mint", mintLabel, "ok", TW_L("signed locally (no Apple API call)", "Doctor probe"));
        });
      },
  });
  return makeDoctorSection("asc_key", TW_L("App Store Connect key", "Doctor section"),
                           {configured, checks[0], checks[1]});
}

}  // namespace tw
