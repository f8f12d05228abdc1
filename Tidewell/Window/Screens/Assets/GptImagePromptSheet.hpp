#pragma once
// The sheet that turns chosen store-image categories into prompt batches for GPT Image 2: the
// categories of both platforms, the app description, the Codex-only instructions and reference
// images, and one card per batch to copy or to run in the app's Codex session after a question.
#include <QDialog>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/GptImage2Prompt.hpp"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class AppServices;
class GptImagePromptModel;
class UserDefaults;

class GptImagePromptSheet final : public QDialog {
 public:
  GptImagePromptSheet(std::shared_ptr<AppServices> services, const AppSummary& app, Platform platform,
                      const std::string& activeLocale, const std::vector<std::string>& slots, QWidget* parent = nullptr,
                      UserDefaults* defaults = nullptr);
  ~GptImagePromptSheet() override;

  GptImagePromptModel& model() const { return *model_; }
  static std::string allBatchesText(const std::vector<PromptBatch>& batches);
  void askRun(std::vector<PromptAssetOption> options, std::string text, std::string label, std::string key);

 private:
  void refresh();
  void rebuildReferences();
  void rebuildBatches();
  QWidget* buildGroup(const std::string& name, const std::vector<std::string>& ids);

  std::unique_ptr<GptImagePromptModel> model_;
  std::map<std::string, QCheckBox*> optionToggles_;
  std::map<std::string, std::pair<QCheckBox*, std::vector<std::string>>> groupToggles_;
  QPlainTextEdit* context_;
  QPlainTextEdit* extra_;
  QPushButton* refine_;
  QLabel* referenceHeader_;
  QVBoxLayout* referencesLayout_;
  QWidget* references_ = nullptr;
  QLabel* summary_;
  QPushButton* copyAll_;
  QPushButton* runAll_;
  QVBoxLayout* batchesLayout_;
  QWidget* batches_ = nullptr;
  std::string referencesKey_;
  std::string batchesKey_;
};

}  // namespace tw
