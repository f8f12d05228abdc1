#include "Tidewell/Window/Screens/Settings/AgentAccessSection.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "TWCore/Localization.hpp"
#include "TWDomain/Onboarding/AgentHostConnector.hpp"
#include "TWDomain/Onboarding/AgentSurfaceDoctor.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/DoctorReportRunner.hpp"
#include "Tidewell/Window/Kit/ConnectAgentEmbed.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/AgentProbeRow.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSaveLane.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "agent-protocol/SocketPing.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

struct InstallReport {
  ToastTone tone = ToastTone::ok;
  std::string title;
  std::optional<std::string> detail;
  bool recheck = true;
};

QCheckBox* toggle(const char* label, const char* id) {
  auto* box = new QCheckBox(settingsText(label));
  box->setObjectName(id);
  return box;
}

}  // namespace

AgentAccessSection::AgentAccessSection(WindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("settings-section-agent");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSectionCard(
      settingsText("Agent access"),
      settingsText("Claude Code and Codex reach every Tidewell action through the `tw` helper — an MCP server (`tw "
                   "mcp`) and a CLI (`tw <group> <verb>`) over one command catalog, talking to this running app over "
                   "a unix socket. Guardrails here are never patchable through the gateway; destructive tools always "
                   "need `confirm: true`."),
      this);
  layout->addWidget(card);

  // The connect panel; each change of which hosts have `tw` registered runs the check again.
  if (auto* connectPanel = ConnectAgentEmbed::make(context_, "settings", [this] { runProbes(); }, card)) {
    connectPanel->setContentsMargins(0, 0, 0, 8);
    card->addRow(connectPanel);
  }
  enabled_ = toggle("Enable the agent surface (MCP + CLI)", "agent-access-enabled");
  card->addRow(enabled_);
  auto* profileRow = new QWidget;
  auto* profileLine = new QHBoxLayout(profileRow);
  profileLine->setContentsMargins(0, 0, 0, 0);
  profileLine->addWidget(new PlainLabel(settingsText("Default tool profile"), profileRow));
  profileLine->addStretch(1);
  profile_ = new QComboBox(profileRow);
  profile_->setObjectName("agent-access-profile");
  profile_->setAccessibleName(settingsText("Default tool profile"));
  profile_->addItem(settingsText("full — every tool (Claude Code)"), QStringLiteral("full"));
  profile_->addItem(settingsText("core — compact set + describe/call (Codex)"), QStringLiteral("core"));
  profileLine->addWidget(profile_);
  card->addRow(profileRow);
  autoLaunch_ = toggle("Let `tw` launch Tidewell in the background", "agent-access-auto-launch");
  card->addRow(autoLaunch_);
  destructive_ = toggle("Allow destructive tools (deploys, pushes, deletes)", "agent-access-allow-destructive");
  card->addRow(destructive_);

  auto* denyRow = new QWidget;
  auto* denyLine = new QHBoxLayout(denyRow);
  denyLine->setContentsMargins(0, 0, 0, 0);
  denyLine->addWidget(new PlainLabel(settingsText("Denied tools"), denyRow));
  deny_ = new QLineEdit(denyRow);
  deny_->setObjectName("agent-access-deny-tools");
  deny_->setAccessibleName(settingsText("Denied tools"));
  deny_->setPlaceholderText(QStringLiteral("deploy_start, app_delete"));
  deny_->setFont(Theme::fixedPitchFont());
  denyLine->addWidget(deny_, 1);
  saveDeny_ = new QPushButton(settingsText("Save"), denyRow);
  saveDeny_->setObjectName("agent-access-save-deny");
  denyLine->addWidget(saveDeny_);
  card->addRow(denyRow);

  auto* probes = new QWidget;
  probeRows_ = new QVBoxLayout(probes);
  probeRows_->setContentsMargins(0, 0, 0, 0);
  probeRows_->setSpacing(10);
  card->addRow(probes);

  auto* actions = new QWidget;
  auto* actionLine = new QHBoxLayout(actions);
  actionLine->setContentsMargins(0, 0, 0, 0);
  actionLine->setSpacing(8);
  auto* helper = new QPushButton(settingsText("Install command-line helper"), actions);
  helper->setObjectName("agent-access-install-helper");
  auto* skills = new QPushButton(settingsText("Install agent skills"), actions);
  skills->setObjectName("agent-access-install-skills");
  recheck_ = new QPushButton(settingsText("Re-check"), actions);
  recheck_->setObjectName("agent-access-recheck");
  actionLine->addWidget(helper);
  actionLine->addWidget(skills);
  actionLine->addStretch(1);
  actionLine->addWidget(recheck_);
  card->addRow(actions);

  auto edit = [this](auto field) {
    return [this, field](bool on) {
      TWConfig::Agent agent = current();
      agent.*field = on;
      change(std::move(agent));
    };
  };
  connect(enabled_, &QCheckBox::clicked, this, edit(&TWConfig::Agent::enabled));
  connect(autoLaunch_, &QCheckBox::clicked, this, edit(&TWConfig::Agent::autoLaunch));
  connect(destructive_, &QCheckBox::clicked, this, edit(&TWConfig::Agent::allowDestructive));
  connect(profile_, &QComboBox::activated, this, [this](int index) {
    TWConfig::Agent agent = current();
    agent.defaultProfile = profile_->itemData(index).toString().toStdString();
    change(std::move(agent));
  });
  connect(deny_, &QLineEdit::textChanged, this, [this] { sync(); });
  connect(deny_, &QLineEdit::returnPressed, this, [this] { saveDenyList(); });
  connect(saveDeny_, &QPushButton::clicked, this, [this] { saveDenyList(); });
  connect(helper, &QPushButton::clicked, this, [this] { installHelper(); });
  connect(skills, &QPushButton::clicked, this, [this] { installSkills(); });
  connect(recheck_, &QPushButton::clicked, this, [this] { runProbes(); });
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property == static_cast<int>(AppServices::Property::config)) sync();
    });
  }

  // The field is filled once per appearance; later changes of the file leave a draft alone.
  deny_->setText(QString::fromStdString(AgentAccessModel::joined(current().denyTools)));
  showProbes();
  sync();
  runProbes();
}

TWConfig::Agent AgentAccessSection::current() const { return model_.current(context_.services->config()); }

void AgentAccessSection::change(TWConfig::Agent agent) {
  const bool start = model_.change(std::move(agent));
  sync();
  if (start) runSaves();
}

void AgentAccessSection::runSaves() {
  if (const auto next = model_.nextSave()) {
    SettingsSaveLane::shared().run(
        this, [services = context_.services, agent = *next] { return services->saveAgentAccess(agent); },
        [this, sent = *next](bool) {
          model_.saved(sent);
          runSaves();
        });
    return;
  }
  // Names typed with commas alone come back as stored once they are.
  const auto stored = current().denyTools;
  if (AgentAccessModel::parseDenyList(deny_->text().toStdString()) == stored)
    deny_->setText(QString::fromStdString(AgentAccessModel::joined(stored)));
  sync();
}

void AgentAccessSection::saveDenyList() {
  const auto names = AgentAccessModel::parseDenyList(deny_->text().toStdString());
  const auto unknown = AgentAccessModel::unknownNames(names);
  if (!unknown.empty()) {
    context_.toasts->show(ToastTone::warn, localized("Unknown tool name"), AgentAccessModel::joined(unknown));
    return;
  }
  TWConfig::Agent agent = current();
  agent.denyTools = names;
  change(std::move(agent));
}

void AgentAccessSection::sync() {
  const TWConfig::Agent agent = current();
  for (auto [box, on] : {std::pair{enabled_, agent.enabled}, std::pair{autoLaunch_, agent.autoLaunch},
                         std::pair{destructive_, agent.allowDestructive}}) {
    QSignalBlocker blocker(box);
    box->setChecked(on);
  }
  {
    QSignalBlocker blocker(profile_);
    profile_->setCurrentIndex(profile_->findData(QString::fromStdString(agent.defaultProfile)));
  }
  saveDeny_->setEnabled(deny_->text().toStdString() != AgentAccessModel::joined(agent.denyTools));
  recheck_->setEnabled(!checking_);
  recheck_->setText(checking_ ? settingsText("Checking…") : settingsText("Re-check"));
}

void AgentAccessSection::runProbes() {
  checking_ = true;
  sync();
  auto services = context_.services;
  OffGuiRunner::shared().run<std::vector<DoctorProbe>>(
      this, "probes",
      [services](std::stop_token) {
        const auto inputs = services->agentSurfaceDoctorInputs();
        return DoctorReportRunner::agentSurfaceSection(inputs, [](const std::string& socketPath) {
                 return SocketPing::ping(socketPath, std::chrono::seconds(3));
               }).probes;
      },
      [this](std::vector<DoctorProbe> probes) {
        probes_ = std::move(probes);
        checking_ = false;
        showProbes();
        sync();
      });
}

void AgentAccessSection::showProbes() {
  while (auto* item = probeRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!probes_) {
    for (int index = 0; index < 5; ++index) probeRows_->addWidget(new AgentProbeRowSkeleton(index));
    return;
  }
  for (const auto& probe : *probes_) probeRows_->addWidget(new AgentProbeRow(probe));
}

void AgentAccessSection::installHelper() {
  auto services = context_.services;
  OffGuiRunner::shared().run<InstallReport>(
      this, "install-helper",
      [services](std::stop_token) {
        const auto inputs = services->agentSurfaceDoctorInputs();
        const fs::path link = inputs.helperLink;
        const fs::path target = AgentSurfaceDoctor::expectedHelperTarget(inputs.installedBundle);
        try {
          AgentHostConnector::installHelper(link, target);
          return InstallReport{ToastTone::ok, localized("Helper installed"), link.string() + " → " + target.string()};
        } catch (const std::exception& error) {
          return InstallReport{ToastTone::err, localized("Could not install the helper"), std::string(error.what())};
        }
      },
      [this](InstallReport report) {
        context_.toasts->show(report.tone, report.title, report.detail);
        runProbes();
      });
}

void AgentAccessSection::installSkills() {
  auto services = context_.services;
  OffGuiRunner::shared().run<InstallReport>(
      this, "install-skills",
      [services](std::stop_token) {
        const auto shipped = services->bundledSkillsDirectory();
        std::error_code missing;
        if (!shipped || !fs::is_regular_file(*shipped / "skills" / "kel-tidewell" / "SKILL.md", missing))
          return InstallReport{ToastTone::err, localized("Skill file missing from the app bundle"),
                               localized("reinstall Tidewell — the skill ships inside the app"), false};
        try {
          AgentHostConnector::linkSkills(*shipped / "skills", TWConfig::homeDirectory(), {".claude", ".codex"});
          return InstallReport{ToastTone::ok, localized("Skills installed"),
                               localized("~/.claude/skills and ~/.codex/skills")};
        } catch (const std::exception& error) {
          return InstallReport{ToastTone::err, localized("Could not install the skill"), std::string(error.what())};
        }
      },
      [this](InstallReport report) {
        context_.toasts->show(report.tone, report.title, report.detail);
        if (report.recheck) runProbes();
      });
}

}  // namespace tw
