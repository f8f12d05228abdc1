#pragma once
#include <functional>

#include "Tidewell/Window/Screens/AppDetail/AppDetailModel.hpp"

class QWidget;

namespace tw {

struct AppSummary;
struct WindowContext;

// Opens the detail screen's sheet as a window of its own over `parent`, or answers false while
// the sheet has no screen yet. `onClose` runs once the sheet has closed.
bool presentDetailSheet(const AppDetailModel::SheetRequest& sheet, const WindowContext& context, const AppSummary& app,
                        Platform platform, QWidget* parent, std::function<void()> onClose);

}  // namespace tw
