#pragma once
// The Questionnaires tab of one app: the header card with the answers file's status and actions,
// the validation banner, the section cards (or the empty state, the loading grid, the error
// notice), the two confirmations and the sheets: the section guide and the three forms.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "TWDomain/AppSummary.hpp"

class QDialog;
class QHBoxLayout;
class QVBoxLayout;

namespace tw {

class AppServices;
class QuestionnairesTabModel;

class QuestionnairesTab final : public QWidget {
 public:
  QuestionnairesTab(std::shared_ptr<AppServices> services, const AppSummary& app,
                    std::optional<Platform> platform = std::nullopt, QWidget* parent = nullptr);
  ~QuestionnairesTab() override;

  QuestionnairesTabModel& model() const { return *model_; }
  // The app detail screen's platform pick.
  void switchPlatform(Platform platform);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void modelChanged();
  void render();
  void renderBadges();
  void renderLower();
  void renderBody();
  QWidget* makeActionRow();
  QWidget* makeEmptyState();
  QWidget* makeErrorNotice();
  QWidget* makeSectionGrid();
  QWidget* makeLoadingGrid();
  QWidget* makeImportButton(QWidget* parent);
  void presentDialogs();
  void presentSheets();
  void closeForm(void (QuestionnairesTabModel::*setter)(bool));

  std::unique_ptr<QuestionnairesTabModel> model_;
  Platform loadedPlatform_;
  bool renderQueued_ = false;
  QHBoxLayout* badges_ = nullptr;
  QVBoxLayout* lower_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QPointer<QDialog> importConfirm_;
  QPointer<QDialog> reanalyzeConfirm_;
  QPointer<QDialog> guideSheet_;
  QPointer<QDialog> dataSafetySheet_;
  QPointer<QDialog> ageRatingSheet_;
  QPointer<QDialog> exportComplianceSheet_;
};

}  // namespace tw
