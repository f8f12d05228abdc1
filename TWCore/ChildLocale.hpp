#pragma once
// The locale handed to the tools Tidewell starts (agents, flutter, fastlane, Ruby). They need
// UTF-8, and a locale the machine lacks makes every shell and Perl in them warn on each start.
#include <map>
#include <string>

namespace tw::ChildLocale {

inline constexpr const char* fallback = "C.UTF-8";

// Whether the machine has the locale and it encodes UTF-8 (checked with newlocale).
bool isUsable(const std::string& name);

// The person's locale (LC_ALL, else LANG, of the given environment) when usable, else C.UTF-8.
std::string chosen(const std::map<std::string, std::string>& environment);

// Sets LANG and LC_ALL of a child's environment to `chosen` of the environment it inherits.
void apply(std::map<std::string, std::string>& child, const std::map<std::string, std::string>& inherited);

}  // namespace tw::ChildLocale
