#pragma once
#include <QStackedWidget>

#include <cstdint>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QMessageBox;
class QSplitter;
class QVBoxLayout;

namespace tw {

class CommandPaletteView;
class ContentUnavailableView;
class FirstRunImportSheet;
class SidebarView;
class StatusBarView;
class ToastOverlay;

// The window's content: the start-up failure screen in the failed phase, else the sidebar, the
// routed screen and the status bar, with the single-instance alert while the boot is blocked,
// the toasts and the command palette over it.
class RootView final : public QStackedWidget {
 public:
  RootView(WindowContext context, QWidget* parent = nullptr);
  ~RootView() override;

  void showPhase();
  void showRoute();
  QMessageBox* singleInstanceAlert() const { return alert_; }
  CommandPaletteView* palette() const { return palette_; }
  FirstRunImportSheet* importSheet() const { return importSheet_; }
  void showImportOffer();
  void applyAccent();
  static QString singleInstanceMessage(int pid, const QString& lockPath);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildMainLayout();
  ContentUnavailableView* buildFailureScreen();
  QWidget* buildRouteScreen();
  void showSingleInstanceAlert(bool shown);
  void togglePalette();
  void revealConfig();
  void applyPendingDim();
  void installNotificationHandlers();

  WindowContext context_;
  QWidget* mainLayout_ = nullptr;
  ContentUnavailableView* failureScreen_ = nullptr;
  QSplitter* split_ = nullptr;
  SidebarView* sidebar_ = nullptr;
  QStackedWidget* routeArea_ = nullptr;
  QWidget* portfolioLayer_ = nullptr;
  QWidget* upperLayer_ = nullptr;
  StatusBarView* statusBar_ = nullptr;
  ToastOverlay* toastOverlay_ = nullptr;
  CommandPaletteView* palette_ = nullptr;
  QMessageBox* alert_ = nullptr;
  FirstRunImportSheet* importSheet_ = nullptr;
  std::uint64_t navigationObserver_ = 0;
};

}  // namespace tw
