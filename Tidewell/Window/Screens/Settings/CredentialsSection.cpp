#include "Tidewell/Window/Screens/Settings/CredentialsSection.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

namespace {

void setBadge(StatusBadge* badge, CredentialStatus::State state) {
  switch (state) {
    case CredentialStatus::State::configured: badge->setContent(settingsText("Configured"), Theme::Tone::positive); break;
    case CredentialStatus::State::missing: badge->setContent(settingsText("Missing"), Theme::Tone::critical); break;
    case CredentialStatus::State::notSet: badge->setContent(settingsText("Not set"), Theme::Tone::neutral); break;
    case CredentialStatus::State::fallback: badge->setContent(settingsText("Fallback"), Theme::Tone::info); break;
  }
}

}  // namespace

CredentialsSection::CredentialsSection(WindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("settings-section-credentials");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSectionCard(settingsText("Keys & credentials"),
                                       settingsText("The key files Tidewell signs in to the stores with. Paths are "
                                                    "stored in config.json; the files stay where they are."),
                                       this);
  layout->addWidget(card);
  for (const auto kind : {CredentialKind::playServiceAccount, CredentialKind::ascKey,
                          CredentialKind::googleServiceAccount, CredentialKind::googleOAuthClient}) {
    const std::string raw = credentialRawValue(kind);
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString("credentials-row-" + raw));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new PlainLabel(QString::fromStdString(credentialTitle(kind)), row);
    title->setFont(Theme::rowTitleFont());
    texts->addWidget(title);
    auto* purpose = new PlainLabel(QString::fromStdString(credentialPurpose(kind)), row);
    purpose->setForegroundRole(QPalette::PlaceholderText);
    purpose->setWordWrap(true);
    texts->addWidget(purpose);
    auto* detail = new PlainLabel(row);
    detail->setObjectName(QString::fromStdString("credentials-detail-" + raw));
    detail->setFont(Theme::captionFont());
    detail->setWordWrap(true);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    auto* badge = new StatusBadge({}, Theme::Tone::neutral, std::nullopt, row);
    badge->setObjectName(QString::fromStdString("credentials-state-" + raw));
    line->addWidget(badge, 0, Qt::AlignTop);
    auto* reveal = new QPushButton(settingsText("Show in Folder"), row);
    reveal->setObjectName(QString::fromStdString("credentials-reveal-" + raw));
    reveal->hide();
    line->addWidget(reveal, 0, Qt::AlignTop);
    connect(reveal, &QPushButton::clicked, this, [this, kind] {
      const auto found = statuses_.find(kind);
      if (found == statuses_.end() || !found->second.revealPath) return;
      context_.services->revealInFinder(*found->second.revealPath);
    });
    rows_[kind] = {badge, detail, reveal};
    card->addRow(row);
  }
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property == static_cast<int>(AppServices::Property::config)) recompute();
    });
  }
  recompute();
}

void CredentialsSection::recompute() {
  const auto config = context_.services->config();
  const CredentialInputs inputs = CredentialInputs::from(config ? &*config : nullptr);
  OffGuiRunner::shared().run<std::map<CredentialKind, CredentialStatus>>(
      this, "status", [inputs](std::stop_token) { return CredentialStatus::compute(inputs); },
      [this](std::map<CredentialKind, CredentialStatus> statuses) { display(statuses); });
}

void CredentialsSection::display(const std::map<CredentialKind, CredentialStatus>& statuses) {
  statuses_ = statuses;
  computed_ = true;
  for (const auto& [kind, status] : statuses) {
    const Row& row = rows_.at(kind);
    setBadge(row.badge, status.state);
    row.detail->setText(QString::fromStdString(status.detail));
    row.reveal->setVisible(status.revealPath.has_value());
  }
}

}  // namespace tw
