#pragma once
#include <QWidget>

#include "Tidewell/Window/Screens/Settings/AppLanguage.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QComboBox;
class QPushButton;

namespace tw {

class SettingsSectionCard;

// The window's language: every pick is written at once and takes effect at the next start, so a
// restart is offered when the pick would change the running language.
class LanguageSection final : public QWidget {
 public:
  LanguageSection(WindowContext context, QWidget* parent = nullptr);

 private:
  void showRestart();

  WindowContext context_;
  AppLanguage active_;
  QComboBox* picker_;
  QWidget* restartRow_;
  SettingsSectionCard* card_;
};

}  // namespace tw
