#pragma once
// Where a screen offers to hand a set-up task to the person's AI agent: the task, the app it is
// about (none for account-wide help), the place that names the controls, and whether the button
// is the prominent one. The screen builds an ask-agent button from it with a title of its own.
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Onboarding/SetupTask.hpp"

namespace tw {

struct AskAgentTarget {
  SetupTask task = SetupTask::getStarted;
  std::optional<AppSummary> app;
  std::string place;
  bool prominent = false;
};

}  // namespace tw
