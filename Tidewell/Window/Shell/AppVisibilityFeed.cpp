#include "Tidewell/Window/Shell/AppVisibilityFeed.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "Tidewell/Container/AppVisibility.hpp"

namespace tw {

AppVisibilityFeed::AppVisibilityFeed(QWidget* window, AppVisibility& visibility)
    : QObject(window), window_(window), visibility_(visibility) {
  window_->installEventFilter(this);
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { report(); });
  report();
}

bool AppVisibilityFeed::windowCanBeSeen() const {
  const Qt::ApplicationState state = QGuiApplication::applicationState();
  if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) return false;
  return window_->isVisible() && !window_->isMinimized();
}

bool AppVisibilityFeed::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      if (watched == window_) report();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void AppVisibilityFeed::report() { visibility_.setVisible(windowCanBeSeen()); }

}  // namespace tw
