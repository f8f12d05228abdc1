#include "Tidewell/Window/Screens/AppDetail/DetailSheetViews.hpp"

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxModal.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewReplySheet.hpp"
#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModal.hpp"
#include "Tidewell/Window/Screens/Signing/SigningIosSkillModal.hpp"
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
    case Sheet::signingAndroid:
      SigningAndroidSkillModal::open(context, parent, app, std::move(onClose));
      return true;
    case Sheet::signingIos:
      SigningIosSkillModal::open(context, parent, app, std::move(onClose));
      return true;
    default: return false;
  }
}

}  // namespace tw
