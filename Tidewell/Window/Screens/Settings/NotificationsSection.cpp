#include "Tidewell/Window/Screens/Settings/NotificationsSection.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "Platform/DesktopNotifications.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSaveLane.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

NotificationsSection::NotificationsSection(WindowContext context, QWidget* parent, Probe probe)
    : QWidget(parent), context_(std::move(context)), probe_(std::move(probe)) {
  if (!probe_) probe_ = [] { return DesktopNotifications::serviceAnswers(); };
  setObjectName("settings-section-notifications");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSectionCard(
      settingsText("Notifications"),
      settingsText("Desktop notifications for new crashes, low-star reviews, and deploy completion. They need a "
                   "notification service on the desktop."),
      this);
  layout->addWidget(card);

  enabled_ = new QCheckBox(settingsText("Enable notifications"));
  enabled_->setObjectName("settings-notifications-enabled");
  enabled_->setLayoutDirection(Qt::RightToLeft);
  card->addRow(enabled_);

  permission_ = new QWidget;
  permission_->setObjectName("settings-notification-permission");
  auto* line = new QHBoxLayout(permission_);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  permissionIcon_ = new QLabel(permission_);
  line->addWidget(permissionIcon_);
  permissionText_ = new PlainLabel(permission_);
  permissionText_->setObjectName("settings-notification-permission-text");
  permissionText_->setFont(Theme::calloutFont());
  line->addWidget(permissionText_);
  line->addStretch(1);
  card->addRow(permission_);

  deploy_ = new QCheckBox(settingsText("Notify on deploy completion"));
  deploy_->setObjectName("settings-notifications-deploy");
  deploy_->setLayoutDirection(Qt::RightToLeft);
  card->addRow(deploy_);

  auto saveNotifications = [this](std::optional<bool> enabled, std::optional<bool> deploy) {
    GeneralPatch patch;
    patch.notifications = GeneralPatch::Notifications{enabled, deploy};
    SettingsSaveLane::shared().run(
        this, [services = context_.services, patch] { return services->saveGeneral(patch); },
        [this, enabled](bool) {
          sync();
          if (enabled) refreshPermission();
        });
  };
  connect(enabled_, &QCheckBox::toggled, this, [saveNotifications](bool on) { saveNotifications(on, std::nullopt); });
  connect(deploy_, &QCheckBox::toggled, this, [saveNotifications](bool on) { saveNotifications(std::nullopt, on); });
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property == static_cast<int>(AppServices::Property::config)) sync();
    });
  }
  sync();
  refreshPermission();
}

void NotificationsSection::sync() {
  const auto config = context_.services->config();
  const bool enabled = !config || config->notifications.enabled;
  const bool deploy = !config || config->notifications.deploy;
  {
    QSignalBlocker enabledBlocker(enabled_);
    QSignalBlocker deployBlocker(deploy_);
    enabled_->setChecked(enabled);
    deploy_->setChecked(deploy);
  }
  deploy_->setEnabled(enabled);
  deploy_->setToolTip(plainToolTip(enabled ? settingsText("Notify when a deploy finishes")
                                           : settingsText("Enable notifications first")));
  permission_->setVisible(enabled && available_.has_value());
  if (!available_) return;
  if (*available_) {
    permissionIcon_->setPixmap(symbolIcon("bell").pixmap(14, 14));
    permissionText_->setText(settingsText("Allowed: this desktop shows notifications"));
    permissionText_->setForegroundRole(QPalette::PlaceholderText);
    permissionText_->setStyleSheet({});
  } else {
    permissionIcon_->setPixmap(symbolIcon("bell.slash").pixmap(14, 14));
    permissionText_->setText(settingsText("No notification service on this desktop"));
    permissionText_->setStyleSheet(QStringLiteral("color: #c93400;"));
  }
}

void NotificationsSection::refreshPermission() {
  OffGuiRunner::shared().run<bool>(
      this, "probe", [probe = probe_](std::stop_token) { return probe(); },
      [this](bool available) {
        available_ = available;
        sync();
      });
}

}  // namespace tw
