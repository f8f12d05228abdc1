#pragma once
// The iOS encryption declaration without an agent: an audit of Info.plist and the project's
// crypto dependencies, and, once the developer confirms, ITSAppUsesNonExemptEncryption=false
// written through the flow that audits again at write time. Nothing is written while a deploy of
// the app holds its lock.
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/DeployChecks/ExportCompliance.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnaireScanViews.hpp"

class QPushButton;

namespace tw {

class AppServices;

class ExportComplianceModal final : public QuestionnaireFormFrame {
 public:
  ExportComplianceModal(std::shared_ptr<AppServices> services, AppSummary app, std::function<void()> onClose,
                        QWidget* parent = nullptr);

  const std::optional<ExportCompliance::Audit>& audit() const { return audit_; }
  bool auditing() const { return auditing_; }
  bool confirmed() const { return confirmed_; }
  bool applying() const { return applying_; }
  const std::optional<ExportCompliance::ApplyResponse>& applyResult() const { return applyResult_; }
  const std::optional<std::string>& applyError() const { return applyError_; }
  bool canApply() const;

  void runAudit();
  void setConfirmed(bool confirmed);
  void apply();

 private:
  void render();

  std::shared_ptr<AppServices> services_;
  AppSummary app_;
  std::optional<ExportCompliance::Audit> audit_;
  bool auditing_ = false;
  bool confirmed_ = false;
  bool applying_ = false;
  std::optional<ExportCompliance::ApplyResponse> applyResult_;
  std::optional<std::string> applyError_;
  QPushButton* reaudit_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace tw
