#pragma once

#include <functional>
#include <string>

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
// The detail screen's sheets a tab may ask for: a manual step (`detail` its kind) or the
// bundle-id registration. Tabs that ask for none ignore the opener.
enum class DetailTabSheet { manualStep, registerBundle };
using DetailTabSheetOpener = std::function<void(DetailTabSheet sheet, const std::string& detail)>;
void offerDetailTabSheets(QWidget* slot, DetailTabSheetOpener open);

}  // namespace tw
