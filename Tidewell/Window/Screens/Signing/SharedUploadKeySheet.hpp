#pragma once
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Window/Screens/Signing/SharedUploadKeyForm.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tw {

class RevealableSecureField;
class SegmentedPicker;

// The sheet that creates the portfolio's shared Android upload keystore or adopts one that
// exists, and saves it for every app.
class SharedUploadKeySheet final : public QDialog {
 public:
  using Mode = SharedUploadKeyForm::Mode;
  // Asks for the keystore: where a new one goes (create) or an existing file (adopt).
  using PathChooser = std::function<std::optional<std::string>(QWidget* parent, Mode mode, const std::string& startFolder,
                                                               const std::string& proposedName)>;
  // Opens the sheet over `parent`; `onSaved` hears of a saved key; the sheet deletes itself once
  // closed.
  static SharedUploadKeySheet* open(const WindowContext& context, QWidget* parent, Mode mode,
                                    std::function<void(const SharedUploadKey&)> onSaved);
  static SharedUploadKeyForm::Deps liveDeps(const WindowContext& context, QObject* receiver);

  SharedUploadKeySheet(std::shared_ptr<SharedUploadKeyForm> form, std::function<void(const SharedUploadKey&)> onSaved,
                       QWidget* parent = nullptr, PathChooser chooser = {});
  ~SharedUploadKeySheet() override;

  SharedUploadKeyForm& form() const { return *form_; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildCreateFields();
  QWidget* buildAdoptFields();
  void render();
  void choosePath();

  std::shared_ptr<SharedUploadKeyForm> form_;
  std::function<void(const SharedUploadKey&)> onSaved_;
  PathChooser chooser_;
  std::uint64_t observer_ = 0;
  QVBoxLayout* titleHolder_ = nullptr;
  int shownMode_ = -1;
  SegmentedPicker* mode_ = nullptr;
  QStackedWidget* fields_ = nullptr;
  QLineEdit* createPath_ = nullptr;
  QLineEdit* createAlias_ = nullptr;
  QLineEdit* holder_ = nullptr;
  RevealableSecureField* createPassword_ = nullptr;
  RevealableSecureField* confirm_ = nullptr;
  QWidget* problem_ = nullptr;
  QLabel* problemText_ = nullptr;
  QCheckBox* saved_ = nullptr;
  QLineEdit* adoptPath_ = nullptr;
  QLineEdit* adoptAlias_ = nullptr;
  RevealableSecureField* adoptPassword_ = nullptr;
  RevealableSecureField* keyPassword_ = nullptr;
  QVBoxLayout* errorHolder_ = nullptr;
  std::string shownError_;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
};

}  // namespace tw
