#include "Tidewell/Window/Screens/AppDetail/DetailTabViews.hpp"

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTab.hpp"
#include "Tidewell/Window/Screens/Files/FilesTab.hpp"
#include "Tidewell/Window/Screens/Git/GitTab.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataScreen.hpp"
#include "Tidewell/Window/Screens/Run/RunTab.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateTab.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

namespace {

// The Store tab has no meta-object of its own: it is found by name.
StoreStateTab* storeTabIn(QWidget* slot) {
  return slot ? dynamic_cast<StoreStateTab*>(slot->findChild<QWidget*>(QStringLiteral("store-state-tab"))) : nullptr;
}

}  // namespace

QWidget* makeDetailTabView(DetailTab tab, const WindowContext& context, const AppSummary& app, QWidget* parent) {
  switch (tab) {
    case DetailTab::run: return new RunTab(context, app, parent);
    case DetailTab::git: return new GitTab(context, app.id, app.path, parent);
    case DetailTab::deploy: return new DeployTab(context, app, parent);
    case DetailTab::metadata: return new MetadataScreen(context.services, app, std::nullopt, parent);
    case DetailTab::files: return new FilesTab(context, app, parent);
    case DetailTab::storeState: return new StoreStateTab(context, app, Platform::android, nullptr, parent);
    default: return nullptr;
  }
}

void showDetailTabPlatform(QWidget* slot, Platform platform) {
  if (auto* metadata = slot ? slot->findChild<MetadataScreen*>() : nullptr) metadata->setPlatform(platform);
  if (auto* store = storeTabIn(slot)) store->setPlatform(platform);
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
