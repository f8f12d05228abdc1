#include "Tidewell/Window/Screens/Portfolio/PortfolioOpenInMenu.hpp"

#include <QMenu>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"

namespace tw::PortfolioOpenInMenu {

void addItems(QMenu& menu, const WindowContext& context, const std::string& path) {
  const auto services = context.services;
  auto offGui = [services, path](void (AppServices::*open)(const std::string&)) {
    if (!services) return;
    OffGuiRunner::shared().post([services, path, open](std::stop_token) { ((*services).*open)(path); });
  };
  menu.addAction(symbolIcon("folder"), QString::fromStdString(localized("Reveal in Files")),
                 [offGui] { offGui(&AppServices::revealInFinder); })
      ->setObjectName(QStringLiteral("open-in-finder"));
  menu.addAction(symbolIcon("terminal"), QString::fromStdString(localized("Open in Terminal")),
                 [offGui] { offGui(&AppServices::openInTerminal); })
      ->setObjectName(QStringLiteral("open-in-terminal"));
  menu.addAction(symbolIcon("chevron.left.forwardslash.chevron.right"), QString::fromStdString(localized("Open in Editor")),
                 [services, path] {
                   if (services) services->openInEditor(path);
                 })
      ->setObjectName(QStringLiteral("open-in-editor"));
}

}  // namespace tw::PortfolioOpenInMenu
