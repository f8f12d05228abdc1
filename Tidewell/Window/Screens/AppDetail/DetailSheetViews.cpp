#include "Tidewell/Window/Screens/AppDetail/DetailSheetViews.hpp"

#include <QPointer>
#include <QTimer>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/AppDetail/ReviewPromptSheetOpener.hpp"
#include "Tidewell/Window/Screens/Agents/FeatureReplySheet.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxModal.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewReplySheet.hpp"
#include "Tidewell/Window/Screens/StoreSetup/AdmobModalViews.hpp"
#include "Tidewell/Window/Screens/StoreSetup/FirebaseModalView.hpp"
#include "Tidewell/Window/Screens/StoreSetup/IosBootstrapAuditModal.hpp"
#include "Tidewell/Window/Screens/StoreSetup/ManualStepSheet.hpp"
#include "Tidewell/Window/Screens/StoreSetup/RegisterAscBundleModal.hpp"
#include "Tidewell/Window/Screens/StoreSetup/ShipToIosModal.hpp"
#include "Tidewell/Window/Screens/Portfolio/DeleteAppSheet.hpp"
#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModal.hpp"
#include "Tidewell/Window/Screens/Signing/SigningIosSkillModal.hpp"
#include "Tidewell/Window/Screens/StoreState/AscReconcileSheet.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateTab.hpp"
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
    case Sheet::featureReply: FeatureReplySheet::open(context, parent, app, std::move(onClose)); return true;
    case Sheet::deleteApp: {
      // The same sheet as the sidebar's and the portfolio's "Delete App…".
      auto* deleteSheet = new DeleteAppSheet(context, app, parent->window());
      deleteSheet->setAttribute(Qt::WA_DeleteOnClose);
      QObject::connect(deleteSheet, &QDialog::finished, deleteSheet, [onClose = std::move(onClose)](int) {
        if (onClose) onClose();
      });
      deleteSheet->open();
      return true;
    }
    case Sheet::firebase: FirebaseModalView::open(context, parent, app, std::move(onClose)); return true;
    case Sheet::reviewPrompt: openReviewPromptSheet(context, parent, app, std::move(onClose)); return true;
    case Sheet::shipToIos: ShipToIosModal::open(context, parent, app, std::move(onClose)); return true;
    case Sheet::admobFull: AdmobFullModalView::open(context, parent, app, std::move(onClose)); return true;
    case Sheet::admobIos: AdmobIosModalView::open(context, parent, app, std::move(onClose)); return true;
    case Sheet::iosAudit: IosBootstrapAuditModal::open(context, parent, app, std::move(onClose)); return true;
    case Sheet::manualStep: {
      const auto kind = ManualStep::kindFromRawValue(sheet.detail);
      if (!kind) return false;
      // A finished step changes what the stores hold: the Store tab, when open, loads both again.
      auto reloadStoreTab = [parent = QPointer<QWidget>(parent)] {
        if (!parent) return;
        if (auto* tab = dynamic_cast<StoreStateTab*>(parent->findChild<QWidget*>(QStringLiteral("store-state-tab"))))
          tab->reloadAll();
      };
      ManualStepSheet::open(context, parent, ManualStepPresentation::make(*kind, app), std::move(reloadStoreTab),
                            std::move(onClose));
      return true;
    }
    case Sheet::registerAsc: {
      // Creating the listing goes on in the browser: the sheet closes, then the manual step opens.
      auto createInChrome = [context, app, parent = QPointer<QWidget>(parent), onClose] {
        if (onClose) onClose();
        QTimer::singleShot(AppDetailModel::followUpDelay, parent, [context, app, parent] {
          if (parent)
            ManualStepSheet::open(context, parent, ManualStepPresentation::make(ManualStep::Kind::ascCreateApp, app), {},
                                  {});
        });
      };
      RegisterAscBundleModal::open(context, parent, app, std::move(onClose), std::move(createInChrome));
      return true;
    }
    case Sheet::ascReconcile:
      // A running sync is never replaced: the new request is dropped, and closes once this turn ends.
      if (AscReconcileSheet::runningOver(parent)) {
        QTimer::singleShot(0, parent, std::move(onClose));
        return true;
      }
      AscReconcileSheet::open(context, parent, app, std::move(onClose));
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
