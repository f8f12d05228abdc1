#include "Tidewell/Window/Screens/Settings/SettingsTextRowModel.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

SettingsTextRowModel::SettingsTextRowModel(std::string saved, Rule rule)
    : draft_(saved), saved_(saved), lastSaved_(std::move(saved)), rule_(std::move(rule)) {}

void SettingsTextRowModel::storedValueChanged(const std::string& saved) {
  saved_ = saved;
  if (draft_ == lastSaved_) draft_ = saved;
  lastSaved_ = saved;
}

std::string SettingsTextRowModel::trimmedDraft() const {
  constexpr const char* blanks = " \t\r\n\v\f";
  const auto first = draft_.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return draft_.substr(first, draft_.find_last_not_of(blanks) - first + 1);
}

std::optional<std::string> SettingsTextRowModel::problem() const {
  if (!dirty() || !rule_) return std::nullopt;
  return rule_(trimmedDraft());
}

std::string SettingsTextRowModel::saveHelp() const {
  if (auto message = problem()) return *message;
  if (!dirty()) return TW_L("No changes", "Settings Save button help");
  return TW_L("Save to config.json", "Settings Save button help");
}

}  // namespace tw
