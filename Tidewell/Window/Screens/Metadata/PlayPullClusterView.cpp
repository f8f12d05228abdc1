#include "Tidewell/Window/Screens/Metadata/PlayPullClusterView.hpp"

#include <QPointer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/StoreSync/PulledListing.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/PullRadioGroup.hpp"
#include "Tidewell/Window/Screens/Metadata/PullRefreshButton.hpp"

namespace tw {

PlayPullClusterView::PlayPullClusterView(PlayPullUIModel& model, std::string locale,
                                         std::function<void(PlayPullModalState)> onOpenModal, QWidget* parent)
    : PullClusterView({"play", "Google Play", "Pull from Play", "Choose specific fields / image slots"}, std::move(locale), parent),
      model_(model),
      onOpenModal_(std::move(onOpenModal)) {
  connect(&model_, &PlayPullUIModel::changed, this, &PlayPullClusterView::refresh);
  refresh();
}

PlayPullSpec PlayPullClusterView::oneClickSpec() const {
  return PlayPullSpec::fullPull(localeScope() == PullLocaleScope::all ? PlayPullLocales::all()
                                                                      : PlayPullLocales::list({locale()}));
}

void PlayPullClusterView::refresh() {
  showState(model_.pulling(), model_.optionsLoading(), model_.queueTotal(),
            localized("Pull metadata + images from Google Play"));
}

void PlayPullClusterView::appear() {
  onScreen_ = true;
  QPointer<PlayPullClusterView> self(this);
  model_.loadOptions([self] {
    if (self && self->onScreen_) self->model_.startQueuePoll();
  });
}

void PlayPullClusterView::disappear() {
  onScreen_ = false;
  model_.stopQueuePoll();
}

void PlayPullClusterView::pressPull() { model_.pull(oneClickSpec()); }

void PlayPullClusterView::pressChoose() {
  if (onOpenModal_) onOpenModal_(PlayPullModalState{newPullModalID(), localeScope()});
}

void PlayPullClusterView::loadOptions() { model_.loadOptions(); }

QWidget* PlayPullClusterView::buildPopoverContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  scopeGroup_ = new PullRadioGroup(
      "play-locales", localized("Locales"), PullRadioGroup::localeOptions(locale(), "All Play locales"),
      {[this] { return std::string(rawValue(localeScope())); },
       [this](const std::string& raw) { setLocaleScope(pullLocaleScopeFromRaw(raw).value_or(localeScope())); }},
      content);
  column->addWidget(scopeGroup_);
  refreshButton_ = new PullRefreshButton("Play", [this] { model_.refreshOptions(); }, [] { return std::chrono::system_clock::now(); }, content);
  column->addWidget(refreshButton_, 0, Qt::AlignLeft);
  refreshPopover();
  return content;
}

void PlayPullClusterView::refreshPopover() {
  if (refreshButton_) refreshButton_->setState(model_.refreshAvailableAt(), model_.refreshing());
}

}  // namespace tw
