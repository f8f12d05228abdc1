#pragma once
#include <optional>
#include <string>

#include "TWExecution/JobEvent.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw::JobKinds {

const char* symbol(const std::string& kind);
Theme::Tone tone(const std::string& kind);
std::string cancelDescription(const std::optional<std::string>& kind);
// Device, mode and lane of the job, joined with " · "; none when it has none of them.
std::optional<std::string> details(const JobSummary& job);
// The time since the job started: "m:ss", or "h:mm:ss" from an hour on.
std::string elapsedText(Instant createdAt, Instant now);

}  // namespace tw::JobKinds
