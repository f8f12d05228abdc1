#pragma once
// The sheet that chooses exactly what to pull from Google Play: locale scope, listing fields and
// image slots. It stays open while the pull runs and closes through its host when it succeeds.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "TWDomain/StoreSync/PulledListing.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModalState.hpp"
#include "Tidewell/Window/Screens/Metadata/PullSheetFrame.hpp"

namespace tw {

class PlayPullUIModel;
class PullChecklistSection;
class PullRadioGroup;

class PlayPullModalSheet final : public PullSheetFrame {
 public:
  PlayPullModalSheet(PlayPullUIModel& model, std::string locale, PlayPullModalState initial,
                     std::function<void()> onClose, QWidget* parent = nullptr);

  // The request the selection makes now.
  PlayPullSpec spec() const;
  PullLocaleScope localeScope() const { return state_->localeScope; }

 protected:
  void submit() override;

 private:
  struct State {
    PullLocaleScope localeScope = PullLocaleScope::all;
    std::set<std::string> fields;
    std::set<std::string> slots;
  };
  void refresh();

  PlayPullUIModel& model_;
  std::string locale_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  PullRadioGroup* locales_;
  PullChecklistSection* fields_;
  PullChecklistSection* slots_;
};

}  // namespace tw
