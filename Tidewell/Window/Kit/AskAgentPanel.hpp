#pragma once
// The ask-your-agent panel: a hint, the ready-to-paste message for a set-up task and "Copy
// Message", with room for one agent button after the copy button and a notice under the row.
// What the agent detection finds (the connected host, "Start in Terminal", "Open Claude", the
// not-connected notice) is put in by the installed hook each time a panel is shown; without one
// the panel offers the message and the copy button, which never depend on detection.
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "Tidewell/Window/Kit/AskAgentTarget.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tw {

class CopyButton;

class AskAgentPanel final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds copiedFor{2000};

  // Runs on the GUI thread each time a panel is shown.
  using Hook = std::function<void(AskAgentPanel& panel)>;
  // Installed once by the window; an empty hook removes it.
  static void installHook(Hook hook);

  // `onLeave` runs before the panel sends the person elsewhere (the popover closes, the card's
  // sheet is dismissed).
  AskAgentPanel(SetupTask task, std::optional<AppSummary> app, std::string place, std::function<void()> onLeave,
                QWidget* parent = nullptr);

  SetupTask task() const { return task_; }
  const std::optional<AppSummary>& app() const { return app_; }
  const std::string& place() const { return place_; }

  // The message for the task and app, composed afresh at every call.
  std::string message() const;
  static std::string messageFor(SetupTask task, const std::optional<AppSummary>& app);
  // "Paste this into your AI agent. …", or with the connected host's name.
  static std::string genericHint();
  static std::string hintFor(const std::string& hostDisplayName);

  void setHint(const std::string& hint);
  // The one agent button after the copy button; none removes it. The panel owns it.
  void setAgentButton(QWidget* button);
  // The notice under the button row; none removes it. The panel owns it.
  void setNotice(QWidget* notice);
  QWidget* agentButton() const { return agentButton_; }
  QWidget* notice() const { return notice_; }

  // Puts the message on the clipboard and shows "Copied" for 2 s (opening an agent app copies too).
  void copyMessage();
  void leave();

  QLabel* hintLabel() const { return hint_; }
  QLabel* messageLabel() const { return message_; }
  CopyButton* copyButton() const { return copy_; }
  // Where the "Copied" resets wait; a test hands in its own clock.
  void setCopyScheduler(WindowScheduler scheduler);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  SetupTask task_;
  std::optional<AppSummary> app_;
  std::string place_;
  std::function<void()> onLeave_;
  QLabel* hint_;
  QLabel* message_;
  CopyButton* copy_;
  QHBoxLayout* row_;
  QVBoxLayout* column_;
  QPointer<QWidget> agentButton_;
  QPointer<QWidget> notice_;
};

}  // namespace tw
