#include "Tidewell/Window/Screens/AppDetail/DetailTabViews.hpp"

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsScreen.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTab.hpp"
#include "Tidewell/Window/Screens/Files/FilesTab.hpp"
#include "Tidewell/Window/Screens/Git/GitTab.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataScreen.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTab.hpp"
#include "Tidewell/Window/Screens/Run/RunTab.hpp"
#include "Tidewell/Window/Screens/Signing/IosSigningModal.hpp"
#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModal.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateTab.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

namespace {

// Tabs without a meta-object of their own are found by name, then checked by C++ type.
template <typename Tab>
Tab* tabIn(QWidget* slot, const char* objectName) {
  if (!slot) return nullptr;
  const QString name = QString::fromLatin1(objectName);
  if (slot->objectName() == name) return dynamic_cast<Tab*>(slot);
  return dynamic_cast<Tab*>(slot->findChild<QWidget*>(name));
}

StoreStateTab* storeTabIn(QWidget* slot) { return tabIn<StoreStateTab>(slot, "store-state-tab"); }

}  // namespace

QWidget* makeDetailTabView(DetailTab tab, const WindowContext& context, const AppSummary& app, QWidget* parent) {
  switch (tab) {
    case DetailTab::run: return new RunTab(context, app, parent);
    case DetailTab::git: return new GitTab(context, app.id, app.path, parent);
    case DetailTab::deploy: {
      auto* deploy = new DeployTab(context, app, parent);
      deploy->setSigningOpener([context, app, deploy](Platform platform, std::function<void()> closed) {
        if (platform == Platform::android) {
          SigningAndroidSkillModal::open(context, deploy, app, std::move(closed));
        } else {
          IosSigningModal::open(context, deploy, app, std::move(closed));
        }
      });
      return deploy;
    }
    case DetailTab::metadata: return new MetadataScreen(context.services, app, std::nullopt, parent);
    case DetailTab::files: return new FilesTab(context, app, parent);
    case DetailTab::questionnaires: return new QuestionnairesTab(context.services, app, std::nullopt, parent);
    case DetailTab::storeState: return new StoreStateTab(context, app, Platform::android, nullptr, parent);
    case DetailTab::assets: return new AssetsScreen(context, app, std::nullopt, parent);
    default: return nullptr;
  }
}

void showDetailTabPlatform(QWidget* slot, Platform platform) {
  if (auto* metadata = slot ? slot->findChild<MetadataScreen*>() : nullptr) metadata->setPlatform(platform);
  if (auto* questionnaires = tabIn<QuestionnairesTab>(slot, "questionnaires-tab")) questionnaires->switchPlatform(platform);
  if (auto* store = storeTabIn(slot)) store->setPlatform(platform);
  if (auto* assets = tabIn<AssetsScreen>(slot, "assets-screen")) assets->setPlatform(platform);
}

void offerDetailTabSheets(QWidget* slot, DetailTabSheetOpener open) {
  auto* store = storeTabIn(slot);
  if (!store || !open) return;
  StorePanelHooks hooks;
  hooks.openManualStep = [open](const std::string& kind, bool) { open(DetailTabSheet::manualStep, kind); };
  hooks.openRegisterBundle = [open] { open(DetailTabSheet::registerBundle, {}); };
  store->setHooks(std::move(hooks));
}

}  // namespace tw
