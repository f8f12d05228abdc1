#pragma once
#include <QWidget>

#include "Tidewell/Window/Screens/Settings/ExcludedFoldersModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class SettingsSectionCard;

// The folder names the scanner and watcher skip; each add or remove saves at once.
class ExcludedFoldersSection final : public QWidget {
 public:
  ExcludedFoldersSection(WindowContext context, QWidget* parent = nullptr);

 private:
  ExcludedFoldersModel::Names stored() const;
  void add();
  void save(ExcludedFoldersModel::Names list);
  void runSaves();
  void rebuildList();
  void refreshAddRow();

  WindowContext context_;
  ExcludedFoldersModel model_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QLineEdit* entry_;
  QPushButton* add_;
  QLabel* problem_;
};

}  // namespace tw
