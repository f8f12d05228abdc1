#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Settings/CodingAgentSection.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWCore/SettingsPatch.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSaveLane.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

namespace {

QString agentName(AgentKind kind) {
  return kind == AgentKind::codex ? settingsText("Codex") : settingsText("Claude Code");
}
const char* configValue(AgentKind kind) { return kind == AgentKind::codex ? "codex" : "claude"; }

CodingAgentSection::Installs locateAgents() {
  ToolLocator locator;
  CodingAgentSection::Installs installs;
  for (const auto& [kind, tool] : {std::pair{AgentKind::claude, Tool::claude}, std::pair{AgentKind::codex, Tool::codex}})
    if (auto path = locator.locate(tool)) installs[kind] = CredentialPath::abbreviated(*path);
  return installs;
}

// Only the guide's https address is opened.
QPushButton* installButton(AgentKind kind, QWidget* parent) {
  auto* button = new QPushButton(settingsText("Get ") + agentName(kind), parent);
  const QString url = QString::fromStdString(installDocsURL(kind));
  button->setObjectName(QString::fromStdString(AXID::codingAgentInstall("settings", configValue(kind))));
  button->setToolTip(plainToolTip(url));
  QObject::connect(button, &QPushButton::clicked, button,
                   [url = url.toStdString()] { openWebPageInBackground(url); });
  return button;
}

}  // namespace

CodingAgentSection::CodingAgentSection(WindowContext context, QWidget* parent, InstallCheck check)
    : QWidget(parent), context_(std::move(context)) {
  if (!check) check = locateAgents;
  setObjectName("settings-section-coding-agent");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSectionCard(
      settingsText("Coding agent"),
      settingsText("Runs Tidewell's AI actions: store listings, privacy policies, review replies and setup skills. "
                   "Panels already open keep their agent; the Claude and Codex buttons on an app open either one."),
      this);
  layout->addWidget(card);
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);

  auto services = context_.services;
  picker_ = new SegmentedPicker(
      settingsText("Coding agent"),
      Binding<QVariant>{[this] { return QVariant(QString::fromLatin1(configValue(chosen()))); },
                        [this, services](const QVariant& value) {
                          GeneralPatch patch;
                          patch.codingAgent = value.toString().toStdString();
                          SettingsSaveLane::shared().run(
                              this, [services, patch] { return services->saveGeneral(patch); },
                              [this](bool) { sync(); });
                        }},
      {{settingsText("Claude Code"), QStringLiteral("claude")}, {settingsText("Codex"), QStringLiteral("codex")}},
      column);
  picker_->setObjectName("settings-coding-agent");
  picker_->titleLabel()->hide();
  rows->addWidget(picker_, 0, Qt::AlignLeft);

  checking_ = makeSkeletonBar(220, 10, column);
  applySkeletonLook(checking_, settingsText("Checking tools"));
  rows->addWidget(checking_);
  auto* installRow = new QWidget(column);
  auto* installLine = new QHBoxLayout(installRow);
  installLine->setContentsMargins(0, 0, 0, 0);
  installLine->setSpacing(8);
  installLine_ = new PlainLabel(installRow);
  installLine_->setObjectName("settings-coding-agent-install");
  installLine_->setWordWrap(true);
  installLine_->setFont(Theme::calloutFont());
  installLine->addWidget(installLine_, 1);
  install_ = nullptr;
  for (const auto kind : {AgentKind::claude, AgentKind::codex}) {
    auto* button = installButton(kind, installRow);
    button->setProperty("agent", configValue(kind));
    installLine->addWidget(button);
  }
  rows->addWidget(installRow);

  imageNote_ = new PlainLabel(column);
  imageNote_->setObjectName("settings-coding-agent-images");
  imageNote_->setWordWrap(true);
  imageNote_->setFont(Theme::calloutFont());
  rows->addWidget(imageNote_);
  installCodex_ = installButton(AgentKind::codex, column);
  installCodex_->setObjectName(installCodex_->objectName() + QStringLiteral("-images"));
  rows->addWidget(installCodex_, 0, Qt::AlignLeft);
  card->addRow(column);

  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property == static_cast<int>(AppServices::Property::config)) sync();
    });
  }
  OffGuiRunner::shared().run<Installs>(
      this, "installs", [check](std::stop_token) { return check(); },
      [this](Installs installs) {
        installs_ = std::move(installs);
        sync();
      });
  sync();
}

AgentKind CodingAgentSection::chosen() const {
  const auto config = context_.services->config();
  return config && config->effectiveCodingAgent() == "codex" ? AgentKind::codex : AgentKind::claude;
}

void CodingAgentSection::sync() {
  const AgentKind agent = chosen();
  picker_->refresh();
  checking_->setVisible(!installs_);
  installLine_->parentWidget()->setVisible(installs_.has_value());
  const bool installed = installs_ && installs_->count(agent);
  if (installs_) {
    installLine_->setText(installed ? QString::fromStdString(installs_->at(agent))
                                    : agentName(agent) + settingsText(" isn't installed yet — AI actions need it, "
                                                                        "and you sign in to it once."));
    installLine_->setAccessibleName(installed ? agentName(agent) + settingsText(" is installed") : QString());
  }
  for (auto* button : installLine_->parentWidget()->findChildren<QPushButton*>())
    button->setVisible(installs_ && !installed && button->property("agent").toString() == configValue(agent));

  const bool codexInstalled = installs_ && installs_->count(AgentKind::codex);
  if (agent == AgentKind::codex) {
    imageNote_->setText(settingsText("Codex also runs image generation (GPT Image 2)."));
  } else if (codexInstalled) {
    imageNote_->setText(settingsText("Image generation needs Codex. Claude has no image model, so AI images (GPT "
                                     "Image 2) always run in Codex. Codex is installed, so they'll work."));
  } else {
    imageNote_->setText(settingsText("Image generation needs Codex. Claude has no image model, so AI images (GPT "
                                     "Image 2) always run in Codex. Install Codex too if you want to make store "
                                     "images with AI — everything else runs in Claude Code."));
  }
  installCodex_->setVisible(agent == AgentKind::claude && installs_ && !codexInstalled);
}

}  // namespace tw
