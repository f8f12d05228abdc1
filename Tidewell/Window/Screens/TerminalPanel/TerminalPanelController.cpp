#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelController.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "Platform/UserDefaults.hpp"
#include "TWCore/JSONValue.hpp"
#include "Tidewell/Container/TerminalPanels.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

namespace tw {

namespace {

// The main window the panels float beside; none in a test that shows a panel on its own.
QWidget* panelsMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(widget)) return widget;
  }
  return nullptr;
}

}  // namespace

std::string TerminalPanelController::autosaveName(AgentKind kind, const std::string& appID) {
  return "TerminalPanel." + TerminalPanels::kindWord(kind) + "." + appID;
}

TerminalPanelController::TerminalPanelController(std::unique_ptr<TerminalSessionModel> model, UserDefaults* defaults,
                                                 TerminalPanelView::Extras extras)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      model_(std::move(model)),
      defaults_(defaults),
      frameKey_(autosaveName(model_->identity().kind, model_->identity().appID)) {
  setObjectName("terminal-panel-window");
  setAttribute(Qt::WA_DeleteOnClose, false);  // the manager drops the window, not the close
  // Set once: later changes of the model do not rename the window.
  setWindowTitle(QString::fromStdString(model_->commandLabel() + " · " + model_->identity().displayName));
  setMinimumSize(minimumWidth, minimumHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new TerminalPanelView(*model_, std::move(extras), this);
  layout->addWidget(view_);
  resize(initialWidth, initialHeight);
  restoreFrame();

  frameSave_ = new QTimer(this);
  frameSave_->setSingleShot(true);
  frameSave_->setInterval(400);
  connect(frameSave_, &QTimer::timeout, this, &TerminalPanelController::saveFrame);
  activation_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                        [this](Qt::ApplicationState state) { applicationActivated(state == Qt::ApplicationActive); });
  // A panel made while another application is in front starts at the normal level.
  floating_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
  applyLevel();
}

TerminalPanelController::~TerminalPanelController() {
  // Going away can change which application window is active: that report must not reach us.
  disconnect(activation_);
  // The view reads the model to its end: it goes first.
  delete view_;
  view_ = nullptr;
}

void TerminalPanelController::present() {
  if (QWidget* main = panelsMainWindow(); main && main->windowHandle()) {
    winId();  // the native window exists before it is tied to the main one
    if (windowHandle()) windowHandle()->setTransientParent(main->windowHandle());
  }
  show();
  raise();
  activateWindow();
}

void TerminalPanelController::applicationActivated(bool active) {
  if (floating_ == active) return;
  floating_ = active;
  applyLevel();
}

void TerminalPanelController::applyLevel() {
  // Changed on the native window when there is one: a widget flag change would hide it.
  if (QWindow* window = windowHandle()) {
    window->setFlag(Qt::WindowStaysOnTopHint, floating_);
  } else {
    setWindowFlag(Qt::WindowStaysOnTopHint, floating_);
  }
}

void TerminalPanelController::restoreFrame() {
  const auto saved = defaults_ ? defaults_->string(frameKey_) : std::nullopt;
  if (saved && restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)))) return;
  // No saved frame: centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TerminalPanelController::saveFrame() {
  if (!defaults_) return;
  defaults_->set(frameKey_, JSONValue(saveGeometry().toBase64().toStdString()));
}

void TerminalPanelController::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (isVisible()) frameSave_->start();
}

void TerminalPanelController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isVisible()) frameSave_->start();
}

void TerminalPanelController::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  frameSave_->stop();
  saveFrame();
  // The session keeps running; commands no longer re-attach this model.
  model_->detach();
  if (!onClosed) return;
  QTimer::singleShot(0, qApp, [callback = onClosed] { callback(); });
}

}  // namespace tw
