#include "Tidewell/Window/Screens/Settings/LegacyImportTexts.hpp"

#include <QString>

#include <algorithm>

#include "TWCore/Localization.hpp"

namespace tw::LegacyImportTexts {

namespace {

using Outcome = LegacyRuntimeImporter::Outcome;

std::pair<long long, long long> importedAndFailed(const LegacyRuntimeImporter::Report& report) {
  long long imported = 0;
  long long failed = 0;
  for (const auto& row : report.rows) {
    if (row.outcome == Outcome::imported) ++imported;
    if (row.outcome == Outcome::failed) ++failed;
  }
  return {imported, failed};
}

}  // namespace

std::string upperFirst(std::string text) {
  if (text.empty()) return text;
  QString whole = QString::fromStdString(text);
  whole.replace(0, 1, whole.left(1).toUpper());
  return whole.toStdString();
}

Badge outcome(LegacyRuntimeImporter::Outcome outcome) {
  switch (outcome) {
    case Outcome::imported: return {upperFirst(TW_L("imported", "Legacy import result pill")), Theme::Tone::positive};
    case Outcome::unchanged: return {upperFirst(TW_L("unchanged", "Legacy import result pill")), Theme::Tone::neutral};
    case Outcome::absent:
      return {upperFirst(TW_L("absent", "Legacy import result pill: file not there")), Theme::Tone::neutral};
    case Outcome::skippedSchemaMismatch:
      return {upperFirst(TW_L("schema skip", "Legacy import result pill: skipped, unknown schema")), Theme::Tone::caution};
    case Outcome::skippedCorrupt:
      return {upperFirst(TW_L("corrupt skip", "Legacy import result pill: skipped, unreadable file")), Theme::Tone::caution};
    case Outcome::failed: return {upperFirst(localized("failed")), Theme::Tone::critical};
  }
  return {};
}

Badge runSummary(const LegacyRuntimeImporter::Report& report) {
  const auto [imported, failed] = importedAndFailed(report);
  if (imported == 0 && failed == 0) return {upperFirst(localized("nothing new")), Theme::Tone::neutral};
  if (failed == 0) return {upperFirst(localizedFormat("%lld imported", {imported})), Theme::Tone::positive};
  return {upperFirst(localizedFormat("%lld imported · %lld failed", {imported, failed})), Theme::Tone::critical};
}

Toast importToast(const std::vector<std::pair<std::filesystem::path, LegacyRuntimeImporter::Report>>& runs) {
  long long merged = 0;
  long long failed = 0;
  for (const auto& [folder, report] : runs) {
    const auto [imported, broken] = importedAndFailed(report);
    merged += imported;
    failed += broken;
  }
  if (failed >= 1)
    return {ToastTone::err, localized("Legacy import incomplete"),
            localizedFormat("%lld merged, %lld failed — see the per-file results below", {merged, failed})};
  if (merged >= 1)
    return {ToastTone::ok, localized("Imported tovrik state"), localizedFormat("%lld state files merged", {merged})};
  return {ToastTone::info, localized("Nothing new to import"), localized("Tidewell is up to date")};
}

std::vector<AppSummary> appsByName(std::vector<AppSummary> apps) {
  std::stable_sort(apps.begin(), apps.end(), [](const AppSummary& a, const AppSummary& b) { return a.name < b.name; });
  return apps;
}

}  // namespace tw::LegacyImportTexts
