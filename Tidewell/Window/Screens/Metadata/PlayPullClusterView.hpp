#pragma once
// The Google Play pull group of the Metadata tab: one-click pull of every field and image slot,
// the options popover (locale scope, refresh of the options), the sheet opener and the pill.
#include <QPointer>

#include <functional>

#include "Tidewell/Window/Screens/Metadata/PullClusterView.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModalState.hpp"

namespace tw {

class PlayPullUIModel;
class PullRadioGroup;
class PullRefreshButton;
struct PlayPullSpec;

class PlayPullClusterView final : public PullClusterView {
 public:
  PlayPullClusterView(PlayPullUIModel& model, std::string locale,
                      std::function<void(PlayPullModalState)> onOpenModal, QWidget* parent = nullptr);

  // The one-click request: every field and image slot of the scope's locales.
  PlayPullSpec oneClickSpec() const;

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

  PlayPullUIModel& model_;
  std::function<void(PlayPullModalState)> onOpenModal_;
  QPointer<PullRadioGroup> scopeGroup_;
  QPointer<PullRefreshButton> refreshButton_;
  bool onScreen_ = false;
};

}  // namespace tw
