#include "Tidewell/Window/Screens/AppDetail/DetailTabViews.hpp"

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTab.hpp"
#include "Tidewell/Window/Screens/Files/FilesTab.hpp"
#include "Tidewell/Window/Screens/Git/GitTab.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataScreen.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTab.hpp"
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
    case DetailTab::questionnaires: return new QuestionnairesTab(context.services, app, std::nullopt, parent);
    default: return nullptr;
  }
}

void showDetailTabPlatform(QWidget* slot, Platform platform) {
  if (auto* metadata = slot ? slot->findChild<MetadataScreen*>() : nullptr) metadata->setPlatform(platform);
  // The tab has no meta-object of its own, so it is found by its C++ type.
  auto* questionnaires = dynamic_cast<QuestionnairesTab*>(slot);
  for (auto* child : slot && !questionnaires ? slot->findChildren<QWidget*>() : QList<QWidget*>()) {
    if ((questionnaires = dynamic_cast<QuestionnairesTab*>(child))) break;
  }
  if (questionnaires) questionnaires->switchPlatform(platform);
}

}  // namespace tw
