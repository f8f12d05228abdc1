#include "Tidewell/Window/Screens/Settings/AgentAccessModel.hpp"

#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace tw {

std::vector<std::string> AgentAccessModel::parseDenyList(const std::string& text) {
  std::vector<std::string> names;
  std::string piece;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!piece.empty()) names.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) names.push_back(std::move(piece));
  return names;
}

std::string AgentAccessModel::joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

std::vector<std::string> AgentAccessModel::unknownNames(const std::vector<std::string>& names) {
  std::vector<std::string> unknown;
  for (const auto& name : names)
    if (!CommandCatalog::descriptor(name)) unknown.push_back(name);
  return unknown;
}

TWConfig::Agent AgentAccessModel::current(const std::optional<TWConfig>& config) const {
  if (pending_) return *pending_;
  if (config) return config->effectiveAgent();
  return TWConfig::Agent(true, "full", true, true, {}, std::nullopt);
}

bool AgentAccessModel::change(TWConfig::Agent agent) {
  pending_ = std::move(agent);
  if (saving_) return false;
  saving_ = true;
  return true;
}

std::optional<TWConfig::Agent> AgentAccessModel::nextSave() {
  if (!pending_) saving_ = false;
  return pending_;
}

void AgentAccessModel::saved(const TWConfig::Agent& sent) {
  if (pending_ && *pending_ == sent) pending_.reset();
}

}  // namespace tw
