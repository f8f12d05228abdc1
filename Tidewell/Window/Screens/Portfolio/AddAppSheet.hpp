#pragma once
#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Portfolio/AddAppChecks.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class InlineNotice;

// Creates a new Flutter app in a portfolio root: the name (and the app ID prefix when none
// usable is saved) checked as they are typed, the root chosen when there are several, previews
// of the folder and the app ID, then `flutter create` off the GUI thread. A failure keeps the
// sheet open with the error as plain text; while it runs the sheet cannot be closed.
class AddAppSheet final : public QDialog {
 public:
  // `checks` holds the configuration and the scanned apps of the moment the sheet opens.
  AddAppSheet(WindowContext context, AddAppChecks checks, QWidget* parent = nullptr);
  ~AddAppSheet() override;

  bool pending() const { return pending_; }
  const AddAppChecks& checks() const { return checks_; }
  void create();
  // Shows a failure as the create step would.
  void showError(const std::optional<std::string>& error);

 // Refused while the work runs (Escape, Cancel, the close button).
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void refresh();
  // Reads the shared upload key off the GUI thread; a saved key shows up at once.
  void loadSharedKey();
  // The keystore's file name when the key is usable, else the offer to create one.
  void showSharedKey(const std::optional<std::string>& keystoreName);
  std::optional<std::string> rootId() const;
  void created(const std::string& appId, const std::string& path, const std::vector<std::string>& releaseLines = {});

  WindowContext context_;
  AddAppChecks checks_;
  bool pending_ = false;
  QLineEdit* name_;
  QLabel* nameMessage_;
  QLineEdit* org_ = nullptr;
  QLabel* orgHelp_ = nullptr;
  QComboBox* root_ = nullptr;
  QLabel* pathPreview_;
  QLabel* packagePreview_;
  QLabel* footerText_;
  QPushButton* cancel_;
  QPushButton* create_;
  QVBoxLayout* form_;
  QVBoxLayout* sharedKeyGroup_;
  QWidget* sharedKeyShown_ = nullptr;
  std::optional<std::string> keystoreShown_;
  QPushButton* sharedKeyButton_ = nullptr;
  std::uint64_t navigationObserver_ = 0;
  InlineNotice* error_ = nullptr;
};

}  // namespace tw
