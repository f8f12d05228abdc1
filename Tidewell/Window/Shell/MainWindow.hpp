#pragma once
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QAction;
class QMenu;

namespace tw {

class RootView;

// The one main window: the root view and the menu commands (Go, Help, Settings, the earlier
// tool's import). Route-changing commands beep instead while a sheet is open.
class MainWindow final : public QMainWindow {
 public:
  static constexpr int minimumWidth = 980;
  static constexpr int minimumHeight = 620;

  MainWindow(WindowContext context, QWidget* parent = nullptr);
  ~MainWindow() override;

  RootView* rootView() const { return root_; }
  // Asks before a quit would cancel running work; true when the application may quit.
  bool confirmQuit();
  // Tests answer the quit question instead of a person.
  std::function<bool(const std::vector<std::string>& labels)> askQuit;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  QAction* addCommand(QMenu* menu, const QString& title, const QString& id, const QKeySequence& shortcut,
                      std::function<void()> action, bool guarded = true);
  void updateAppCommands();

  WindowContext context_;
  RootView* root_ = nullptr;
  QAction* importLegacy_ = nullptr;
  std::vector<QAction*> appCommands_;
  std::uint64_t navigationObserver_ = 0;
};

}  // namespace tw
