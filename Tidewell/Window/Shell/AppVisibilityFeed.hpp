#pragma once
// Tells the application's visibility model whether the main window can be seen, so that the
// screens' pollers pause while it is hidden, minimised or the session is suspended.
#include <QObject>

class QWidget;

namespace tw {

class AppVisibility;

class AppVisibilityFeed final : public QObject {
 public:
  AppVisibilityFeed(QWidget* window, AppVisibility& visibility);

  // Shown, not minimised, and the application neither hidden nor suspended.
  bool windowCanBeSeen() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void report();

  QWidget* window_;
  AppVisibility& visibility_;
};

}  // namespace tw
