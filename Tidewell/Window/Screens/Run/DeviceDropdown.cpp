#include "Tidewell/Window/Screens/Run/DeviceDropdown.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"
#include "Tidewell/Window/Screens/Run/RunTabTexts.hpp"

namespace tw {

namespace {
QString deviceText(const std::string& text) { return QString::fromStdString(text); }
// A menu entry's text with its ampersands shown, not taken as mnemonics.
QString entry(const std::string& text) { return deviceText(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }
}  // namespace

DeviceDropdown::DeviceDropdown(RunTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  button_ = new QToolButton(this);
  button_->setObjectName("run-device-menu");
  button_->setPopupMode(QToolButton::InstantPopup);
  button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button_->setMinimumWidth(180);
  button_->setMaximumWidth(300);
  button_->setFixedWidth(260);
  menu_ = new QMenu(button_);
  button_->setMenu(menu_);
  row->addWidget(button_);
  refresh_ = new IconButton("arrow.clockwise", 16, this);
  refresh_->setObjectName("run-refresh-devices");
  refresh_->setAccessibleName(deviceText(TW_L("Refresh device list", "Accessibility label")));
  connect(refresh_, &QAbstractButton::clicked, this, [this] { model_.refreshDevices(); });
  row->addWidget(refresh_);
  render();
}

void DeviceDropdown::render() {
  const bool live = model_.isLive();
  const auto title = deviceText(RunTabTexts::menuTitle(model_));
  // Long names are cut in the middle so both ends stay readable.
  button_->setText(button_->fontMetrics().elidedText(title, Qt::ElideMiddle, button_->width() - 24));
  QPalette palette = button_->palette();
  palette.setColor(QPalette::ButtonText, model_.selectedDevice() ? palette.color(QPalette::WindowText) : Theme::secondaryText());
  button_->setPalette(palette);
  button_->setEnabled(!live);
  button_->setToolTip(plainToolTip(RunTabTexts::menuHelp(model_)));
  refresh_->setEnabled(!live && !model_.devicesLoading());
  refresh_->setToolTip(plainToolTip(live ? TW_L("Locked while a run is live", "Refresh help")
                                         : TW_L("Refresh the device list", "Refresh help")));
  rebuildMenu();
}

void DeviceDropdown::rebuildMenu() {
  menu_->clear();
  if (const auto line = RunTabTexts::emptyMenuLine(model_)) {
    auto* inert = menu_->addAction(entry(*line));
    inert->setEnabled(false);
  }
  for (const auto& device : model_.devices()) {
    // Two lines: the name with its kind, then the id (the menu shows outside text as it is).
    auto* action = menu_->addAction(entry(RunTabTexts::rowTitle(device)) + QStringLiteral("\t") + entry(RunTabTexts::rowDetail(device)));
    action->setObjectName(deviceText("run-device-" + AXID::slug(device.id)));
    action->setCheckable(true);
    action->setChecked(model_.selectedDeviceID() == device.id);
    connect(action, &QAction::triggered, this, [this, id = device.id] { model_.setSelectedDeviceID(id); });
  }
}

}  // namespace tw
