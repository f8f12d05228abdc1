#pragma once
// The small views the signing sheets share: a step's pill, the run's summary row, the list of
// scaffolded files and the banner that offers to overwrite files that differ from the template.
#include <functional>
#include <string>
#include <vector>

#include "TWDomain/Signing/FastlaneScaffold.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Signing/SkillRunSummary.hpp"

class QCheckBox;
class QWidget;

namespace tw {

class InlineNotice;
class StatusBadge;

struct SkillStepLook {
  const char* symbol;
  Theme::Tone tone;
  const char* glyph;  // the state in the spoken label
};
SkillStepLook skillStepLook(SkillStepStatus status);
Theme::Tone summaryTone(SkillRunSummary::Tone tone);
// "Done", "Partial" or "Failed".
std::string summaryWord(SkillRunSummary::Tone tone);

StatusBadge* makeSkillStepPill(const std::string& label, SkillStepStatus status, QWidget* parent);
// The outcome badge and the sentence, spoken as "Run summary: " and the sentence.
QWidget* makeSkillRunSummaryView(const SkillRunSummary& summary, QWidget* parent);
// "Files", "All good" when fully scaffolded, and one row per file with its status and reason.
QWidget* makeScaffoldFileList(const std::vector<ScaffoldFileResult>& files, bool fullyScaffolded, QWidget* parent);
std::string scaffoldConflictSentence(int count);
// The caution notice with the "Force overwrite all" box; ticking it only calls `setForce`.
InlineNotice* makeScaffoldConflictBanner(int count, bool force, std::function<void(bool)> setForce, QWidget* parent);
// The title bars' trailing "Deterministic" badge.
StatusBadge* makeDeterministicBadge(QWidget* parent);
// A critical notice with the octagon symbol: "<prefix><message>".
InlineNotice* makeStepErrorNotice(const std::string& title, QWidget* parent);
// The placeholder laid over a field while the sheet's prefill loads: a bar of the given width on
// the field's background; it lets clicks through.
QWidget* makePrefillPlaceholder(int width, QWidget* field);

}  // namespace tw
