#pragma once
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QPushButton;

namespace tw {

class PlainLabel;

// The default keystore folder of prefs.json. Reading and writing the preferences and vetting
// the folder against the portfolio roots run off the GUI thread.
class SigningPrefsSection final : public QWidget {
 public:
  using ChooseFolder = std::function<std::optional<std::string>()>;

  SigningPrefsSection(WindowContext context, QWidget* parent = nullptr);
  // Tests stand in for the folder chooser.
  void setFolderChooser(ChooseFolder choose) { choose_ = std::move(choose); }
  bool loaded() const { return loaded_; }

 private:
  void load();
  void choose();
  void save(std::optional<std::string> folder);
  void showFolder();

  WindowContext context_;
  ChooseFolder choose_;
  std::optional<std::string> keystoreDir_;
  bool loaded_ = false;
  QWidget* skeleton_;
  PlainLabel* value_;
  QPushButton* clear_;
};

}  // namespace tw
