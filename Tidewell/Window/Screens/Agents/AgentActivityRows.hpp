#pragma once
// Turns the model's lists into the painted rows of the Agents screen's lists.
#include <functional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "Tidewell/Window/Screens/Agents/AgentRowList.hpp"

namespace tw {

class AgentActivityModel;

using AppNameOf = std::function<std::string(const std::string& appID)>;

std::vector<AgentRow> historyRows(const AgentActivityModel& model, const AppNameOf& appName, const std::string& home);
std::vector<AgentRow> connectionRows(const AgentActivityModel& model, const AppNameOf& appName,
                                     const std::string& home);
std::vector<AgentRow> inflightRows(const AgentActivityModel& model, const AppNameOf& appName, Instant now);

}  // namespace tw
