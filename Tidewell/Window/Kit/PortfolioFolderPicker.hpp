#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tw {

// The one chooser of portfolio roots: the folder chooser, then two checks for common wrong
// choices (one Flutter app instead of the folder holding them; the whole home folder or disk),
// each with an alert that offers the way out.
class PortfolioFolderPicker {
 public:
  struct Alert {
    std::string message;
    std::string detail;
    std::vector<std::string> buttons;  // the first is the default
  };
  // The dialogs, so the vetting runs the same under a test's answers.
  struct Dialogs {
    std::function<std::optional<std::filesystem::path>(const std::string& message)> chooseFolder;
    std::function<int(const Alert& alert)> ask;  // the button pressed, or -1 when dismissed
  };

  PortfolioFolderPicker(Dialogs dialogs, std::filesystem::path home);

  std::optional<std::filesystem::path> choose(const std::string& message) const;
  std::optional<std::filesystem::path> vet(const std::filesystem::path& folder) const;

  // The window's picker over Qt's folder chooser and message boxes.
  static std::optional<std::filesystem::path> chooseWithWindow(QWidget* parent, const std::string& message);

 private:
  std::optional<std::filesystem::path> vetSize(const std::filesystem::path& folder) const;

  Dialogs dialogs_;
  std::filesystem::path home_;
};

}  // namespace tw
