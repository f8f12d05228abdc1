// The questionnaires stage: hands the answers to the agent session when they are not ready,
// waits for them, declares export compliance and submits the age rating when the answers agree.
#include <condition_variable>
#include <variant>

#include "TWCore/SmallFileReader.hpp"
#include "TWDomain/DeployChecks/ExportCompliance.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWDomain/Release/ShipIosStages.hpp"
#include "TWIntegrations/AppStoreConnect/AgeRatingDeclaration.hpp"
#include "agent-protocol/AgentError.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw {

namespace {

bool answersReady(const std::filesystem::path& root, const ProjectReader::Dictionary& iosState) {
  const QuestionnaireStatus status = ProjectReader::questionnaireStatus(root, "ios-answers.json",
                                                                       ProjectReader::iosQuestionnaireKeys(), iosState)
                                         .first;
  return status == QuestionnaireStatus::ready || status == QuestionnaireStatus::submitted;
}

ProjectReader::Dictionary freshIosState(const std::filesystem::path& root) {
  const ProjectReader::Dictionary state = ProjectReader::readProjectState(root);
  const auto ios = state.find("ios");
  if (ios == state.end() || ios->second.objectValue() == nullptr) return {};
  return *ios->second.objectValue();
}

// Sleeps the span; false when the stop token ended it early.
bool pauseUnlessStopped(std::chrono::nanoseconds span, std::stop_token stop) {
  std::mutex lock;
  std::condition_variable_any woken;
  std::unique_lock guard(lock);
  woken.wait_for(guard, stop, span, [] { return false; });
  return !stop.stop_requested();
}

std::string firstCharactersOf(const std::string& text, std::size_t limit) {
  return std::string(leadingCodePoints(text, limit));
}

std::optional<OrderedJSON> readIosAnswers(const std::filesystem::path& root) {
  try {
    return OrderedJSON::parse(SmallFileReader::read(root / "ios-answers.json", 32 * 1024 * 1024));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void ShipIosStages::runQuestionnaires(std::stop_token stop) const {
  if (!answersReady(projectRoot_, ProjectReader::iosProjectState(projectRoot_))) {
    HandoffService::Request request;
    request.appId = app_.id;
    request.feature = "fill_all_questionnaires_ios";
    request.inject = true;
    request.openPanel = true;
    request.restart = true;
    request.evict = true;
    const HandoffService::Started started = deps_.startHandoff(request, app_, projectRoot_, context_);
    log("  sent " + started.prompt.skillCommand.value_or("fill_all_questionnaires_ios") +
        " — waiting for ios-answers.json…");
    const auto deadline = std::chrono::steady_clock::now() + limits_.answersTimeout;
    while (true) {
      if (std::chrono::steady_clock::now() >= deadline)
        throw AgentError::timeout(std::chrono::duration<double>(limits_.answersTimeout).count());
      if (stop.stop_requested()) throw AgentError::cancelled();
      if (answersReady(projectRoot_, freshIosState(projectRoot_))) {
        log("  ios-answers.json ready (4/4 sections)");
        break;
      }
      if (!pauseUnlessStopped(limits_.answersPause, stop)) throw AgentError::cancelled();
    }
  }

  const ExportCompliance::SubmitComplianceState compliance = ExportCompliance::submitState(projectRoot_);
  if (const auto* declared = std::get_if<ExportCompliance::AlreadyDeclared>(&compliance)) {
    log(std::string("  export compliance already declared (") + (declared->value ? "true" : "false") + ")");
  } else if (std::holds_alternative<ExportCompliance::AutoDeclarable>(compliance)) {
    const ExportCompliance::ApplyResponse applied = ExportCompliance::apply(projectRoot_);
    log(applied.noChange ? "  export compliance already declared"
                         : "  export compliance: ITSAppUsesNonExemptEncryption = false written");
  }

  if (const std::optional<OrderedJSON> answers = readIosAnswers(projectRoot_)) {
    if (const std::optional<AgeRatingDeclaration> declaration = IosShipAudit::ageRatingAnswers(*answers)) {
      const std::vector<std::string> mismatches = IosShipAudit::ageRatingMismatches(*answers, *declaration);
      if (!mismatches.empty()) {
        std::string keys;
        for (std::size_t i = 0; i < mismatches.size() && i < 4; ++i) keys += (i == 0 ? "" : ", ") + mismatches[i];
        if (mismatches.size() > 4) keys += ", …";
        log("  ⚠ age rating not submitted: the answers (" + keys +
            ") disagree with the App Store declaration in age_rating.asc — review it in Questionnaires → Age Rating "
            "and submit from there");
      } else {
        try {
          const AgeRatingSubmitResponse response = deps_.submitAgeRating(projectRoot_, app_.id, *declaration);
          log("  age rating submitted to ASC" + (response.ratingTier.empty() ? std::string() : " — " + response.ratingTier));
        } catch (const std::exception& error) {
          log("  ⚠ age rating submit skipped: " + firstCharactersOf(error.what(), 400));
        }
      }
    }
  }
  log("  note: App Privacy labels are entered on the ASC site (/kel-asc-questionnaires-browser can drive it)");
}

}  // namespace tw
