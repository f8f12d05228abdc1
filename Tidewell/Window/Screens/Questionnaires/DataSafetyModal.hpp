#pragma once
// Google Play's data safety form without an agent: the project's SDKs and permissions detected,
// the Safety Labels CSV previewed (a dry run) or pushed to Google Play, and the CSV to paste by
// hand when the push fails.
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWDomain/Questionnaires/SDKDetector.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnaireScanViews.hpp"

class QPushButton;

namespace tw {

class AppServices;
class TWCheckbox;

class DataSafetyModal final : public QuestionnaireFormFrame {
 public:
  DataSafetyModal(std::shared_ptr<AppServices> services, AppSummary app, std::function<void()> onClose,
                  QWidget* parent = nullptr);

  const std::optional<DetectedDataProfile>& profile() const { return profile_; }
  bool scanning() const { return scanning_; }
  bool dryRun() const { return dryRun_; }
  bool submitting() const { return submitting_; }
  const std::optional<DataSafetySubmitResult>& submitResult() const { return submitResult_; }
  const std::optional<std::string>& submitError() const { return submitError_; }
  const std::optional<std::string>& fallbackCsv() const { return fallbackCsv_; }

  void detect();
  void redetect();
  void submit();

  // The notes under a result's CSV.
  static std::vector<std::string> sourceNotes(const DataSafetySubmitResult& result);

 protected:
  bool closeLocked() const override { return submitting_; }

 private:
  void render();

  std::shared_ptr<AppServices> services_;
  AppSummary app_;
  std::optional<DetectedDataProfile> profile_;
  bool scanning_ = false;
  bool dryRun_ = true;
  bool submitting_ = false;
  std::optional<DataSafetySubmitResult> submitResult_;
  std::optional<std::string> submitError_;
  std::optional<std::string> fallbackCsv_;
  QPushButton* redetect_ = nullptr;
  TWCheckbox* dryRunToggle_ = nullptr;
  QPushButton* submit_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace tw
