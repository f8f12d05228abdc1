#pragma once
#include <QPointer>
#include <QPropertyAnimation>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "Tidewell/Window/Kit/ConsoleLine.hpp"
#include "Tidewell/Window/Kit/Console/ConsoleScrollWatcher.hpp"

class QLabel;
class QPushButton;

namespace tw {

class ConsoleTextBuffer;
class ConsoleTextView;
class SkeletonCanvas;

// A read-only, selectable, searchable log of console lines on a dark ground. It follows the
// newest line while the user is at the bottom; scrolled away, it stops following and offers
// "↓ jump to live". While there are no lines it shows the loading skeleton or the empty hint.
// App-log lines whose time stamp falls in the highlight window are tinted.
class JobConsoleView final : public QWidget {
 public:
  static constexpr int cornerRadius = 8;
  static constexpr int overlayInset = 10;

  explicit JobConsoleView(QWidget* parent = nullptr);
  ~JobConsoleView() override;

  // The lines to show, oldest first, ids growing; the view keeps no copy.
  void setLines(const std::vector<ConsoleLine>& lines);
  void setEmptyHint(const QString& hint);
  void setLoading(bool loading);
  void setHighlightWindow(const std::optional<ConsoleTimeWindow>& window);

  bool atBottom() const { return atBottom_; }
  int jumpToken() const { return jumpToken_; }
  // The jump button's action: scroll to the end and follow again.
  void jumpToLive();

  ConsoleTextView* textView() const { return text_; }
  ConsoleTextBuffer* buffer() const;
  QPushButton* jumpButton() const { return jump_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Border;

  ConsoleScrollWatcher::Binding atBottomBinding();
  void syncText(const std::vector<ConsoleLine>& lines);
  void setAtBottom(bool atBottom);
  void showJumpButton(bool shown);
  void updatePlaceholders();
  void placeOverlays();

  ConsoleTextView* text_ = nullptr;
  ConsoleScrollWatcher* watcher_ = nullptr;
  SkeletonCanvas* skeleton_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* jump_ = nullptr;
  QPointer<QPropertyAnimation> jumpFade_;
  Border* border_ = nullptr;
  QString emptyHint_;
  bool loading_ = false;
  bool hasLines_ = false;
  std::optional<ConsoleTimeWindow> highlightWindow_;
  bool atBottom_ = true;
  int jumpToken_ = 0;
};

}  // namespace tw
