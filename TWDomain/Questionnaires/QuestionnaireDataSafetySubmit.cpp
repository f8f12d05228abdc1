// The Play data safety submission: a preview of the saved answers, then the upload of exactly
// what was previewed.
#include "TWCore/Localization.hpp"
#include "TWDomain/GradleApplicationId.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Questionnaires/PlayDataSafety.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWDomain/Questionnaires/SavedDataSafety.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace fs = std::filesystem;

DataSafetySubmitResult QuestionnairesService::submitDataSafety(const fs::path& project, const std::string& appId,
                                                               bool dryRun, Instant now,
                                                               const std::optional<std::string>& expectedAnswersHash) const {
  const std::optional<std::string> pkg = ProjectReader::androidApplicationId(project);
  if (!pkg || pkg->empty()) {
    if (auto reason = GradleApplicationId::read(project).unknownReason)
      throw QuestionnairesError::gate(*reason + TW_L(" — set it as a plain string before submitting", "after the reason"));
    throw QuestionnairesError::gate(TW_L(
        "Android applicationId not found — set applicationId in android/app/build.gradle(.kts) before submitting", ""));
  }

  const DetectedDataProfile profile = SDKDetector::detect(project, appId, now);
  if (!profile.parseFailures.empty()) {
    std::string files;
    for (const std::string& failure : profile.parseFailures) files += (files.empty() ? "" : ", ") + failure;
    throw QuestionnairesError::gate(TW_L("Data Safety detection could not read: ", "") + files +
                                    TW_L(" — fix the file(s) so the declaration reflects the app's real SDKs, then "
                                         "submit again",
                                         ""));
  }

  std::optional<SavedDataSafety::Preview> saved;
  if (AnswersIO::androidAnswersExists(project)) saved = SavedDataSafety::preview(AnswersIO::readAndroid(project));
  if (!dryRun && !saved)
    throw QuestionnairesError::gate(
        TW_L("Save and review answers.json before submitting Data Safety; SDK detection is advisory only.", ""));
  if (expectedAnswersHash && (!saved || saved->answersHash != *expectedAnswersHash))
    throw AgentError::conflict(
        TW_L("Data Safety answers changed after the preview. Preview the saved answers again.", ""), "stale_hash");

  DataSafetySubmitResult result;
  result.pkg = *pkg;
  if (saved) {
    result.csv = saved->csv;
    result.answersHash = saved->answersHash;
    result.declaration = saved->declaration;
    result.manualFields = saved->manualFields;
    result.source = "saved_answers";
    result.semanticDiff = SavedDataSafety::semanticDiff(saved->declaration, profile);
  } else {
    result.csv = PlayDataSafety::csv(profile);
    result.manualFields = {"data_safety"};
    result.source = "sdk_suggestion";
    result.semanticDiff = JSONValue::array();
  }
  if (dryRun) return result;

  if (!stores.playConfigured || !stores.playConfigured())
    throw QuestionnairesError::gate(
        TW_L("No Google Play service account is set up — choose its key file in Settings → Keys & credentials", ""));
  try {
    if (!stores.submitDataSafety) throw std::runtime_error("Google Play is not available");
    stores.submitDataSafety(result.pkg, result.csv);
  } catch (const std::exception& error) {
    throw QuestionnairesError::dataSafetySubmitFailed(error.what(), result.csv);
  }
  result.submitted = true;
  result.submittedAt = now;
  return result;
}

}  // namespace tw
