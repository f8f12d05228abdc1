#pragma once
// What a screen or pane shows when it has nothing to show: a large symbol, a title, an optional
// description and a row of actions, centred in all the room it is given.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Tidewell/Window/Kit/Theme.hpp"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tw {

class ContentUnavailableView final : public QWidget {
 public:
  ContentUnavailableView(const char* systemImage, const std::string& title,
                         const std::optional<std::string>& description = std::nullopt, QWidget* parent = nullptr);

  // Appends a button to the action row and returns it (to disable it or give it help text).
  QPushButton* addAction(const std::string& title, const QString& objectName, std::function<void()> onPress,
                         Theme::ButtonKind kind = Theme::ButtonKind::secondary);
  // Appends a ready-made control (an ask-your-agent button) to the action row.
  void addActionWidget(QWidget* control);
  // Removes every action, for a view whose state changes; the pressed button may be among them,
  // so each goes once control returns to the event loop.
  void clearActions();
  // 8 between actions unless the screen asks for another gap.
  void setActionSpacing(int spacing);

  // For states whose texts follow the data ("No apps match …", the last commit).
  void setSymbol(const char* systemImage);
  void setTitle(const std::string& title);
  void setDescription(const std::optional<std::string>& description);

  QLabel* symbolLabel() const { return symbol_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* descriptionLabel() const { return description_; }
  QWidget* actionRow() const { return actions_; }

 private:
  QLabel* symbol_;
  QLabel* title_;
  QLabel* description_;
  QWidget* actions_;
  QHBoxLayout* actionLayout_;
};

}  // namespace tw
