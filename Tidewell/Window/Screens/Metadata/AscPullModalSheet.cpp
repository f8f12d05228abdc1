#include "Tidewell/Window/Screens/Metadata/AscPullModalSheet.hpp"

#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Metadata/AscPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/PullChecklistSection.hpp"
#include "Tidewell/Window/Screens/Metadata/PullRadioGroup.hpp"

namespace tw {

AscPullModalSheet::AscPullModalSheet(AscPullUIModel& model, std::string locale, AscPullModalState initial,
                                     std::function<void()> onClose, QWidget* parent)
    : PullSheetFrame("pull-asc-sheet", localized("Pull from App Store Connect"),
                     localized("Copies the chosen fields, icon and screenshots from App Store Connect into this project."),
                     480, std::move(onClose), parent),
      model_(model),
      locale_(std::move(locale)) {
  state_->source = initial.source;
  state_->localeScope = initial.localeScope;
  auto state = state_;
  sections()->addWidget(new PullRadioGroup(
      "asc-modal-source", TW_L("Source", "App Store Connect pull: which version to read"), PullRadioGroup::sourceOptions(),
      {[state] { return state->source; }, [state](const std::string& value) { state->source = value; }}, this));
  sections()->addWidget(new PullRadioGroup(
      "asc-modal-locales", localized("Locales"), PullRadioGroup::localeOptions(locale_, "All ASC locales"),
      {[state] { return std::string(rawValue(state->localeScope)); },
       [state](const std::string& raw) { state->localeScope = pullLocaleScopeFromRaw(raw).value_or(state->localeScope); }},
      this));
  fields_ = new PullChecklistSection(
      "asc-modal-fields", localized("Metadata fields"),
      {[state] { return state->fields; }, [this, state](const std::set<std::string>& v) { state->fields = v; refresh(); }},
      std::nullopt, std::nullopt, this);
  fields_->setContent({AscPullVocab::fields(), false});
  sections()->addWidget(fields_);

  auto* iconBlock = new QWidget(this);
  auto* iconLayout = new QVBoxLayout(iconBlock);
  iconLayout->setContentsMargins(0, 0, 0, 0);
  iconLayout->setSpacing(6);
  auto* iconHeading = new PlainLabel(QString::fromStdString(localized("App Store icon")), iconBlock);
  QFont headingFont = Theme::calloutFont();
  headingFont.setWeight(QFont::DemiBold);
  iconHeading->setFont(headingFont);
  iconLayout->addWidget(iconHeading);
  icon_ = new TWCheckbox(QString::fromStdString(localized("Pull 1024×1024 marketing icon")), iconBlock);
  icon_->setObjectName(QStringLiteral("pull-asc-icon"));
  connect(icon_, &QAbstractButton::toggled, this, [this](bool on) {
    state_->pullIcon = on;
    refresh();
  });
  iconLayout->addWidget(icon_, 0, Qt::AlignLeft);
  auto* iconNote = new PlainLabel(
      QString::fromStdString(localized("Writes ios/fastlane/metadata/<locale>/appstore_icon.png. The icon is global on "
                                       "ASC; one pull populates every requested locale.")),
      iconBlock);
  iconNote->setWordWrap(true);
  iconNote->setFont(Theme::captionFont());
  iconNote->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  iconLayout->addWidget(iconNote);
  sections()->addWidget(iconBlock);

  devices_ = new PullChecklistSection(
      "asc-modal-devices", localized("Screenshot device classes"),
      {[state] { return state->devices; }, [this, state](const std::set<std::string>& v) { state->devices = v; refresh(); }},
      std::nullopt, localized("No device classes detected. Refresh ASC options to discover."), this);
  sections()->addWidget(devices_);
  sections()->addStretch(1);
  connect(&model_, &AscPullUIModel::changed, this, &AscPullModalSheet::refresh);
  refresh();
}

void AscPullModalSheet::showEvent(QShowEvent* event) {
  PullSheetFrame::showEvent(event);
  model_.loadOptions();
}

AscPullSpec AscPullModalSheet::spec() const {
  AscPullSpec spec;
  spec.source = state_->source;
  spec.locales = state_->localeScope == PullLocaleScope::all ? PlayPullLocales::all() : PlayPullLocales::list({locale_});
  spec.fields = chosenInOrder(AscPullVocab::fields(), state_->fields);
  if (!state_->devices.empty()) {
    // Classes the current options no longer list are dropped; without options the list is empty.
    const auto& offered = model_.options() ? model_.options()->deviceClasses : std::vector<std::string>{};
    spec.deviceClasses = chosenInOrder(offered, state_->devices).value_or(std::vector<std::string>{});
  }
  spec.pullIcon = state_->pullIcon;
  return spec;
}

void AscPullModalSheet::submit() { model_.pull(spec(), onClose()); }

void AscPullModalSheet::refresh() {
  const auto& options = model_.options();
  const bool loading = !options && (model_.optionsLoading() || !model_.optionsAttempted());
  devices_->setContent({options ? options->deviceClasses : std::vector<std::string>{}, loading});
  showSubmit(model_.pulling(), !state_->fields.empty() || !state_->devices.empty() || state_->pullIcon);
}

}  // namespace tw
