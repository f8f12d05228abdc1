#include "Tidewell/Window/Screens/Metadata/PlayPullModalSheet.hpp"

#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/PullChecklistSection.hpp"
#include "Tidewell/Window/Screens/Metadata/PullRadioGroup.hpp"

namespace tw {

PlayPullModalSheet::PlayPullModalSheet(PlayPullUIModel& model, std::string locale, PlayPullModalState initial,
                                       std::function<void()> onClose, QWidget* parent)
    : PullSheetFrame("pull-play-sheet", localized("Pull from Google Play"),
                     localized("Copies the chosen fields and images from Google Play into this project."), 420,
                     std::move(onClose), parent),
      model_(model),
      locale_(std::move(locale)) {
  state_->localeScope = initial.localeScope;
  auto state = state_;
  locales_ = new PullRadioGroup(
      "play-modal-locales", localized("Locales"), PullRadioGroup::localeOptions(locale_, "All Play locales"),
      {[state] { return std::string(rawValue(state->localeScope)); },
       [state](const std::string& raw) { state->localeScope = pullLocaleScopeFromRaw(raw).value_or(state->localeScope); }},
      this);
  sections()->addWidget(locales_);
  fields_ = new PullChecklistSection(
      "play-modal-fields", localized("Metadata fields"),
      {[state] { return state->fields; }, [this, state](const std::set<std::string>& v) { state->fields = v; refresh(); }},
      std::nullopt, std::nullopt, this);
  fields_->setContent({PlayPullVocab::fields(), false});
  sections()->addWidget(fields_);
  slots_ = new PullChecklistSection(
      "play-modal-images", localized("Images"),
      {[state] { return state->slots; }, [this, state](const std::set<std::string>& v) { state->slots = v; refresh(); }},
      localized("Writes android/fastlane/metadata/android/<locale>/images/. icon and featureGraphic publish as flat "
                "files; screenshots publish as numbered files inside the per-slot folder."),
      std::nullopt, this);
  slots_->setContent({PlayPullVocab::imageSlots(), false});
  sections()->addWidget(slots_);
  sections()->addStretch(1);
  connect(&model_, &PlayPullUIModel::changed, this, &PlayPullModalSheet::refresh);
  refresh();
}

PlayPullSpec PlayPullModalSheet::spec() const {
  PlayPullSpec spec;
  spec.locales = state_->localeScope == PullLocaleScope::all ? PlayPullLocales::all() : PlayPullLocales::list({locale_});
  spec.fields = chosenInOrder(PlayPullVocab::fields(), state_->fields);
  spec.imageSlots = chosenInOrder(PlayPullVocab::imageSlots(), state_->slots);
  return spec;
}

void PlayPullModalSheet::submit() { model_.pull(spec(), onClose()); }

void PlayPullModalSheet::refresh() {
  showSubmit(model_.pulling(), !state_->fields.empty() || !state_->slots.empty());
}

}  // namespace tw
