#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "agent-protocol/HelperSettings.hpp"

namespace tw {

// What every `tw` mode starts from: the environment, the data root and the resolved settings.
struct HelperContext {
  std::map<std::string, std::string> environment;
  std::filesystem::path dataRoot;
  HelperSettings settings;
  std::optional<std::string> cwd;

  static HelperContext fromProcess();
};

}  // namespace tw
