#include "Tidewell/Window/Screens/AppDetail/DetailTabViews.hpp"

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsScreen.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTab.hpp"
#include "Tidewell/Window/Screens/Files/FilesTab.hpp"
#include "Tidewell/Window/Screens/Git/GitTab.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataScreen.hpp"
#include "Tidewell/Window/Screens/Run/RunTab.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

QWidget* makeDetailTabView(DetailTab tab, const WindowContext& context, const AppSummary& app, QWidget* parent) {
  switch (tab) {
    case DetailTab::run: return new RunTab(context, app, parent);
    case DetailTab::git: return new GitTab(context, app.id, app.path, parent);
    case DetailTab::deploy: return new DeployTab(context, app, parent);
    case DetailTab::metadata: return new MetadataScreen(context.services, app, std::nullopt, parent);
    case DetailTab::files: return new FilesTab(context, app, parent);
    case DetailTab::assets: return new AssetsScreen(context, app, std::nullopt, parent);
    default: return nullptr;
  }
}

void showDetailTabPlatform(QWidget* slot, Platform platform) {
  if (auto* metadata = slot ? slot->findChild<MetadataScreen*>() : nullptr) metadata->setPlatform(platform);
  if (auto* assets = slot ? dynamic_cast<AssetsScreen*>(slot->findChild<QWidget*>(QStringLiteral("assets-screen"))) : nullptr) {
    assets->setPlatform(platform);
  }
}

}  // namespace tw
