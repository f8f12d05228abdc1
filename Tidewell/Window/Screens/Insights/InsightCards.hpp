#pragma once
// The analytics and health cards of an app's overview, each over its own model and the live
// services: made by the overview for the slots they fill.
#include <memory>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QWidget;

namespace tw {

// The card for an overview slot ("overview-analytics-dau", "-retention", "-admob", "-play", "-crashes");
// none for a slot these cards do not fill.
QWidget* makeOverviewInsightCard(const std::string& slot, const WindowContext& context, const AppSummary& app,
                                 QWidget* parent);

}  // namespace tw

namespace tw {

class AdmobPortfolioModel;

// The portfolio's AdMob revenue card over `model`, made on first use and shared by the screen's
// pages so that one answer serves them all.
QWidget* makePortfolioAdmobCard(const WindowContext& context, std::shared_ptr<AdmobPortfolioModel>& model, QWidget* parent);

}  // namespace tw
