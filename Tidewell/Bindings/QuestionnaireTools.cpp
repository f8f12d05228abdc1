#include "Tidewell/Bindings/QuestionnaireTools.hpp"

#include <chrono>

#include "TWCore/ISODate.hpp"
#include "TWCore/BlockingIO.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWDomain/Questionnaires/ExportComplianceFlow.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWDomain/Questionnaires/QuestionnaireAnswerWrite.hpp"
#include "TWDomain/Questionnaires/QuestionnaireCardStatus.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWDomain/Questionnaires/SectionGuide.hpp"

namespace tw::AgentBindings {

namespace {

constexpr std::chrono::seconds kContentLaneWait{20};

std::string platformWord(const ToolArguments& args) { return std::string(toString(*platformArgument(args, true))); }

JSONValue stringMap(const std::map<std::string, std::string>& values) {
  JSONValue::Object object;
  for (const auto& [key, value] : values) object.emplace(key, value);
  return JSONValue(std::move(object));
}

JSONValue markersJSON(const std::vector<ReviewMarker>& markers) {
  JSONValue::Array list;
  for (const auto& marker : markers) list.push_back(JSONValue::object({{"path", marker.path}, {"reason", marker.reason}}));
  return JSONValue(std::move(list));
}

JSONValue sectionList(const std::vector<std::string>& sections) {
  JSONValue::Array list;
  for (const auto& section : sections) list.emplace_back(section);
  return JSONValue(std::move(list));
}

// Runs a questionnaire operation; its failures reach the agent in their mapped form.
template <class Body>
auto mappingQuestionnaireErrors(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const AgentError&) {
    throw;
  } catch (const std::exception& error) {
    throw QuestionnaireErrors::agentError(error);
  }
}

template <class Body>
auto inContentLane(ProjectLanes& lanes, const ResolvedApp& app, const ToolCall& call, Body&& body) {
  return lanes.withLane({app.summary.id, ProjectLanes::Lane::content()},
                        std::chrono::duration_cast<std::chrono::milliseconds>(kContentLaneWait),
                        [&] { return mappingQuestionnaireErrors(body); }, call.cancellation);
}

}  // namespace

Handler questionnairesGetHandler(detail::AppResolver resolver, std::shared_ptr<const QuestionnairesService> service,
                                 std::function<bool()> ascKeyConfigured) {
  return [resolver, service, ascKeyConfigured](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string platform = platformWord(args);
    const ResolvedApp app = resolver.resolve(appId);
    const bool ios = platform == "ios";
    const QuestionnaireStateSnapshot snapshot =
        mappingQuestionnaireErrors([&] { return service->snapshot(app.root, platform); });
    const std::optional<std::string> section = args.string("section");
    const std::vector<std::string>& sections = QuestionnairesService::sections(platform);

    JSONValue::Object result{{"appId", appId},
                             {"platform", platform},
                             {"exists", snapshot.exists},
                             {"status", snapshot.status},
                             {"sections", sectionList(sections)}};
    if (args.includes("answers")) {
      JSONValue answers = snapshot.answers.jsonValue();
      if (section) {
        const OrderedJSON* narrowed = snapshot.answers.value(*section);
        answers = narrowed ? narrowed->jsonValue() : JSONValue();
      }
      result.emplace("answers", std::move(answers));
      result.emplace("reviewMarkers", markersJSON(snapshot.reviewMarkers));
      result.emplace("mtime", snapshot.mtime ? JSONValue(ISODate::iso8601Fractional(*snapshot.mtime)) : JSONValue());
    }
    if (args.includes("validation")) {
      result.emplace("validation", snapshot.validation.toJSON());
      result.emplace("verdict", QuestionnaireCardStatus::verdict(snapshot).jsonValue());
    }
    if (args.includes("submissions")) {
      result.emplace("submissions", stringMap(snapshot.submissions));
      result.emplace("submissionSources", stringMap(snapshot.submissionSources));
      JSONValue::Object cards;
      for (const auto& name : sections) {
        if (section && name != *section) continue;
        cards.emplace(name, QuestionnaireCardStatus::status(name, snapshot).jsonValue());
      }
      result.emplace("cards", JSONValue(std::move(cards)));
    }
    if (args.includes("archetype")) result.emplace("archetype", snapshot.archetype ? JSONValue(*snapshot.archetype) : JSONValue());
    if (args.includes("guides")) {
      JSONValue::Object guides;
      for (const auto& [name, guide] : SectionGuide::guides(ios ? Platform::ios : Platform::android)) {
        if (section && name != *section) continue;
        guides.emplace(name, guide.agentJSON());
      }
      result.emplace("guides", JSONValue(std::move(guides)));
    }
    if (args.includes("strict_validation")) {
      try {
        const AnswersValidationResult strict = service->validate(app.root, platform);
        result.emplace("strictValidation", strict.toJSON());
        result.emplace("strictVerdict", QuestionnaireCardStatus::verdict(snapshot, strict).jsonValue());
      } catch (const std::exception& error) {
        result.emplace("strictValidation", JSONValue::object({{"error", std::string(error.what())}}));
      }
    }
    if (args.includes("asc_key_present")) result.emplace("ascKeyPresent", ascKeyConfigured && ascKeyConfigured());
    return JSONValue(std::move(result));
  };
}

Handler questionnairesSetHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                 std::shared_ptr<const QuestionnairesService> service) {
  return [resolver, lanes, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string platform = platformWord(args);
    const std::string dottedKey = args.requireString("dottedKey");
    const ResolvedApp app = resolver.resolve(appId);

    OrderedJSON value;
    const std::optional<JSONValue> valueJson = args.value("valueJson");
    const std::optional<JSONValue> plain = args.value("value");
    if (valueJson && valueJson->stringPointer()) {
      try {
        value = OrderedJSON::parse(*args.string("valueJson"));
      } catch (const OrderedJSON::ParseError& error) {
        throw AgentError::badInput("not valid JSON: " + error.message, "valueJson");
      }
    } else if (plain && plain->stringPointer()) {
      value = OrderedJSON(*plain->stringPointer());
    } else {
      throw AgentError::badInput("value or valueJson is required", "value");
    }
    const bool merge = detail::flag(args, "merge");

    const QuestionnaireStateSnapshot written = inContentLane(*lanes, app, call, [&] {
      return service->updateAnswer(app.root, platform, dottedKey, [&](const OrderedJSON& current) {
        return QuestionnaireAnswerWrite::validate(&current, dottedKey, value, merge);
      });
    });
    const OrderedJSON* stored = AnswersIO::valueAtDottedKey(written.answers, dottedKey);
    return JSONValue::object({{"appId", appId},
                              {"platform", platform},
                              {"dottedKey", dottedKey},
                              {"value", stored ? stored->jsonValue() : JSONValue()},
                              {"status", written.status},
                              {"submissions", stringMap(written.submissions)}});
  };
}

Handler questionnairesInitHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                  std::shared_ptr<const QuestionnairesService> service) {
  return [resolver, lanes, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string platform = platformWord(args);
    const std::optional<JSONValue> archetypeArgument = args.value("archetype");
    const std::string archetype = archetypeArgument && archetypeArgument->stringPointer()
                                      ? *args.string("archetype")
                                      : std::string("utility_app");
    const bool force = detail::flag(args, "force");
    const ResolvedApp app = resolver.resolve(appId);
    if (force && !detail::flag(args, "confirm")) {
      const std::string file(platform == "ios" ? AnswersIO::iosFileName : AnswersIO::androidFileName);
      throw AgentError::confirmRequired("questionnaires_init",
                                        JSONValue::object({{"overwrites", file}, {"archetype", archetype}}));
    }
    const auto created = inContentLane(
        *lanes, app, call, [&] { return service->initFromArchetype(app.root, platform, archetype, force); });
    return JSONValue::object({{"appId", appId},
                              {"platform", platform},
                              {"archetype", archetype},
                              {"answers", created.first.jsonValue()},
                              {"reviewMarkers", markersJSON(created.second)}});
  };
}

Handler questionnairesMarkSubmissionHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                            std::shared_ptr<const QuestionnairesService> service) {
  return [resolver, lanes, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string platform = platformWord(args);
    const std::string section = args.requireString("section");
    const std::string status = args.requireString("status");
    if (status != "submitted" && status != "drafting") throw AgentError::badInput("submitted or drafting", "status");
    const ResolvedApp app = resolver.resolve(appId);
    const auto marks = inContentLane(*lanes, app, call, [&] {
      return service->markSubmitted(app.root, platform, section, status, std::chrono::system_clock::now());
    });
    return JSONValue::object(
        {{"appId", appId}, {"platform", platform}, {"section", section}, {"submissions", stringMap(marks)}});
  };
}

Handler questionnairesAgeRatingSubmitHandler(detail::AppResolver resolver,
                                             std::shared_ptr<const QuestionnairesService> service) {
  return [resolver, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);

    std::optional<AgeRatingDeclaration> declaration;
    if (const auto given = args.value("declaration"); given && given->objectValue()) {
      declaration = AgeRatingAnswers::parseDeclaration(*given);
    } else {
      const QuestionnaireStateSnapshot snapshot =
          mappingQuestionnaireErrors([&] { return service->snapshot(app.root, "ios"); });
      const OrderedJSON* ageRating = snapshot.answers.value("age_rating");
      const OrderedJSON* asc = ageRating ? ageRating->value("asc") : nullptr;
      const JSONValue ascJSON = asc ? asc->jsonValue() : JSONValue();
      declaration = AgeRatingDeclaration::readStored(asc ? &ascJSON : nullptr);
    }
    if (!declaration) {
      throw AgentError::preconditionFailed(
          "answers.age_rating.asc is empty — pass a declaration or fill the age-rating questionnaire first",
          "no_declaration");
    }
    if (!detail::flag(args, "confirm")) {
      throw AgentError::confirmRequired("questionnaires_age_rating_submit",
                                        JSONValue::object({{"attributes", declaration->attributes()}}));
    }
    AgeRatingSubmitResponse response;
    try {
      response = service->submitAgeRating(app.root, appId, *declaration);
    } catch (const AgentError&) {
      throw;
    } catch (const QuestionnairesError& error) {
      throw QuestionnaireErrors::agentError(error);
    } catch (const std::exception& error) {
      throw AgentError::upstreamFailed("asc", std::nullopt, error.what());
    }
    return JSONValue::object({{"appId", response.appId},
                              {"ascAppId", response.ascAppId},
                              {"declarationId", response.declarationId},
                              {"ratingTier", response.ratingTier},
                              {"submittedAt", ISODate::iso8601Fractional(response.submittedAt)},
                              {"storedAttributes", stringMap(response.storedAttributes)}});
  };
}

Handler questionnairesImportAscHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                       std::shared_ptr<const QuestionnairesService> service) {
  return [resolver, lanes, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const bool overwrite = detail::flag(args, "overwrite");
    const ResolvedApp app = resolver.resolve(appId);
    if (overwrite && !detail::flag(args, "confirm"))
      throw AgentError::confirmRequired(
          "questionnaires_import_asc",
          JSONValue::object({{"overwrites", "sections already filled by hand"}, {"appId", appId}}));
    const AscImportReport report = inContentLane(*lanes, app, call, [&] {
      return service->importFromAppStoreConnect(app.root, overwrite, std::chrono::system_clock::now());
    });
    return JSONValue::object(
        {{"applied", sectionList(report.applied)},
         {"skipped", sectionList(report.skipped)},
         {"notes", sectionList(report.notes)},
         {"created", report.created},
         {"hint", report.skipped.empty()
                      ? JSONValue()
                      : JSONValue("re-call with overwrite: true, confirm: true to replace the kept sections")}});
  };
}

Handler questionnairesExportComplianceApplyHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                                  std::shared_ptr<const LockManager> locks) {
  return [resolver, lanes, locks](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    if (!detail::flag(args, "confirm")) {
      const ExportCompliance::Audit audit = BlockingIO::run([&] { return ExportCompliance::audit(appId, app.root); });
      JSONValue::Array signals;
      for (const auto& signal : audit.blockingSignals) signals.push_back(signal.toJSON());
      throw AgentError::confirmRequired(
          "questionnaires_export_compliance_apply",
          JSONValue::object({{"canAutoApply", audit.canAutoApply},
                             {"currentPlistValue", audit.currentPlistValue ? JSONValue(*audit.currentPlistValue) : JSONValue()},
                             {"blockingSignals", JSONValue(std::move(signals))},
                             {"bailReason", audit.bailReason ? JSONValue(*audit.bailReason) : JSONValue()},
                             {"writes", "ITSAppUsesNonExemptEncryption = false into ios/Runner/Info.plist"}}));
    }
    // A running deploy reads these files; they are not rewritten under it.
    for (const char* platform : {"android", "ios"}) {
      const std::optional<LockManager::LockInfo> holder = locks->holder(app.summary.id, platform);
      if (!holder) continue;
      throw AgentError::conflict(std::string("a ") + platform + " deploy of " + app.summary.id +
                                     " is running — its project files can't be rewritten under it",
                                 "lock_held",
                                 {{"jobId", holder->jobId ? JSONValue(*holder->jobId) : JSONValue()},
                                  {"lane", holder->lane ? JSONValue(*holder->lane) : JSONValue()}});
    }
    const auto [response, audit] = lanes->withLane(
        {app.summary.id, ProjectLanes::Lane::tree()},
        std::chrono::duration_cast<std::chrono::milliseconds>(kContentLaneWait),
        [&] { return BlockingIO::run([&] { return ExportComplianceFlow::apply(appId, app.root); }); },
        call.cancellation);
    return JSONValue::object({{"plistPath", response.plistPath},
                              {"previousValue", response.previousValue ? JSONValue(*response.previousValue) : JSONValue()},
                              {"appliedValue", response.appliedValue},
                              {"noChange", response.noChange},
                              {"audit", audit.toJSON()}});
  };
}

namespace {

JSONValue dataSafetyAnswer(const DataSafetySubmitResult& result) {
  return JSONValue::object({{"source", result.source},
                            {"semanticDiff", result.semanticDiff},
                            {"answersHash", result.answersHash ? JSONValue(*result.answersHash) : JSONValue()},
                            {"declaration", result.declaration.value_or(JSONValue())},
                            {"manualFields", sectionList(result.manualFields)},
                            {"formCompletionVerified", false},
                            {"submitted", result.submitted},
                            {"pkg", result.pkg},
                            {"csv", result.csv},
                            {"submittedAt", result.submittedAt ? JSONValue(ISODate::plain(*result.submittedAt)) : JSONValue()}});
}

}  // namespace

Handler questionnairesDataSafetySubmitHandler(detail::AppResolver resolver,
                                              std::shared_ptr<const QuestionnairesService> service) {
  return [resolver, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    const std::optional<JSONValue> dryRunValue = args.value("dryRun");
    const bool upload = dryRunValue && dryRunValue->boolValue() == false;
    const bool confirmed = detail::flag(args, "confirm");
    const auto run = [&](bool dryRun, const std::optional<std::string>& expectedHash) {
      return mappingQuestionnaireErrors([&] {
        return service->submitDataSafety(app.root, appId, dryRun, std::chrono::system_clock::now(), expectedHash);
      });
    };
    if (upload && !confirmed) {
      const DataSafetySubmitResult preview = run(true, std::nullopt);
      throw AgentError::confirmRequired(
          "questionnaires_data_safety_submit",
          JSONValue::object({{"pkg", preview.pkg},
                             {"csv", preview.csv},
                             {"answersHash", preview.answersHash ? JSONValue(*preview.answersHash) : JSONValue()},
                             {"declaration", preview.declaration.value_or(JSONValue())},
                             {"manualFields", sectionList(preview.manualFields)}}));
    }
    const std::optional<std::string> expectedHash = args.string("expectedAnswersHash");
    // An upload sends only the answers the agent was shown.
    if (upload && !expectedHash)
      throw AgentError::badInput("expectedAnswersHash is required to submit — preview first and pass its answersHash",
                                 "expectedAnswersHash");
    return dataSafetyAnswer(run(!upload, expectedHash));
  };
}

}  // namespace tw::AgentBindings
