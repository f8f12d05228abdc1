#include "Tidewell/Window/Screens/AppDetail/DetailTabViews.hpp"

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"
#include "Tidewell/Window/Screens/Files/FilesTab.hpp"
#include "Tidewell/Window/Screens/Git/GitTab.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

QWidget* makeDetailTabView(DetailTab tab, const WindowContext& context, const AppSummary& app, QWidget* parent) {
  switch (tab) {
    case DetailTab::git: return new GitTab(context, app.id, app.path, parent);
    case DetailTab::files: return new FilesTab(context, app, parent);
    default: return nullptr;
  }
}

}  // namespace tw
