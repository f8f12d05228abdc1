#pragma once
#include <QDialog>
#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Window/Screens/Signing/SigningIosSkillModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class MenuPicker;

// The .p8 text editor: a dropped local file is handed over instead of its address as text.
class KeyTextEditor final : public QPlainTextEdit {
 public:
  explicit KeyTextEditor(std::function<void(const std::string&)> dropped, QWidget* parent = nullptr);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::function<void(const std::string&)> dropped_;
};

// The sheet that wires one app's iOS signing in one Apply: the Appfile, the bundle id's
// registration and the iOS fastlane files; it also imports an App Store Connect key.
class SigningIosSkillModal final : public QDialog {
 public:
  using KeyFileChooser = std::function<std::optional<std::string>(QWidget* parent)>;
  static SigningIosSkillModal* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                    std::function<void()> onClose);
  static SigningIosSkillModel::Deps liveDeps(const WindowContext& context, QObject* receiver);

  SigningIosSkillModal(std::shared_ptr<SigningIosSkillModel> model, std::function<void()> onClose,
                       QWidget* parent = nullptr, KeyFileChooser chooser = {});
  ~SigningIosSkillModal() override;

  SigningIosSkillModel& model() const { return *model_; }
  std::string applyTitle() const;

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildIdentity(QWidget* parent);
  QWidget* buildPasteForm(QWidget* parent);
  QWidget* buildFooter();
  void render();
  void renderKeySection();
  void renderProgress();
  bool busy() const;
  void closeNow();

  std::shared_ptr<SigningIosSkillModel> model_;
  std::function<void()> onClose_;
  KeyFileChooser chooser_;
  std::uint64_t observer_ = 0;
  QLineEdit* teamId_ = nullptr;
  QLabel* teamHint_ = nullptr;
  QLineEdit* itcTeamId_ = nullptr;
  QLabel* itcHint_ = nullptr;
  QLineEdit* bundleId_ = nullptr;
  QLineEdit* appleId_ = nullptr;
  QLabel* appleHint_ = nullptr;
  QWidget* keySection_ = nullptr;
  std::string keyState_;
  QPushButton* pasteLink_ = nullptr;
  QWidget* pasteForm_ = nullptr;
  QLineEdit* keyId_ = nullptr;
  QLabel* keyIdHint_ = nullptr;
  QLineEdit* issuerId_ = nullptr;
  KeyTextEditor* pem_ = nullptr;
  QVBoxLayout* keyErrorHolder_ = nullptr;
  std::string shownKeyError_;
  QPushButton* saveKey_ = nullptr;
  QCheckBox* register_ = nullptr;
  QLabel* registeredNote_ = nullptr;
  QWidget* progress_ = nullptr;
  std::string progressState_;
  QPushButton* close_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace tw
