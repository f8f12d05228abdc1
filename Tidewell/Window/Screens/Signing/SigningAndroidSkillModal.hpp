#pragma once
#include <QDialog>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class RevealableSecureField;
class SegmentedPicker;

// A path field that takes the first local file dropped on it.
class KeystorePathField final : public QLineEdit {
 public:
  explicit KeystorePathField(std::function<void(const std::string&)> dropped, QWidget* parent = nullptr);
  // The first local file among the dropped addresses.
  static std::optional<std::string> firstLocalFile(const QList<QUrl>& urls);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::function<void(const std::string&)> dropped_;
};

// The sheet that wires one app's Android release signing in one Apply: the shared upload key or
// a keystore of the app's own, then key.properties, Gradle and the fastlane files.
class SigningAndroidSkillModal final : public QDialog {
 public:
  // Asks for a keystore: an existing file (`existing`) or where a new one goes; none: cancelled.
  using KeystoreChooser = std::function<std::optional<std::string>(QWidget* parent, bool existing,
                                                                   const std::string& startFolder,
                                                                   const std::string& proposedName)>;
  // Opens the sheet over `parent` for its own model of the app; it deletes itself once closed.
  static SigningAndroidSkillModal* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                        std::function<void()> onClose);
  // The model's off-GUI work on the window's pool, delivered while `receiver` lives.
  static SigningAndroidSkillModel::Deps liveDeps(const WindowContext& context, QObject* receiver);

  SigningAndroidSkillModal(WindowContext context, std::shared_ptr<SigningAndroidSkillModel> model,
                           std::function<void()> onClose, QWidget* parent = nullptr, KeystoreChooser chooser = {});
  ~SigningAndroidSkillModal() override;

  SigningAndroidSkillModel& model() const { return *model_; }
  std::string applyTitle() const;
  // The shared upload key sheet this sheet opened, while it is up.
  QDialog* sharedSheet() const { return sharedSheet_; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildOwnSection(QWidget* parent);
  QWidget* buildFooter();
  void render();
  void renderSharedSection();
  void renderPathStatus();
  void renderProgress();
  void openSharedSheet(bool create);
  void chooseKeystore(bool existing);

  WindowContext context_;
  std::shared_ptr<SigningAndroidSkillModel> model_;
  std::function<void()> onClose_;
  KeystoreChooser chooser_;
  std::uint64_t observer_ = 0;
  QPointer<QDialog> sharedSheet_;
  SegmentedPicker* keySource_ = nullptr;
  QWidget* sharedSection_ = nullptr;
  QWidget* ownSection_ = nullptr;
  QLabel* ownCaption_ = nullptr;
  QWidget* pathRow_ = nullptr;
  KeystorePathField* path_ = nullptr;
  QWidget* pathPlaceholder_ = nullptr;
  QWidget* pathStatus_ = nullptr;
  QLabel* pathWarning_ = nullptr;
  QLineEdit* alias_ = nullptr;
  QWidget* aliasPlaceholder_ = nullptr;
  RevealableSecureField* storePassword_ = nullptr;
  QWidget* confirmColumn_ = nullptr;
  RevealableSecureField* confirmPassword_ = nullptr;
  QLabel* mismatch_ = nullptr;
  QLabel* passwordHint_ = nullptr;
  QCheckBox* samePassword_ = nullptr;
  QWidget* keyPasswordColumn_ = nullptr;
  RevealableSecureField* keyPassword_ = nullptr;
  QWidget* progress_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* apply_ = nullptr;
  std::string sharedKey_;
  std::string statusKey_;
  std::string progressKey_;
};

}  // namespace tw
