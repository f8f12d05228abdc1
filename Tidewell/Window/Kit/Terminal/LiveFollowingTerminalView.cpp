#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"

namespace tw {

namespace {

// A report this close to the bottom counts as the bottom: the position is a ratio of lines.
constexpr double liveEnd = 0.999999;

}  // namespace

LiveFollowingTerminalView::LiveFollowingTerminalView(QWidget* parent) : TerminalEmulatorWidget(parent) {}

void LiveFollowingTerminalView::feedLiveOutput(std::string_view bytes) {
  if (bytes.empty()) return;
  const bool followed = followsLiveOutput_;
  preservingLiveTail_ = followed;
  feed(bytes);
  if (followed) scrollTo(1.0);
  preservingLiveTail_ = false;
}

void LiveFollowingTerminalView::applyScrollReport(double position) {
  if (preservingLiveTail_) return;
  followsLiveOutput_ = !canScroll() || position >= liveEnd;
}

void LiveFollowingTerminalView::applyScrollReport(TerminalEmulatorWidget& source, double position) {
  if (auto* live = qobject_cast<LiveFollowingTerminalView*>(&source)) live->applyScrollReport(position);
}

void LiveFollowingTerminalView::resizeEvent(QResizeEvent* event) {
  const bool followed = followsLiveOutput_;
  preservingLiveTail_ = followed;
  TerminalEmulatorWidget::resizeEvent(event);
  if (followed && hasEmulator()) scrollTo(1.0);
  preservingLiveTail_ = false;
}

}  // namespace tw
