#include "Tidewell/Window/Kit/SymbolIcons.hpp"

#include <QApplication>
#include <QStyle>

#include <map>
#include <string_view>

namespace tw {

QIcon symbolIcon(const char* symbolName) {
  // The platform style's own icons stand in for the symbols until the window ships its set.
  static const std::map<std::string_view, QStyle::StandardPixmap> table = {
      {"square.grid.2x2", QStyle::SP_FileDialogContentsView},
      {"list.bullet.rectangle", QStyle::SP_FileDialogListView},
      {"antenna.radiowaves.left.and.right", QStyle::SP_DriveNetIcon},
      {"book", QStyle::SP_FileDialogInfoView},
      {"gearshape", QStyle::SP_FileDialogDetailedView},
      {"gearshape.2", QStyle::SP_BrowserReload},
      {"stethoscope", QStyle::SP_DialogHelpButton},
      {"app", QStyle::SP_DesktopIcon},
      {"exclamationmark.octagon", QStyle::SP_MessageBoxCritical},
      {"exclamationmark.triangle", QStyle::SP_MessageBoxWarning},
      {"checkmark.circle", QStyle::SP_DialogApplyButton},
      {"checkmark.circle.fill", QStyle::SP_DialogApplyButton},
      {"exclamationmark.triangle.fill", QStyle::SP_MessageBoxWarning},
      {"keyboard", QStyle::SP_ComputerIcon},
      {"info.circle", QStyle::SP_MessageBoxInformation},
      {"xmark", QStyle::SP_TitleBarCloseButton},
      {"folder", QStyle::SP_DirIcon},
      {"square.and.arrow.down", QStyle::SP_DialogSaveButton},
      {"terminal", QStyle::SP_ComputerIcon},
  };
  const auto found = table.find(symbolName);
  if (found == table.end()) return {};
  return QApplication::style()->standardIcon(found->second);
}

}  // namespace tw
