#pragma once
// The agent-access settings as the section edits them: the denied-tools text and a save loop
// that keeps only the newest unsaved value and always ends by saving it.
#include <optional>
#include <string>
#include <vector>

#include "TWCore/TWConfig.hpp"

namespace tw {

class AgentAccessModel {
 public:
  // Names split at commas and white space; empty pieces dropped; case and duplicates kept.
  static std::vector<std::string> parseDenyList(const std::string& text);
  static std::string joined(const std::vector<std::string>& names);
  // The names, in order and with duplicates, that no tool of the catalogue has (exact case).
  static std::vector<std::string> unknownNames(const std::vector<std::string>& names);

  // What every control shows: the pending value, else the stored settings, else the defaults.
  TWConfig::Agent current(const std::optional<TWConfig>& config) const;
  // A changed value becomes pending; true when a save loop must start (none runs yet).
  bool change(TWConfig::Agent agent);
  // The value the running loop saves next; none ends the loop.
  std::optional<TWConfig::Agent> nextSave();
  // After a save of `sent` (whatever its outcome): the pending value is cleared unless it moved on.
  void saved(const TWConfig::Agent& sent);
  bool saving() const { return saving_; }
  const std::optional<TWConfig::Agent>& pending() const { return pending_; }

 private:
  std::optional<TWConfig::Agent> pending_;
  bool saving_ = false;
};

}  // namespace tw
