#pragma once
// The words, counts and links the Doctor page derives from a report: status badges, card
// summaries, which probes open at first and which offer a settings button.
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Doctor/DoctorReport.hpp"

namespace tw::DoctorStatusText {

enum class Tone { positive, caution, critical, neutral };

Tone tone(const std::string& status);
const char* symbol(Tone tone);
// "OK", "Worth a look", "Needs a fix", "Skipped"; any other status word shown as it is.
std::string label(const std::string& status);
std::string needsFix(int count);

struct SummaryBadge {
  std::string text;
  Tone tone;
  std::optional<std::string> symbol;
};
// Fails, warns (each only when present), passing (always), skipped (only when present).
std::vector<SummaryBadge> summaryBadges(const std::vector<DoctorSection>& sections);
// "<n> checks" or "1 check", then " · " and the fail count, or else the warn count.
std::string sectionSummary(const DoctorSection& section);

bool hasDetails(const DoctorProbe& probe);
bool startsOpen(const DoctorProbe& probe);
bool emphasised(const DoctorProbe& probe);

struct SettingsLink {
  std::string anchor;
  std::string title;
};
// Only failing or warning probes get one, by their id.
std::optional<SettingsLink> settingsLink(const DoctorProbe& probe);
// The fix link only for a well-formed https address; anything else gives no link.
std::optional<std::string> fixLink(const DoctorProbe& probe);

}  // namespace tw::DoctorStatusText
