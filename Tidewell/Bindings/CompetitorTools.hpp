#pragma once
// competitors_set replaces an app's competitor list and its lookup settings; competitors_get
// reports the list with the competitors' listings and changes; competitors_suggest searches.
#include <memory>

#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class ProjectLanes;
struct CompetitorsService;

namespace AgentBindings {

Handler competitorsSetHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                              std::shared_ptr<const CompetitorsService> service);
Handler competitorsGetHandler(detail::AppResolver resolver, std::shared_ptr<const CompetitorsService> service);
Handler competitorsSuggestHandler(detail::AppResolver resolver, std::shared_ptr<const CompetitorsService> service);

}  // namespace AgentBindings
}  // namespace tw
