#include "TWDomain/DeployChecks/DeployChecksSupport.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace tw::DeployChecksSupport {

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

std::optional<std::string> variable(const std::map<std::string, std::string>& environment, const std::string& key) {
  auto found = environment.find(key);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

std::string expandingTilde(const std::string& path) {
  if (path != "~" && path.rfind("~/", 0) != 0) return path;
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable && *variable) {
    home = variable;
  } else if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) {
    home = account->pw_dir;
  }
  return home + path.substr(1);
}

std::string trimmingBlanks(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

}  // namespace tw::DeployChecksSupport
