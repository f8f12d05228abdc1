#include "Tidewell/Window/Screens/Settings/SettingsScreen.hpp"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Settings/AgentAccessSection.hpp"
#include "Tidewell/Window/Screens/Settings/AppearanceSection.hpp"
#include "Tidewell/Window/Screens/Settings/CodingAgentSection.hpp"
#include "Tidewell/Window/Screens/Settings/CredentialsSection.hpp"
#include "Tidewell/Window/Screens/Settings/ExcludedFoldersSection.hpp"
#include "Tidewell/Window/Screens/Settings/GeneralSections.hpp"
#include "Tidewell/Window/Screens/Settings/LanguageSection.hpp"
#include "Tidewell/Window/Screens/Settings/NotificationsSection.hpp"
#include "Tidewell/Window/Screens/Settings/PortfolioRootsSection.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionSkeleton.hpp"
#include "Tidewell/Window/Screens/Settings/SigningPrefsSection.hpp"
#include "Tidewell/Window/Screens/Settings/LegacyTovrikSection.hpp"
#include "Tidewell/Window/Screens/Settings/UpdatesSection.hpp"
#include "Tidewell/Window/Shell/WindowMonitors.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {


constexpr int revealTickMs = 20;

// A section whose controls are not in the window yet keeps its title and place on the page.
QWidget* makeUnbuiltSection(const QString& title, QWidget* parent) {
  auto* card = new SettingsSectionCard(title, {}, parent);
  card->setObjectName("settings-section-unbuilt");
  auto* note = new PlainLabel(settingsText("Edit this part of config.json by hand for now."));
  note->setForegroundRole(QPalette::PlaceholderText);
  card->addRow(note);
  return card;
}

QPushButton* headerButton(const QString& label, const char* symbol, const QString& help, const char* id,
                          QWidget* parent) {
  auto* button = new QPushButton(symbolIcon(symbol), label, parent);
  button->setObjectName(id);
  button->setToolTip(plainToolTip(help));
  return button;
}

}  // namespace

SettingsScreen::SettingsScreen(WindowContext context, QWidget* parent)
    : QScrollArea(parent), context_(std::move(context)), stager_(new QTimer(this)) {
  setObjectName("settings-screen");
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* page = new QWidget;
  auto* centring = new QHBoxLayout(page);
  centring->setContentsMargins(24, 24, 24, 24);
  auto* columnWidget = new QWidget(page);
  columnWidget->setMaximumWidth(880);
  auto* column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(28);
  centring->addWidget(columnWidget, 1, Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(buildHeader());
  buildSections(column);
  column->addStretch(1);
  setWidget(page);

  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property == static_cast<int>(AppServices::Property::legacyToolDetected)) applyLegacyVisibility();
    });
  }
  navigationToken_ = context_.navigation->addObserver([this](NavigationModel::Field field) {
    if (field == NavigationModel::Field::pendingSettingsSection) servePendingSection();
  });
  // Sections drawn or grown above the requested one move it: it is put back at the top until the
  // person scrolls.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    if (pinned_) QTimer::singleShot(0, this, [this] { scrollToPinned(); });
  });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { pinned_ = nullptr; });
  stager_->setInterval(revealTickMs);
  connect(stager_, &QTimer::timeout, this, [this] { tick(); });
  stager_->start();
  QTimer::singleShot(0, this, [this] { servePendingSection(); });
}

SettingsScreen::~SettingsScreen() { context_.navigation->removeObserver(navigationToken_); }

QWidget* SettingsScreen::buildHeader() {
  auto* header = new QWidget;
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* title = new PlainLabel(settingsText("Settings"), header);
  title->setFont(Theme::screenTitleFont());
  title->setObjectName("settings-title");
  column->addWidget(title);
  auto* subtitle = new PlainLabel(settingsText("Changes save to Tidewell's settings file and apply right away."), header);
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(subtitle);

  const QString path = QString::fromStdString(context_.services->paths.configFile().string());
  auto* pathLabel = new PlainLabel(path, header);
  pathLabel->setObjectName("settings-config-path");
  pathLabel->setFont(Theme::codeValueFont());
  pathLabel->setForegroundRole(QPalette::PlaceholderText);
  pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pathLabel->setToolTip(plainToolTip(path));
  pathLabel->setMinimumWidth(0);
  pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(pathLabel);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->setContentsMargins(0, 4, 0, 0);
  auto* reveal = headerButton(settingsText("Reveal config.json"), "folder", settingsText("Show config.json in the file manager"),
                              "settings-reveal-config", header);
  auto* reload = headerButton(settingsText("Reload from disk"), "arrow.clockwise",
                              settingsText("Re-read a hand-edited config.json now (edits are also picked up automatically)"),
                              "settings-reload-config", header);
  auto* reimport = headerButton(settingsText("Re-import from tovrik"), "square.and.arrow.down",
                                settingsText("Re-run the tovrik config discovery and preview the mapped result"),
                                "settings-reimport", header);
  auto* errorLog = headerButton(settingsText("Reveal error log"), "doc.text.magnifyingglass",
                                settingsText("Show the error log folder in the file manager (also readable by agents via "
                                     "system_errors)"),
                                "settings-reveal-error-log", header);
  reimport_ = reimport;
  for (auto* button : {reveal, reload, reimport, errorLog}) buttons->addWidget(button);
  buttons->addStretch(1);
  column->addLayout(buttons);

  auto services = context_.services;
  connect(reveal, &QPushButton::clicked, this, [services] {
    // Whether the file exists is a disk read: off the GUI thread.
    OffGuiRunner::shared().post([services](std::stop_token) {
      std::error_code error;
      const auto file = services->paths.configFile();
      if (std::filesystem::exists(file, error)) {
        services->revealInFinder(file.string());
      } else {
        services->showConfigNotWrittenNotice();
      }
    });
  });
  connect(reload, &QPushButton::clicked, this, [services] {
    QTimer::singleShot(0, [services] { services->reloadConfig(false); });
  });
  connect(reimport, &QPushButton::clicked, this, [this, services] {
    QPointer<SettingsScreen> self(this);
    QTimer::singleShot(0, [services, self] {
      services->rerunLegacyImport([self]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(self, settingsText("Choose a tovrik config"));
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
      });
    });
  });
  connect(errorLog, &QPushButton::clicked, this, [services] { services->revealErrorJournal(); });
  return header;
}

void SettingsScreen::buildSections(QVBoxLayout* column) {
  const WindowContext& c = context_;
  auto unbuilt = [](const char* title) {
    return [title](QWidget* parent) { return makeUnbuiltSection(settingsText(title), parent); };
  };
  auto real = [c](QWidget* (*make)(const WindowContext&, QWidget*)) {
    return [c, make](QWidget* parent) { return make(c, parent); };
  };
  sections_ = {
      {"updates", settingsText("Updates"), 0, 0, false, false, [c, unbuilt](QWidget* parent) { return c.monitors ? static_cast<QWidget*>(new UpdatesSection(c.monitors->updates(), parent)) : unbuilt("Updates")(parent); }},
      {"roots", settingsText("Portfolio Roots"), 0, 0, false, false, [c](QWidget* parent) { return new PortfolioRootsSection(c, parent); }},
      {"", settingsText("Excluded folders"), 0, 0, false, false, [c](QWidget* parent) { return new ExcludedFoldersSection(c, parent); }},
      {"", settingsText("App language"), 0, 0, false, false, [c](QWidget* parent) { return new LanguageSection(c, parent); }},
      {"", settingsText("Appearance"), 0, 0, false, false, [c](QWidget* parent) { return new AppearanceSection(c, parent); }},
      {"coding-agent", settingsText("Coding agent"), 0, 0, false, false, [c](QWidget* parent) { return new CodingAgentSection(c, parent); }},
      {"", settingsText("Editor"), 1, 1, false, false, real(makeEditorSection)},
      {"flutter", settingsText("Flutter"), 2, 2, false, false, real(makeFlutterSection)},
      {"credentials", settingsText("Keys & credentials"), 3, 5, true, false, [c](QWidget* parent) { return new CredentialsSection(c, parent); }},
      {"", settingsText("Apple / App Store"), 4, 7, false, false, real(makeAppleSection)},
      {"signing", settingsText("Android signing"), 5, 3, false, false, [c](QWidget* parent) { return new SigningPrefsSection(c, parent); }},
      {"", settingsText("Google"), 6, 1, false, false, real(makeGoogleSection)},
      {"", settingsText("Store State"), 7, 2, false, false, real(makeStoreStateSection)},
      {"competitors", settingsText("Competitors"), 8, 1, false, false, real(makeCompetitorsSection)},
      {"github-pages", settingsText("GitHub Pages"), 9, 2, false, false, real(makeGitHubPagesSection)},
      {"notifications", settingsText("Notifications"), 10, 2, false, false, [c](QWidget* parent) { return new NotificationsSection(c, parent); }},
      {"", settingsText("Google Play API"), 11, 2, false, true, real(makePlayApiSection)},
      {"legacy", settingsText("Legacy tovrik"), 12, 4, true, true, [c](QWidget* parent) { return new LegacyTovrikSection(c, parent); }},
      {"agent", settingsText("Agent access"), 13, 10, false, false, [c](QWidget* parent) { return new AgentAccessSection(c, parent); }},
  };
  for (auto& section : sections_) {
    section.slot = new QWidget;
    auto* holder = new QVBoxLayout(section.slot);
    holder->setContentsMargins(0, 0, 0, 0);
    if (!section.anchor.empty()) section.slot->setObjectName(QString::fromStdString("settings-anchor-" + section.anchor));
    if (page_.revealed(section.stage)) {
      holder->addWidget(section.build(section.slot));
      section.real = true;
    } else {
      holder->addWidget(makeSettingsSectionSkeleton(section.title, section.rows, section.tall, section.slot));
    }
    column->addWidget(section.slot);
  }
  applyLegacyVisibility();
}

QWidget* SettingsScreen::sectionSlot(const std::string& anchor) const {
  for (const auto& section : sections_)
    if (section.anchor == anchor && !section.slot->isHidden()) return section.slot;
  return nullptr;
}

void SettingsScreen::revealUpTo(int stage) {
  for (auto& section : sections_) {
    if (section.real || section.stage > stage) continue;
    auto* layout = section.slot->layout();
    while (auto* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    layout->addWidget(section.build(section.slot));
    section.real = true;
  }
}

void SettingsScreen::tick() {
  const bool more = page_.advance();
  revealUpTo(page_.stage());
  if (!more) stager_->stop();
  servePendingSection();
}

void SettingsScreen::servePendingSection() {
  const auto pending = context_.navigation->pendingSettingsSection();
  if (!pending) return;
  const std::string anchor = *pending;
  if (!page_.canServe(anchor)) return;
  context_.navigation->setPendingSettingsSection(std::nullopt);
  // After the current update, when the newly drawn section has its place.
  QTimer::singleShot(0, this, [this, anchor] {
    pinned_ = sectionSlot(anchor);
    scrollToPinned();
  });
}

void SettingsScreen::scrollToPinned() {
  if (!pinned_) return;
  widget()->layout()->activate();
  verticalScrollBar()->setValue(pinned_->mapTo(widget(), QPoint(0, 0)).y());
}

void SettingsScreen::applyLegacyVisibility() {
  const bool legacy = context_.services->legacyToolDetected();
  for (auto& section : sections_)
    if (section.legacyOnly) section.slot->setVisible(legacy);
  if (reimport_) reimport_->setVisible(legacy);
}

}  // namespace tw
