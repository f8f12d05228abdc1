#pragma once
// The sheet that chooses exactly what to pull from App Store Connect: version source, locale
// scope, listing fields, the marketing icon and screenshot device classes. It stays open while
// the pull runs and closes through its host when it succeeds.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "TWDomain/StoreSync/PulledListing.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModalState.hpp"
#include "Tidewell/Window/Screens/Metadata/PullSheetFrame.hpp"

namespace tw {

class AscPullUIModel;
class PullChecklistSection;
class PullRadioGroup;
class TWCheckbox;

class AscPullModalSheet final : public PullSheetFrame {
 public:
  AscPullModalSheet(AscPullUIModel& model, std::string locale, AscPullModalState initial, std::function<void()> onClose,
                    QWidget* parent = nullptr);

  AscPullSpec spec() const;
  const std::string& source() const { return state_->source; }

 protected:
  void submit() override;
  void showEvent(QShowEvent* event) override;

 private:
  struct State {
    std::string source = "editable";
    PullLocaleScope localeScope = PullLocaleScope::all;
    std::set<std::string> fields;
    std::set<std::string> devices;
    bool pullIcon = false;
  };
  void refresh();

  AscPullUIModel& model_;
  std::string locale_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  PullChecklistSection* fields_;
  PullChecklistSection* devices_;
  TWCheckbox* icon_;
};

}  // namespace tw
