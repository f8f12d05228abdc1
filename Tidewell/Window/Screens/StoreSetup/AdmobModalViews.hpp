#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/StoreSetup/AdUnitRow.hpp"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace tw {

class AdUnitRowsEditor;
class SkillPromptModel;
struct WindowContext;

// What the two AdMob sheets share: the frame, the skill prompt footer, and the refusal to close
// while the hand-off is sent.
class AdmobSheet : public QDialog {
 public:
  void reject() override;
  const std::shared_ptr<SkillPromptModel>& model() const { return model_; }
  // The answers block the footer sends.
  virtual std::string contextBlock() const = 0;

 protected:
  AdmobSheet(std::shared_ptr<SkillPromptModel> model, std::function<void()> onClose, const char* title,
             QWidget* parent);
  // Adds the form's rows, then the footer.
  void finish(QWidget* form);
  void closeSheet();

  std::shared_ptr<SkillPromptModel> model_;
  std::function<void()> onClose_;
  std::shared_ptr<std::vector<AdUnitRow>> rows_ = std::make_shared<std::vector<AdUnitRow>>();
  AdUnitRowsEditor* editor_ = nullptr;
  bool closed_ = false;
};

// AdMob for Android and iOS: both app ids, test ids in debug builds, the ad units.
class AdmobFullModalView final : public AdmobSheet {
 public:
  static constexpr const char* feature = "setup_admob";
  static AdmobFullModalView* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                  std::function<void()> onClose);
  AdmobFullModalView(std::shared_ptr<SkillPromptModel> model, std::function<void()> onClose, QWidget* parent = nullptr);
  std::string contextBlock() const override;

 private:
  QLineEdit* androidAppId_;
  QLineEdit* iosAppId_;
  QCheckBox* useTestIds_;
};

// Carrying an app's Android AdMob set-up to iOS, prefilled from the project each time it shows.
class AdmobIosModalView final : public AdmobSheet {
 public:
  static constexpr const char* feature = "setup_admob_ios";
  struct Prefill {
    SkillPrefill::AdmobIosPrefill skill;
    std::optional<std::string> iosAppId;  // from the iOS property list
  };
  // Reads the project: off the GUI thread. The result comes back on it.
  using PrefillReader = std::function<void(const std::string& projectPath, std::function<void(Prefill)> done)>;

  static AdmobIosModalView* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                 std::function<void()> onClose);
  AdmobIosModalView(std::shared_ptr<SkillPromptModel> model, PrefillReader prefill, std::function<void()> onClose,
                    QWidget* parent = nullptr);
  std::string contextBlock() const override;
  // Fills what is still empty; never what the user entered.
  void applyPrefill(const Prefill& prefill);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  PrefillReader prefill_;
  QLineEdit* iosAppId_;
  QPlainTextEdit* att_;
};

}  // namespace tw
