#pragma once
#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class InlineNotice;

// The sheet that turns a downloaded .p8 into an App Store Connect key file in the keys folder and
// points config.json at that folder. Reading and writing run off the GUI thread.
class AddAscKeySheet final : public QDialog {
 public:
  // Asks for a .p8 file; none when the person cancels.
  using P8Chooser = std::function<std::optional<std::string>(QWidget* parent)>;

  AddAscKeySheet(WindowContext context, const std::optional<std::string>& initialP8Path, std::function<void()> onSaved,
                 QWidget* parent = nullptr, P8Chooser chooser = {});

  bool saving() const { return saving_; }
  const std::optional<std::string>& p8Path() const { return p8Path_; }

 protected:
  void reject() override;

 private:
  void setKeyFile(const std::string& path);
  void showError(const std::optional<std::string>& error);
  void refresh();
  void save();

  WindowContext context_;
  std::function<void()> onSaved_;
  P8Chooser chooser_;
  std::optional<std::string> p8Path_;
  bool saving_ = false;
  QLabel* fileIcon_;
  QLabel* fileName_;
  QLineEdit* keyId_;
  QLineEdit* issuerId_;
  QVBoxLayout* errorHolder_;
  InlineNotice* error_ = nullptr;
  QPushButton* cancel_;
  QPushButton* save_;
};

}  // namespace tw
