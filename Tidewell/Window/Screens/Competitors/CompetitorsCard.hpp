#pragma once
#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QWidget;

namespace tw {

// The Competitors card of an app's overview over its own section model and the live services.
QWidget* makeCompetitorsCard(const WindowContext& context, const AppSummary& app, QWidget* parent);

}  // namespace tw
