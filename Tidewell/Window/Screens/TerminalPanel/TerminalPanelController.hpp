#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "TWExecution/AgentSession.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelView.hpp"

class QTimer;

namespace tw {

class TerminalSessionModel;
class UserDefaults;

// One agent panel window: a top-level window beside the main window (its transient parent)
// around the panel view. It stays above other windows only while the application is active,
// keeps its frame per agent kind and app in the user defaults, and detaches its model when it
// closes; the manager hears of the close one turn later.
class TerminalPanelController final : public QWidget {
 public:
  static constexpr int initialWidth = 920;
  static constexpr int initialHeight = 620;
  static constexpr int minimumWidth = 480;
  static constexpr int minimumHeight = 280;

  // The model lives as long as the controller.
  TerminalPanelController(std::unique_ptr<TerminalSessionModel> model, UserDefaults* defaults,
                          TerminalPanelView::Extras extras);
  ~TerminalPanelController() override;

  TerminalSessionModel& model() const { return *model_; }
  TerminalPanelView& view() const { return *view_; }
  // "TerminalPanel.<kind word>.<app id>": the key of the saved frame.
  static std::string autosaveName(AgentKind kind, const std::string& appID);
  const std::string& frameKey() const { return frameKey_; }

  // Shows the window, raises it and gives it the keyboard.
  void present();
  // Floating while the application is in front, normal while another one is.
  void applicationActivated(bool active);
  bool floating() const { return floating_; }

  // Run one turn of the event loop after the window closed; empty: nothing runs.
  std::function<void()> onClosed;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void restoreFrame();
  void saveFrame();
  void applyLevel();

  std::unique_ptr<TerminalSessionModel> model_;
  UserDefaults* defaults_ = nullptr;
  std::string frameKey_;
  TerminalPanelView* view_ = nullptr;
  QTimer* frameSave_ = nullptr;
  QMetaObject::Connection activation_;
  bool floating_ = true;
};

}  // namespace tw
