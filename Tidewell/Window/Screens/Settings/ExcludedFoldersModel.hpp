#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tw {

// The excluded folder names as the section shows them: the newest edit while its save is pending,
// else the stored list. Saves are coalesced: one at a time, always ending with the newest list.
class ExcludedFoldersModel {
 public:
  using Names = std::vector<std::string>;

  // The list on screen, given the stored one.
  const Names& shown(const Names& stored) const { return pending_ ? *pending_ : stored; }
  // The message for the add field's text, or nothing when it can be added.
  static std::optional<std::string> problem(const std::string& entry, const Names& shown);
  static std::string candidate(const std::string& entry);
  static Names removing(const Names& shown, const std::string& name);

  // An edit: true when a save loop must start (none is running).
  bool edit(Names list);
  // The next list to save, or nothing when the loop ends.
  std::optional<Names> nextSave();
  // The save of `snapshot` returned; the pending list clears unless newer edits came meanwhile.
  void saved(const Names& snapshot);
  bool saving() const { return saving_; }

 private:
  std::optional<Names> pending_;
  bool saving_ = false;
};

}  // namespace tw
