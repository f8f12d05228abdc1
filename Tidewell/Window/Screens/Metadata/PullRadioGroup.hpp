#pragma once
// A titled radio picker of labelled values for the pull controls and sheets; the values are
// texts (a locale scope's raw value, a version source).
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "Tidewell/Window/Kit/Controls/SelectionBinding.hpp"

namespace tw {

class RadioPicker;

class PullRadioGroup final : public QWidget {
 public:
  using Option = std::pair<std::string, std::string>;  // value, label

  PullRadioGroup(const std::string& key, const std::string& legend, std::vector<Option> options,
                 Binding<std::string> selection, QWidget* parent = nullptr);

  // "This locale (<locale>)" and the store's "All … locales".
  static std::vector<Option> localeOptions(const std::string& locale, const char* allLabel);
  // "Editable" and "Live".
  static std::vector<Option> sourceOptions();

  RadioPicker* picker() const { return picker_; }
  // Redraws after the bound value changed elsewhere.
  void refresh();

 private:
  RadioPicker* picker_;
};

}  // namespace tw
