#pragma once
// The small sheet in which a person names a new file or folder, or renames an entry. It only
// collects and checks the name; the model creates or renames, checks again and reports.
#include <QDialog>

#include <string>

#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tw {

class FileNamingSheet final : public QDialog {
 public:
  FileNamingSheet(FilesTabModel& model, FilesTabModel::NamingAction action, QWidget* parent = nullptr);

  const FilesTabModel::NamingAction& action() const { return action_; }
  QLineEdit* field() const { return field_; }
  QPushButton* confirmButton() const { return confirm_; }
  QLabel* lineUnderField() const { return line_; }
  // The line under the field: the entry's relative path, or "in" and the folder.
  static std::string folderLine(const FilesTabModel::NamingAction& action, const std::string& rootPath);
  static bool isValid(const std::string& name);

 private:
  void render();
  void confirm();

  FilesTabModel& model_;
  FilesTabModel::NamingAction action_;
  QLineEdit* field_;
  QLabel* line_;
  QPushButton* confirm_;
};

}  // namespace tw
