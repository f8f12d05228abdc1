#pragma once

class QWidget;

namespace tw {

struct AppSummary;
struct WindowContext;
enum class DetailTab;
enum class Platform;

// The view a detail tab shows for one app, or nullptr while the tab has no screen of its own.
// Each tab's screen adds its case here, so the detail screen never learns the tabs' types.
QWidget* makeDetailTabView(DetailTab tab, const WindowContext& context, const AppSummary& app, QWidget* parent);
// Tells the tab views inside a slot which platform the detail screen shows; views that follow no
// platform ignore it.
void showDetailTabPlatform(QWidget* slot, Platform platform);

}  // namespace tw
