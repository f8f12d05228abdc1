#include "Tidewell/Window/Screens/AppDetail/DetailSheetViews.hpp"

#include <QTimer>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxModal.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewReplySheet.hpp"
#include "Tidewell/Window/Screens/StoreState/AscReconcileSheet.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

bool presentDetailSheet(const AppDetailModel::SheetRequest& sheet, const WindowContext& context, const AppSummary& app,
                        Platform platform, QWidget* parent, std::function<void()> onClose) {
  using Sheet = AppDetailModel::Sheet;
  switch (sheet.kind) {
    case Sheet::reviewInbox:
      ReviewInboxModal::open(context, parent, app.id, sheet.detail.empty() ? "android" : sheet.detail, {},
                             std::nullopt, std::move(onClose));
      return true;
    case Sheet::reviewReply:
      ReviewReplySheet::open(context, parent, app, platform, std::move(onClose));
      return true;
    case Sheet::ascReconcile:
      // A running sync is never replaced: the new request is dropped, and closes once this turn ends.
      if (AscReconcileSheet::runningOver(parent)) {
        QTimer::singleShot(0, parent, std::move(onClose));
        return true;
      }
      AscReconcileSheet::open(context, parent, app, std::move(onClose));
      return true;
    default: return false;
  }
}

}  // namespace tw
