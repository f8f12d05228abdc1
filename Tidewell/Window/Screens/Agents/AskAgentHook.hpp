#pragma once
// Fills every ask-agent panel with what the agent detection finds: the connected host's hint,
// "Start in Terminal" or "Open Claude"/"Open Codex", or the not-connected notice with "Connect
// Your Agent…". The detection reads files and locates tools off the GUI thread.
#include <memory>

namespace tw {

class AppServices;
class NavigationModel;
class ToastCenter;

void installAskAgentHook(std::weak_ptr<AppServices> services, std::weak_ptr<NavigationModel> navigation,
                         std::weak_ptr<ToastCenter> toasts);

}  // namespace tw
