#pragma once
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "TWCore/SettingsPatch.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsTextRowModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tw {

class SaveBarStatusText;

// One stored text value of config.json: its field, Revert and Save, the save badge and the rule's
// message. The field follows the file until the user edits it.
class SettingsTextRow final : public QWidget {
 public:
  struct Browse {
    QString title;
    QString help;
    QString id;
    std::function<std::optional<std::string>()> pick;
    // Turns the pick into the value off the GUI thread (it may read the picked file); none keeps
    // the row as it was.
    std::function<std::optional<std::string>(const std::string& picked)> resolve = {};
  };
  struct Definition {
    QString label;
    std::string key;
    QString prompt;
    std::function<std::string(const TWConfig&)> savedValue;
    SettingsTextRowModel::Rule rule;
    std::function<GeneralPatch(const std::string&)> makePatch;
    std::optional<Browse> browse;
  };

  SettingsTextRow(WindowContext context, Definition definition, QWidget* parent = nullptr);

  const SettingsTextRowModel& model() const { return model_; }

 private:
  std::string storedValue() const;
  void submit();
  void save();
  void refresh();
  void takePick(const std::string& value);

  WindowContext context_;
  Definition definition_;
  SettingsTextRowModel model_;
  QLineEdit* field_;
  QPushButton* browse_ = nullptr;
  SaveBarStatusText* badge_;
  QPushButton* revert_;
  QPushButton* save_;
  QLabel* problem_;
};

}  // namespace tw
