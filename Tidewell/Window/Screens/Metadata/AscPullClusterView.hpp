#pragma once
// The App Store Connect pull group of the Metadata tab: one-click pull of every field, the loaded
// device classes and the icon, the options popover (version source, locale scope, refresh), the
// sheet opener and the pill. The source lives in the model; the popover edits it there.
#include <QPointer>

#include <functional>

#include "Tidewell/Window/Screens/Metadata/PullClusterView.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModalState.hpp"

class QLabel;

namespace tw {

class AscPullUIModel;
class PullRadioGroup;
class PullRefreshButton;

class AscPullClusterView final : public PullClusterView {
 public:
  AscPullClusterView(AscPullUIModel& model, std::string locale, std::function<void(AscPullModalState)> onOpenModal,
                     QWidget* parent = nullptr);

  static std::string sourceNote(const std::string& source);

 protected:
  void appear() override;
  void disappear() override;
  void pressPull() override;
  void pressChoose() override;
  void loadOptions() override;
  QWidget* buildPopoverContent() override;
  void refreshPopover() override;

 private:
  void refresh();

  AscPullUIModel& model_;
  std::function<void(AscPullModalState)> onOpenModal_;
  QPointer<PullRadioGroup> sourceGroup_;
  QPointer<QLabel> sourceNote_;
  QPointer<PullRefreshButton> refreshButton_;
  bool onScreen_ = false;
};

}  // namespace tw
