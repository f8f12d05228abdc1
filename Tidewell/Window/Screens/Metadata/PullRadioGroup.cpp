#include "Tidewell/Window/Screens/Metadata/PullRadioGroup.hpp"

#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

PullRadioGroup::PullRadioGroup(const std::string& key, const std::string& legend, std::vector<Option> options,
                               Binding<std::string> selection, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* heading = new PlainLabel(QString::fromStdString(legend), this);
  QFont font = Theme::calloutFont();
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  column->addWidget(heading);
  std::vector<PickerOption> rows;
  for (const auto& [value, label] : options) rows.push_back({QString::fromStdString(label), QString::fromStdString(value)});
  picker_ = new RadioPicker(QString(),
                            {[selection] { return QVariant(QString::fromStdString(selection.get())); },
                             [selection](const QVariant& value) { selection.set(value.toString().toStdString()); }},
                            8, std::move(rows), this);
  ControlEnvironment::setLabelsHidden(picker_, true);
  picker_->titleLabel()->hide();
  picker_->setAccessibleName(QString::fromStdString(legend));
  picker_->setObjectName(QString::fromStdString("pull-radio-" + AXID::slug(key)));
  column->addWidget(picker_);
}

std::vector<PullRadioGroup::Option> PullRadioGroup::localeOptions(const std::string& locale, const char* allLabel) {
  std::string current = localized("This locale (%@)");
  if (const auto at = current.find("%@"); at != std::string::npos) current.replace(at, 2, locale);
  return {{"current", current}, {"all", localized(allLabel)}};
}

std::vector<PullRadioGroup::Option> PullRadioGroup::sourceOptions() {
  return {{"editable", TW_L("Editable", "App Store Connect pull source option: the draft / in-review version")},
          {"live", TW_L("Live", "App Store Connect pull source option: the version on sale")}};
}

void PullRadioGroup::refresh() { picker_->refresh(); }

}  // namespace tw
