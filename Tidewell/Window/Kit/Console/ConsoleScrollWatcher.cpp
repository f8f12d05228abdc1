#include "Tidewell/Window/Kit/Console/ConsoleScrollWatcher.hpp"

#include <QScrollBar>

#include "Tidewell/Window/Kit/Console/ConsoleTextBuffer.hpp"
#include "Tidewell/Window/Kit/Console/ConsoleTextView.hpp"

namespace tw {

ConsoleScrollWatcher::ConsoleScrollWatcher(ConsoleTextView* view, Binding atBottom)
    : QObject(view), buffer_(std::make_unique<ConsoleTextBuffer>(view->document())), view_(view),
      atBottomBinding_(std::move(atBottom)) {
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrollChanged(); });
  // Lines wrapped over several rows are measured after they are drawn, so the end moves on
  // after an update: a follower stays with it.
  connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keepEndInView(); });
}

ConsoleScrollWatcher::~ConsoleScrollWatcher() = default;

void ConsoleScrollWatcher::update(const std::vector<ConsoleLine>* lines,
                                  const std::optional<ConsoleTimeWindow>& highlightWindow, int jumpToken,
                                  Binding atBottom) {
  atBottomBinding_ = std::move(atBottom);
  if (!buffer_ || !view_) return;
  suppressScrollNotifications_ = true;
  const bool changed = lines && buffer_->sync(*lines);
  if (changed || highlightWindow != lastHighlightWindow_) {
    buffer_->applyHighlight(highlightWindow);
    lastHighlightWindow_ = highlightWindow;
  }
  if (jumpToken != lastJumpToken_) {
    lastJumpToken_ = jumpToken;
    view_->scrollToEnd();
  } else if (changed && atBottomBinding_.get && atBottomBinding_.get()) {
    view_->scrollToEnd();
  }
  suppressScrollNotifications_ = false;
}

void ConsoleScrollWatcher::scrollChanged() {
  if (suppressScrollNotifications_ || !view_) return;
  const bool atBottom = view_->isAtEnd();
  if (atBottomBinding_.get && atBottomBinding_.set && atBottomBinding_.get() != atBottom) atBottomBinding_.set(atBottom);
}

void ConsoleScrollWatcher::keepEndInView() {
  if (suppressScrollNotifications_ || !view_ || !atBottomBinding_.get || !atBottomBinding_.get()) return;
  suppressScrollNotifications_ = true;
  view_->scrollToEnd();
  suppressScrollNotifications_ = false;
}

}  // namespace tw
