#pragma once
// The terminal of an agent session: keeps the newest output in sight while the user is at the
// live end, and leaves the view alone once the user has scrolled back into the history.
#include <string_view>

#include "Tidewell/Window/Kit/Terminal/TerminalEmulatorWidget.hpp"

namespace tw {

class LiveFollowingTerminalView : public TerminalEmulatorWidget {
  Q_OBJECT
 public:
  explicit LiveFollowingTerminalView(QWidget* parent = nullptr);

  // At the live end: output and resizes keep the bottom in view.
  bool followsLiveOutput() const { return followsLiveOutput_; }
  void setFollowsLiveOutput(bool follows) { followsLiveOutput_ = follows; }
  // While the view or its model moves the view itself, scroll reports leave following alone.
  bool preservingLiveTail() const { return preservingLiveTail_; }
  void setPreservingLiveTail(bool preserving) { preservingLiveTail_ = preserving; }

  // One frame of the session's output.
  void feedLiveOutput(std::string_view bytes);
  // What the delegate does with each scroll position the emulator reports.
  void applyScrollReport(double position);
  // The same for a report from any emulator: only a live-following one has a rule.
  static void applyScrollReport(TerminalEmulatorWidget& source, double position);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool followsLiveOutput_ = true;
  bool preservingLiveTail_ = false;
};

}  // namespace tw
