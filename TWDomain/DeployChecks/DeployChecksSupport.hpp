#pragma once
// Small helpers shared by the deploy checks.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tw::DeployChecksSupport {

std::map<std::string, std::string> processEnvironment();
std::optional<std::string> variable(const std::map<std::string, std::string>& environment, const std::string& key);
// A leading "~" (alone or before "/") as the home folder.
std::string expandingTilde(const std::string& path);
// Without blanks and tabs at both ends.
std::string trimmingBlanks(std::string_view text);

}  // namespace tw::DeployChecksSupport
