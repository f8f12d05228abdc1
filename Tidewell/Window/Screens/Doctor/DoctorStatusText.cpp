#include "Tidewell/Window/Screens/Doctor/DoctorStatusText.hpp"

#include "TWCore/Localization.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"

namespace tw::DoctorStatusText {

namespace {

int countStatus(const std::vector<DoctorProbe>& probes, const char* status) {
  int count = 0;
  for (const auto& probe : probes) count += probe.status == status ? 1 : 0;
  return count;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

Tone tone(const std::string& status) {
  if (status == "ok") return Tone::positive;
  if (status == "warn") return Tone::caution;
  if (status == "fail") return Tone::critical;
  return Tone::neutral;
}

const char* symbol(Tone tone) {
  switch (tone) {
    case Tone::positive: return "checkmark.circle.fill";
    case Tone::caution: return "exclamationmark.circle.fill";
    case Tone::critical: return "xmark.octagon.fill";
    case Tone::neutral: return "circle.dashed";
  }
  return "circle.dashed";
}

std::string label(const std::string& status) {
  if (status == "ok") return localized("OK");
  if (status == "warn") return TW_L("Worth a look", "Doctor check status: optional or not set up yet");
  if (status == "fail") return TW_L("Needs a fix", "Doctor check status: needed and missing or broken");
  if (status == "skipped") return TW_L("Skipped", "Doctor check status");
  return status;
}

std::string needsFix(int count) {
  return std::to_string(count) + (count == 1 ? localized(" needs a fix") : localized(" need a fix"));
}

std::vector<SummaryBadge> summaryBadges(const std::vector<DoctorSection>& sections) {
  std::vector<DoctorProbe> probes;
  for (const auto& section : sections) probes.insert(probes.end(), section.probes.begin(), section.probes.end());
  const int fails = countStatus(probes, "fail");
  const int warns = countStatus(probes, "warn");
  const int skipped = countStatus(probes, "skipped");
  std::vector<SummaryBadge> badges;
  if (fails > 0) badges.push_back({needsFix(fails), Tone::critical, symbol(Tone::critical)});
  if (warns > 0) badges.push_back({std::to_string(warns) + localized(" worth a look"), Tone::caution, symbol(Tone::caution)});
  badges.push_back({std::to_string(countStatus(probes, "ok")) + localized(" passing"), Tone::positive,
                    symbol(Tone::positive)});
  if (skipped > 0) badges.push_back({std::to_string(skipped) + localized(" skipped"), Tone::neutral, std::nullopt});
  return badges;
}

std::string sectionSummary(const DoctorSection& section) {
  const auto count = section.probes.size();
  std::string text = count == 1 ? localized("1 check") : std::to_string(count) + localized(" checks");
  const int fails = countStatus(section.probes, "fail");
  const int warns = countStatus(section.probes, "warn");
  if (fails > 0) return text + " · " + needsFix(fails);
  if (warns > 0) return text + " · " + std::to_string(warns) + localized(" worth a look");
  return text;
}

bool hasDetails(const DoctorProbe& probe) {
  return !probe.detail.empty() || probe.fixCommand.has_value() || probe.fixUrl.has_value();
}

bool startsOpen(const DoctorProbe& probe) { return emphasised(probe); }

bool emphasised(const DoctorProbe& probe) { return probe.status == "fail" || probe.status == "warn"; }

std::optional<SettingsLink> settingsLink(const DoctorProbe& probe) {
  if (!emphasised(probe)) return std::nullopt;
  const auto& id = probe.id;
  if (startsWith(id, "sa.") || startsWith(id, "asc.") || id == "adc.token")
    return SettingsLink{"credentials", localized("Open Keys & credentials")};
  if (id == "portfolio.roots") return SettingsLink{"roots", localized("Open Portfolio Roots")};
  if (startsWith(id, "agent.")) return SettingsLink{"agent", localized("Open Agent access")};
  return std::nullopt;
}

std::optional<std::string> fixLink(const DoctorProbe& probe) {
  if (!probe.fixUrl || !OpenIn::isWebAddress(*probe.fixUrl)) return std::nullopt;
  return probe.fixUrl;
}

}  // namespace tw::DoctorStatusText
