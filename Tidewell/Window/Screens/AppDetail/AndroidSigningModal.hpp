#pragma once
#include <QDialog>

#include <functional>
#include <memory>

#include "Tidewell/Window/Screens/AppDetail/AndroidSigningModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace tw {

// The release-signing sheet of one Android app: identity, passwords and keystore details over the
// model, the folder's and the service's objections, and the wiring reported in a toast.
class AndroidSigningModal final : public QDialog {
 public:
  AndroidSigningModal(WindowContext context, std::shared_ptr<AndroidSigningModel> model, std::function<void()> onClose,
                      QWidget* parent = nullptr);
  ~AndroidSigningModal() override;

  // What the sheet shows for a conflict at the path: the message and the toggle's label.
  static std::pair<std::string, std::string> conflictTexts(const std::string& path);
  // Runs the model's work on the window's pool, delivered back while `receiver` lives.
  static AndroidSigningModel::OffGui offGui(QObject* receiver);
  // The toast's detail after a success.
  static std::string successDetail(const SigningService::SigningSetupResponse& response);

 protected:
  void reject() override;

 private:
  QLineEdit* field(const char* label, const char* placeholder, const char* identifier, std::string AndroidSigningModel::*member,
                   QLayout* row, int width = 0);
  void render();

  WindowContext context_;
  std::shared_ptr<AndroidSigningModel> model_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  QLabel* intro_ = nullptr;
  QWidget* folderNotice_ = nullptr;
  QLabel* folderProblem_ = nullptr;
  QLineEdit* keyPassword_ = nullptr;
  QLabel* keyPasswordLabel_ = nullptr;
  QLabel* passwordMessage_ = nullptr;
  QLineEdit* filename_ = nullptr;
  QLabel* filenameLabel_ = nullptr;
  QWidget* conflictPanel_ = nullptr;
  QLabel* conflictMessage_ = nullptr;
  QCheckBox* allowOverwrite_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* generate_ = nullptr;
};

}  // namespace tw
