#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "TWCore/TWConfig.hpp"

namespace tw {

// What the `tw` helper needs before it connects: the profile to ask for, the socket path, and
// whether it may launch the application. Environment first, then config.json's agent section,
// then fixed defaults. Reads only; never writes.
struct HelperSettings {
  std::string profile = "full";
  std::string socketPath;
  bool autoLaunch = true;

  static HelperSettings load(const std::map<std::string, std::string>& environment,
                             const std::filesystem::path& root);
  // The agent section of root/config.json; empty when the file is missing, unreadable, not a
  // JSON object, or has no (or a null, or an undecodable) agent section.
  static std::optional<TWConfig::Agent> readAgentSection(const std::filesystem::path& root);
  static HelperSettings resolve(const std::map<std::string, std::string>& environment,
                                const std::optional<TWConfig::Agent>& agent, const std::filesystem::path& root);

  bool operator==(const HelperSettings&) const = default;
};

}  // namespace tw
