#include "Tidewell/Window/Screens/Signing/SkillRunSummary.hpp"

#include <cctype>

#include "TWCore/Localization.hpp"

namespace tw {

SkillStepStatus skillStepStatus(SigningWirePipeline::StepStatus status) {
  switch (status) {
    case SigningWirePipeline::StepStatus::ok: return SkillStepStatus::ok;
    case SigningWirePipeline::StepStatus::err: return SkillStepStatus::err;
    case SigningWirePipeline::StepStatus::skip: return SkillStepStatus::skip;
  }
  return SkillStepStatus::skip;
}

std::optional<SkillRunSummary> SkillRunSummary::summarize(const std::vector<Step>& steps) {
  long long total = 0;
  long long succeeded = 0;
  const Step* firstFailed = nullptr;
  for (const Step& step : steps) {
    if (step.status != SkillStepStatus::ok && step.status != SkillStepStatus::err) continue;
    ++total;
    if (step.status == SkillStepStatus::ok) {
      ++succeeded;
    } else if (!firstFailed) {
      firstFailed = &step;
    }
  }
  if (total == 0) return std::nullopt;
  const std::string counts = std::to_string(succeeded) + " of " + std::to_string(total);
  if (!firstFailed) {
    return SkillRunSummary{counts + (total == 1 ? localized(" step succeeded") : localized(" steps succeeded")), Tone::ok};
  }
  const std::string detail = firstFailed->detail ? *firstFailed->detail : TW_L("failed", "Signing step outcome");
  return SkillRunSummary{counts + (total == 1 ? localized(" step succeeded — ") : localized(" steps succeeded — ")) +
                             firstFailed->label + ": " + detail,
                         succeeded == 0 ? Tone::err : Tone::warn};
}

std::string scaffoldStatusLabel(ScaffoldFileStatus status) {
  switch (status) {
    case ScaffoldFileStatus::written: return TW_L("written", "Scaffold file status");
    case ScaffoldFileStatus::unchanged: return TW_L("unchanged", "Scaffold file status");
    case ScaffoldFileStatus::conflict: return TW_L("conflict", "Scaffold file status");
    case ScaffoldFileStatus::skipped: return TW_L("skipped", "Scaffold file status");
  }
  return {};
}

std::string upperFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace tw
