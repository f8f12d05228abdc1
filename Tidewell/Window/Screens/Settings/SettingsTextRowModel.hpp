#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Tidewell/Window/Screens/Settings/SaveBarStatus.hpp"

namespace tw {

// The draft of one stored text value: it follows the stored value while the user has not edited
// since the row last took it, and is never overwritten while being edited.
class SettingsTextRowModel {
 public:
  using Rule = std::function<std::optional<std::string>(const std::string&)>;

  SettingsTextRowModel(std::string saved, Rule rule);

  const std::string& draft() const { return draft_; }
  const std::string& saved() const { return saved_; }
  void setDraft(std::string draft) { draft_ = std::move(draft); }
  // The stored value changed (a save, a reload, an edit elsewhere).
  void storedValueChanged(const std::string& saved);
  void revert() { draft_ = saved_; }

  std::string trimmedDraft() const;
  bool dirty() const { return trimmedDraft() != saved_; }
  // The rule's message for an edited draft; a stored value is never reported.
  std::optional<std::string> problem() const;
  bool canSave() const { return dirty() && !problem() && !status.saving; }
  // "No changes", the problem, or the ordinary help of the Save button.
  std::string saveHelp() const;

  SaveBarStatus status;

 private:
  std::string draft_;
  std::string saved_;
  std::string lastSaved_;
  Rule rule_;
};

}  // namespace tw
