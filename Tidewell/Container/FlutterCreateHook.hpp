#pragma once
#include <chrono>
#include <filesystem>
#include <string>

#include "TWDomain/PortfolioCreate.hpp"

namespace tw {

class ToolLocator;

// `flutter create` for the creation flow: flutter's own environment, standard input from the null
// device, only standard error kept, and a time limit after which flutter is stopped.
struct FlutterCreateHook {
  FlutterCreateHook() = delete;

  // Throws PortfolioCreate::CreateError 500 when flutter is not found, and the process runner's
  // launch error when it cannot start. Past the limit: exit code -1, no standard error, timed out.
  static PortfolioCreate::RunResult run(ToolLocator& locator, const std::string& org, const std::string& projectName,
                                        const std::filesystem::path& folder,
                                        std::chrono::duration<double> timeLimit = PortfolioCreate::flutterCreateTimeout);
};

}  // namespace tw
