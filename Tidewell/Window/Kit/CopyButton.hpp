#pragma once
// "Copy" that puts a text on the clipboard and reads "Copied" with a check mark for 1.5 s, keeping
// its width while the title changes. Each press starts its own reset, so a second press does not
// extend the first one's confirmation.
#include <QPushButton>

#include <chrono>
#include <functional>

#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

class CopyButton final : public QPushButton {
 public:
  static constexpr int flashMs = 1500;

  // `text` is asked at the click, so the button copies what is current then.
  CopyButton(std::function<QString()> text, QWidget* parent = nullptr);

  // The idle and confirming titles ("Copy Message", "Copied"); the defaults are "Copy" and "Copied".
  void setTitles(const QString& idle, const QString& copied);
  void setFlash(std::chrono::milliseconds flash) { flash_ = flash; }
  // Where the resets wait: a Qt timer unless a test hands in its own clock.
  void setScheduler(WindowScheduler scheduler) { scheduler_ = std::move(scheduler); }

  bool showsCopied() const { return copied_; }
  QSize sizeHint() const override;

 private:
  void copyNow();
  void showCopied(bool copied);

  std::function<QString()> text_;
  QString idleTitle_;
  QString copiedTitle_;
  std::chrono::milliseconds flash_{flashMs};
  WindowScheduler scheduler_;
  bool copied_ = false;
};

// A shell command with Run in Terminal above Copy. The Terminal shows the command and runs it
// only when the person presses Enter; the window never runs it by itself.
class CommandBox final : public QWidget {
 public:
  // Opens the Terminal on the command; a failure comes back as its message. The default starts
  // the terminal emulator off the GUI thread.
  using RunInTerminal = std::function<void(const std::string& command, std::function<void(const std::string&)> failed)>;

  // Hears, on the GUI thread, why the Terminal did not open (the screen shows its toast).
  using FailureReport = std::function<void(const std::string& message)>;

  // `idPrefix` names the buttons: "<idPrefix>run" and "<idPrefix>copy".
  CommandBox(const std::string& command, const QString& idPrefix, FailureReport reportFailure,
             QWidget* parent = nullptr, RunInTerminal run = {});

  // The first non-empty line, or the whole text when it has none.
  static std::string firstLine(const std::string& command);
  QPushButton* runButton() const { return run_; }
  CopyButton* copyButton() const { return copy_; }

 private:
  QPushButton* run_;
  CopyButton* copy_;
};

}  // namespace tw
