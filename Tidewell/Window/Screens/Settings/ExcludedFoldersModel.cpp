#include "Tidewell/Window/Screens/Settings/ExcludedFoldersModel.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"

namespace tw {

std::string ExcludedFoldersModel::candidate(const std::string& entry) {
  constexpr const char* blanks = " \t\r\n\v\f";
  const auto first = entry.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return entry.substr(first, entry.find_last_not_of(blanks) - first + 1);
}

std::optional<std::string> ExcludedFoldersModel::problem(const std::string& entry, const Names& shown) {
  const std::string name = candidate(entry);
  if (name.empty()) return TW_L("type a folder name", "Excluded folders validation");
  if (name.find('/') != std::string::npos) return TW_L("a bare folder name, not a path", "Excluded folders validation");
  if (std::find(shown.begin(), shown.end(), name) != shown.end())
    return TW_L("already excluded", "Excluded folders validation");
  return std::nullopt;
}

ExcludedFoldersModel::Names ExcludedFoldersModel::removing(const Names& shown, const std::string& name) {
  Names kept;
  std::copy_if(shown.begin(), shown.end(), std::back_inserter(kept), [&](const auto& entry) { return entry != name; });
  return kept;
}

bool ExcludedFoldersModel::edit(Names list) {
  pending_ = std::move(list);
  if (saving_) return false;
  saving_ = true;
  return true;
}

std::optional<ExcludedFoldersModel::Names> ExcludedFoldersModel::nextSave() {
  if (!pending_) {
    saving_ = false;
    return std::nullopt;
  }
  return pending_;
}

void ExcludedFoldersModel::saved(const Names& snapshot) {
  if (pending_ == snapshot) pending_.reset();
}

}  // namespace tw
