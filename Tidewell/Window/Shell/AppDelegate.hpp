#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace tw {

class AppServices;

// The one object the application asks whether it may quit, whether closing the last window
// quits it, and what reopening does; and the one that starts the application again after this
// process has exited when a relaunch was asked for. A quit never silently cancels running work.
class AppDelegate {
 public:
  enum class TerminateReply { now, later };

  AppDelegate();
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The one delegate of the process, none before it is made or after it is gone.
  static AppDelegate* shared();
  // True when the environment names a test run ("XCTestConfigurationFilePath" or
  // "XCTestSessionIdentifier" present, whatever the value).
  static bool isRunningUnderXCTest();

  std::weak_ptr<AppServices> services;
  std::function<void()> openMainWindow;
  bool relaunchOnTerminate = false;

  // What the platform does; the window entry installs them, tests replace them.
  std::function<void()> quitApplication;  // ends the event loop (default: QApplication::quit, queued)
  std::function<bool()> anyWindowVisible;  // default: a visible top-level widget exists
  std::function<bool()> mainWindowVisible;  // default: a visible top-level main window exists
  std::function<bool(const std::vector<std::string>& labels)> askQuit;  // default: the alert
  // Whether a hidden window can be brought back (a tray icon); without one, closing the last
  // window is a quit and asks like one.
  std::function<bool()> canReopenWithoutWindow = [] { return false; };

  // A stop signal from another process: the next quit request ends at once.
  void noteQuitFromOutside() { quitFromOutside_ = true; }
  bool quitSentByOtherApplication() const { return quitFromOutside_; }

  // Either an answer now, or later through `reply` exactly once (true: the application may quit).
  TerminateReply shouldTerminate(std::function<void(bool)> reply);
  // A quit from the menu, the keyboard or a window: asks when work would be cancelled.
  void requestQuit();
  bool shouldTerminateAfterLastWindowClosed();
  bool shouldHandleReopen(bool hasVisibleWindows);
  void showMainWindow();
  // A session logout: true to let it go on, false when the person keeps the work running.
  bool sessionEnding();
  void willTerminate();
  bool confirmQuit(const std::vector<std::string>& labels);
  // The warning alert: "Keep Running" (the default) or "Quit Anyway"; true for the latter.
  static bool presentQuitAlert(const std::vector<std::string>& labels);

  // The script that waits for `pid` to be gone (300 checks, 0.2 s apart) and starts $0 again.
  static std::string relaunchScript(pid_t pid);
  // Starts that script in a session of its own; its pid, or -1 when it could not start (ignored).
  static pid_t startRelaunch(pid_t pid, const std::filesystem::path& executable);

 private:
  std::vector<std::string> runningWork(const std::shared_ptr<AppServices>& container) const;
  void keepRunning();
  void later(std::function<void()> task);

  bool quitFromOutside_ = false;
  std::unique_ptr<QObject> taskContext_;
};

}  // namespace tw
