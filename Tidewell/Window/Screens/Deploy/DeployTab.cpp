#include "Tidewell/Window/Screens/Deploy/DeployTab.hpp"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployConfirmSheet.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployConsoleSection.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployLaneRow.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployRecentList.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployStatusStrip.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"

namespace tw {

int DeployTab::bandHeight(int available, int wished) {
  return std::max(0, std::min({wished, bandCeiling, available - consoleFloor}));
}

DeployTab::DeployTab(const WindowContext& context, const AppSummary& app, QWidget* parent)
    : DeployTab(DeployTabBackend::fromContainer(context.services, context.toasts), app, std::nullopt, parent) {}

DeployTab::DeployTab(DeployTabBackend backend, const AppSummary& app, std::optional<Platform> platform, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<DeployTabModel>(std::move(backend), app, platform)) {
  setObjectName(QStringLiteral("deploy-tab"));
  build();
  connect(model_.get(), &DeployTabModel::changed, this, [this] { render(); });
  render();
}

DeployTab::~DeployTab() {
  delete sheet_;
  sheet_ = nullptr;
}

void DeployTab::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("deploy-header"));
  auto* stack = new QVBoxLayout(header);
  stack->setContentsMargins(24, 16, 24, 16);
  stack->setSpacing(12);

  // The detail screen does not hand its platform to the tabs yet: the tab switches on its own
  // when the app has both sides.
  const AppSummary app = model_->app();
  if (app.platforms.size() > 1) {
    platformSwitch_ = new QWidget(header);
    auto* row = new QHBoxLayout(platformSwitch_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* group = new QButtonGroup(platformSwitch_);
    for (Platform platform : {Platform::android, Platform::ios}) {
      auto* button = new QPushButton(deployText(DeployTabModel::platformName(platform)), platformSwitch_);
      button->setObjectName(deployText("deploy-platform-" + DeployTabModel::platformWord(platform)));
      button->setCheckable(true);
      group->addButton(button);
      connect(button, &QPushButton::clicked, this, [this, platform] { model_->switchPlatform(platform); });
      row->addWidget(button);
    }
    row->addStretch(1);
    stack->addWidget(platformSwitch_);
  }
  strip_ = new DeployStatusStrip(*model_, header);
  stack->addWidget(strip_);
  callout_ = new NoFastlaneCallout(*model_, header);
  stack->addWidget(callout_);
  lanes_ = new DeployLaneRow(*model_, header);
  stack->addWidget(lanes_);
  column->addWidget(header);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  column->addWidget(divider);

  lower_ = new QWidget(this);
  lower_->setObjectName(QStringLiteral("deploy-lower"));
  auto* split = new QVBoxLayout(lower_);
  split->setContentsMargins(0, 0, 0, 0);
  split->setSpacing(0);
  console_ = new DeployConsoleSection(*model_, lower_);
  band_ = new QScrollArea(lower_);
  band_->setObjectName(QStringLiteral("deploy-history-band"));
  band_->setWidgetResizable(true);
  band_->setFrameShape(QFrame::NoFrame);
  band_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  bandContent_ = new QWidget;
  auto* columns = new AdaptiveColumns(420, 2, 24, bandContent_);
  columns->setContentsMargins(24, 12, 24, 12);
  recent_ = new DeployRecentList(*model_, bandContent_);
  columns->addWidget(recent_);
  // The release history is the Overview's section; until the window shows it here, a line says
  // how many releases it will list.
  releasesSlot_ = new PlainLabel(bandContent_);
  releasesSlot_->setObjectName(QStringLiteral("deploy-release-history-slot"));
  releasesSlot_->setWordWrap(true);
  releasesSlot_->setForegroundRole(QPalette::PlaceholderText);
  columns->addWidget(releasesSlot_);
  band_->setWidget(bandContent_);
  split->addWidget(console_, 1);
  split->addWidget(band_);
  column->addWidget(lower_, 1);
  lower_->installEventFilter(this);
}

bool DeployTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lower_ && event->type() == QEvent::Resize) layoutLower();
  return QWidget::eventFilter(watched, event);
}

void DeployTab::render() {
  if (platformSwitch_) {
    for (auto* button : platformSwitch_->findChildren<QPushButton*>()) {
      button->setChecked(button->objectName() ==
                         deployText("deploy-platform-" + DeployTabModel::platformWord(model_->platform())));
    }
  }
  strip_->render();
  callout_->render();
  lanes_->render();
  console_->render();
  recent_->render();
  releasesSlot_->setText(
      model_->releasesLoaded()
          ? deployText(localized("Release history: ") + std::to_string(model_->releases().size()) +
              localized(" recorded releases of this app (the release history section shows them here soon)."))
          : deployText(localized("Release history: loading…")));
  presentSheet();
  layoutLower();
}

void DeployTab::presentSheet() {
  if (model_->pickedLane() && !sheet_) {
    sheet_ = new DeployConfirmSheet(*model_, *model_->pickedLane(), this);
    connect(sheet_, &QDialog::finished, this, [this] {
      // Closing the sheet, by any means, returns the lane.
      auto* sheet = sheet_;
      sheet_ = nullptr;
      if (sheet) sheet->deleteLater();
      model_->setPickedLane(std::nullopt);
    });
    sheet_->open();
  } else if (!model_->pickedLane() && sheet_) {
    auto* sheet = sheet_;
    sheet_ = nullptr;
    sheet->disconnect(this);
    sheet->close();
    sheet->deleteLater();
  }
}

void DeployTab::layoutLower() {
  if (!lower_) return;
  const int available = lower_->height();
  const int width = lower_->width();
  const int wishedContent = bandContent_->layout()->heightForWidth(std::max(0, width - 2)) + 1;
  const int band = bandHeight(available, wishedContent);
  if (band_->height() != band || band_->maximumHeight() != band) band_->setFixedHeight(band);
}

void DeployTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->onAppear();
}

void DeployTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_->onDisappear();
}

void DeployTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutLower();
}

void DeployTab::setSigningOpener(std::function<void(Platform, std::function<void()>)> opener) {
  strip_->setSigningOpener(std::move(opener));
}

}  // namespace tw
