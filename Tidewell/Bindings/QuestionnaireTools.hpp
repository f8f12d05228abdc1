#pragma once
// The questionnaire tools: questionnaires_get (read) and questionnaires_set, _init,
// _mark_submission, _age_rating_submit, _data_safety_submit, _import_asc and
// _export_compliance_apply (writes). Each maker takes exactly what its handler needs.
#include <functional>
#include <memory>

#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class LockManager;
class ProjectLanes;
struct QuestionnairesService;

namespace AgentBindings {

Handler questionnairesGetHandler(detail::AppResolver resolver, std::shared_ptr<const QuestionnairesService> service,
                                 std::function<bool()> ascKeyConfigured);
Handler questionnairesSetHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                 std::shared_ptr<const QuestionnairesService> service);
Handler questionnairesInitHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                  std::shared_ptr<const QuestionnairesService> service);
Handler questionnairesMarkSubmissionHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                            std::shared_ptr<const QuestionnairesService> service);
Handler questionnairesAgeRatingSubmitHandler(detail::AppResolver resolver,
                                             std::shared_ptr<const QuestionnairesService> service);
Handler questionnairesExportComplianceApplyHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                                  std::shared_ptr<const LockManager> locks);
Handler questionnairesDataSafetySubmitHandler(detail::AppResolver resolver,
                                              std::shared_ptr<const QuestionnairesService> service);
Handler questionnairesImportAscHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                       std::shared_ptr<const QuestionnairesService> service);

}  // namespace AgentBindings
}  // namespace tw
