#pragma once
// The logins sheet: every outside sign-in and key with its state, expiry, account, users and
// renewal shortcuts. It never renews anything itself: commands go to a Terminal that waits for
// Enter, web renewals to the browser, both through the monitor.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

class QClipboard;
#include <QDialog>
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace tw {

class LoginStatusMonitor;

class LoginsModalView final : public QWidget {
 public:
  static constexpr int copiedMs = 1500;

  LoginsModalView(LoginStatusMonitor& monitor, std::function<void()> dismiss, std::function<Instant()> now,
                  QWidget* parent = nullptr, WindowScheduler scheduler = {});
  ~LoginsModalView() override;

  // The id of the login whose command was copied last, while its "Copied" lasts.
  const std::optional<std::string>& copiedID() const { return copiedID_; }

 private:
  void renderReport();
  void renderRunning();
  void renderChecked();
  void renderCopied();
  void copyCommand(const std::string& command, const std::string& itemID);

  LoginStatusMonitor& monitor_;
  std::function<void()> dismiss_;
  std::function<Instant()> now_;
  WindowScheduler scheduler_;
  std::uint64_t observer_ = 0;
  std::optional<std::string> copiedID_;
  bool hadReport_ = false;
  QLabel* checked_;
  QPushButton* recheck_;
  QStackedWidget* content_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QTimer* checkedTimer_;
};

// Presents the logins sheet over `window` while the monitor's `modalOpen` is true; closing the
// sheet writes false back.
class LoginsModalPresenter final : public QObject {
 public:
  LoginsModalPresenter(LoginStatusMonitor& monitor, std::function<Instant()> now, QWidget* window);
  ~LoginsModalPresenter() override;

  QDialog* dialog() const { return dialog_; }

 private:
  void follow();

  LoginStatusMonitor& monitor_;
  std::function<Instant()> now_;
  QPointer<QWidget> window_;
  QPointer<QDialog> dialog_;
  std::uint64_t observer_ = 0;
};

}  // namespace tw
