#pragma once
// A light environment check: where each known tool is, and the first line its "--version" prints.
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/ToolLocator.hpp"

namespace tw {

struct ToolCheck {
  Tool tool = Tool::flutter;
  bool found = false;
  std::optional<std::string> path;
  std::optional<std::string> version;  // secrets removed
  bool operator==(const ToolCheck&) const = default;
};

struct DoctorLiteReport {
  std::vector<ToolCheck> checks;  // one per tool, in the tool enumeration's order
  bool operator==(const DoctorLiteReport&) const = default;
};

struct DoctorLite {
  DoctorLite() = delete;

  // Every tool at once; a version run past `timeLimit` seconds is terminated, then killed 2 s later.
  static DoctorLiteReport run(ToolLocator& locator, double timeLimit);
  // The first non-empty line of standard output, else of standard error; none when the run fails
  // or times out.
  static std::optional<std::string> versionText(const std::string& executable, double timeLimit);
};

}  // namespace tw
