#pragma once
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Tidewell/Window/Kit/ConsoleLine.hpp"

namespace tw {

class ConsoleTextBuffer;
class ConsoleTextView;

// The text view's long-lived companion: keeps the text buffer in step with the lines, scrolls to
// the end while the user follows the log, and reports the user's own scrolling as at-bottom or
// not. Scrolling caused by its own edits is not taken as the user's. GUI thread only.
class ConsoleScrollWatcher final : public QObject {
 public:
  // Where "at the bottom" is read and written (the console's follow state).
  struct Binding {
    std::function<bool()> get;
    std::function<void(bool)> set;
  };

  ConsoleScrollWatcher(ConsoleTextView* view, Binding atBottom);
  ~ConsoleScrollWatcher() override;

  // One pass over the console's inputs; `lines` null when they have not changed since the last.
  void update(const std::vector<ConsoleLine>* lines, const std::optional<ConsoleTimeWindow>& highlightWindow,
              int jumpToken, Binding atBottom);
  void scrollChanged();

  ConsoleTextBuffer* buffer() const { return buffer_.get(); }

 private:
  void keepEndInView();

  std::unique_ptr<ConsoleTextBuffer> buffer_;
  QPointer<ConsoleTextView> view_;
  Binding atBottomBinding_;
  bool suppressScrollNotifications_ = false;
  int lastJumpToken_ = 0;
  std::optional<ConsoleTimeWindow> lastHighlightWindow_;
};

}  // namespace tw
