#pragma once
// privacy_generate writes the built-in policy into the project; privacy_publish previews it as a
// GitHub Pages page, or publishes it when confirmed.
#include <memory>

#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {
class ProjectLanes;
class RescanBox;
struct PrivacyService;
namespace AgentBindings {
Handler privacyGenerateHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                               std::shared_ptr<const PrivacyService> service);
Handler privacyPublishHandler(detail::AppResolver resolver, std::shared_ptr<const PrivacyService> service,
                              std::shared_ptr<ProjectLanes> lanes, std::shared_ptr<RescanBox> rescanBox);
}  // namespace AgentBindings
}  // namespace tw
