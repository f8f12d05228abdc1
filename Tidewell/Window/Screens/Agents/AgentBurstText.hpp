#pragma once
// The words of a tight-loop warning: the rate, the caller's folder as shown, the title and the
// advice. Pure.
#include <cstdint>
#include <optional>
#include <string>

#include "TWDomain/Gateway/AgentPresence.hpp"

namespace tw::AgentBurstText {

// Calls per second over at least one second, halves rounded away from zero.
std::int64_t rate(const AgentPresence::Burst& burst);
// The working folder with the home folder shown as "~"; none for no folder, "" or "/".
std::optional<std::string> folder(const AgentPresence::Burst& burst, const std::string& home);
std::string title(const AgentPresence::Burst& burst, const std::string& home);
std::string detail(const AgentPresence::Burst& burst);

}  // namespace tw::AgentBurstText
