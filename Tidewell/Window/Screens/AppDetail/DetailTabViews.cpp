#include "Tidewell/Window/Screens/AppDetail/DetailTabViews.hpp"

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTab.hpp"
#include "Tidewell/Window/Screens/Files/FilesTab.hpp"
#include "Tidewell/Window/Screens/Git/GitTab.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataScreen.hpp"
#include "Tidewell/Window/Screens/Run/RunTab.hpp"
#include "Tidewell/Window/Screens/Signing/IosSigningModal.hpp"
#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModal.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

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
    default: return nullptr;
  }
}

void showDetailTabPlatform(QWidget* slot, Platform platform) {
  if (auto* metadata = slot ? slot->findChild<MetadataScreen*>() : nullptr) metadata->setPlatform(platform);
}

}  // namespace tw
