#pragma once
// The words of the earlier-tool section: each file's import result, each folder's summary and the
// toast after an import.
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Legacy/LegacyRuntimeImporter.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw::LegacyImportTexts {

struct Badge {
  std::string text;
  Theme::Tone tone = Theme::Tone::neutral;
  bool operator==(const Badge&) const = default;
};

struct Toast {
  ToastTone tone = ToastTone::info;
  std::string title;
  std::string detail;
};

// "Imported", "Schema skip", ...: the outcome's word, first letter upper-cased, and its tone.
Badge outcome(LegacyRuntimeImporter::Outcome outcome);
// One folder's badge: "Nothing new", "3 imported" or "1 imported · 1 failed".
Badge runSummary(const LegacyRuntimeImporter::Report& report);
Toast importToast(const std::vector<std::pair<std::filesystem::path, LegacyRuntimeImporter::Report>>& runs);
// The scan's apps by name (plain, case-sensitive order; equal names keep the scan's order).
std::vector<AppSummary> appsByName(std::vector<AppSummary> apps);
std::string upperFirst(std::string text);

}  // namespace tw::LegacyImportTexts
