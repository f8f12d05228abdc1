#pragma once
// The pieces every analytics card is built from: the card frame, the header with its refresh
// button, and the off-GUI runner bound to the card so answers land only while it lives.
#include <QFrame>
#include <QPointer>

#include <memory>
#include <string>

#include "Tidewell/Window/Screens/Insights/InsightModelBase.hpp"

class QLabel;
class QVBoxLayout;

namespace tw {

class AppServices;
class IconButton;
class MainQueueBridge;
class NavigationModel;
class UserDefaults;

// What the cards read beyond their models: the container (sign-in renewal), the navigation (the
// credentials button) and the window's settings (chosen ranges); any may be absent in tests.
struct InsightCardEnv {
  std::shared_ptr<AppServices> services;
  std::weak_ptr<NavigationModel> navigation;
  UserDefaults* defaults = nullptr;
  MainQueueBridge* bridge = nullptr;  // tells when the container's state (sends in flight) changes
};

// A card: the card look around a column of rows, named by the identifier.
QFrame* makeInsightCard(const char* identifier, QWidget* parent);
QVBoxLayout* insightCardColumn(QFrame* card);

// The header: the card title on the leading side, `controls` trailing (or below when narrow).
QWidget* makeInsightHeader(const std::string& title, const char* systemImage, const QColor& tint, QWidget* controls,
                           QWidget* parent);

// An icon-only refresh button; `setInsightRefreshBusy` disables it and swaps its help text while
// a load runs.
IconButton* makeInsightRefreshButton(const char* identifier, QWidget* parent);
void setInsightRefreshBusy(IconButton* button, bool busy, const std::string& busyHelp, const std::string& idleHelp);

// A row of controls packed to the trailing edge, 8 apart.
QWidget* makeInsightControls(QWidget* parent);

// A red, selectable error text in the callout font.
QLabel* makeInsightErrorText(const std::string& text, QWidget* parent);

// The model's off-GUI work, delivered on the GUI thread only while the receiver lives (it may be
// filled in after the model is made: work asked for before then is dropped); every load keeps
// its own key so that none supersedes another (the models decide which answers count).
InsightModelBase::OffGui insightOffGui(std::shared_ptr<QPointer<QObject>> receiver);

}  // namespace tw
