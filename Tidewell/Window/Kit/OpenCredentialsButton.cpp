#include "Tidewell/Window/Kit/OpenCredentialsButton.hpp"

#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

QString OpenCredentialsButton::identifier(std::string_view gate) {
  return QString::fromStdString("credentials-open-from-" + AXID::slug(gate));
}

OpenCredentialsButton::OpenCredentialsButton(std::string_view gate, const std::string& title,
                                             std::weak_ptr<NavigationModel> navigation, QWidget* parent)
    // "Keys & credentials": an ampersand in the title is text, not a shortcut marker.
    : QPushButton(symbolIcon("key"), QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), parent),
      navigation_(std::move(navigation)) {
  setObjectName(identifier(gate));
  Theme::styleButton(this, Theme::ButtonKind::secondary);
  connect(this, &QPushButton::clicked, this, [this] { openCredentials(); });
}

void OpenCredentialsButton::openCredentials() {
  const auto navigation = navigation_.lock();
  if (!navigation) return;
  // The section first: Settings picks the pending section up when it is shown.
  navigation->setPendingSettingsSection(std::string("credentials"));
  navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
}

}  // namespace tw
