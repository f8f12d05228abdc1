#pragma once
// Shown by the usage, retention and crash cards while no Google service account is configured:
// the charts are optional, and the two ways forward (ask the AI agent, or open Keys &
// credentials). `gate` names the card that shows it and picks the agent's set-up task.
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Onboarding/SetupTask.hpp"

class QWidget;

namespace tw {

class NavigationModel;

// The crash reports set-up for "analytics-crashes" exactly; the analytics set-up otherwise.
SetupTask notConnectedTask(const std::string& gate);
// Whether a failure's detail means no service account is configured (case-sensitive).
bool meansNotConnected(const std::optional<std::string>& detail);

QWidget* makeAnalyticsNotConnected(const std::string& gate, const std::optional<AppSummary>& app,
                                   std::weak_ptr<NavigationModel> navigation, QWidget* parent = nullptr);

}  // namespace tw
