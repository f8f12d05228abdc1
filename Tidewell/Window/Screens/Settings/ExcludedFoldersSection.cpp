#include "Tidewell/Window/Screens/Settings/ExcludedFoldersSection.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSaveLane.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

ExcludedFoldersSection::ExcludedFoldersSection(WindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("settings-section-excluded");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSectionCard(
      settingsText("Excluded folders"),
      settingsText("Directory NAMES the scanner and file watcher skip anywhere under the portfolio roots (build, "
                   ".dart_tool, node_modules…). Applies live — the watcher restarts."),
      this);
  layout->addWidget(card);

  list_ = new QWidget;
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(6);
  card->addRow(list_);

  auto* addRow = new QWidget;
  auto* addColumn = new QVBoxLayout(addRow);
  addColumn->setContentsMargins(0, 0, 0, 0);
  auto* addLine = new QHBoxLayout;
  addLine->setSpacing(8);
  entry_ = new QLineEdit(addRow);
  entry_->setObjectName("settings-exclude-new");
  entry_->setAccessibleName(settingsText("folder name"));
  entry_->setPlaceholderText(settingsText("e.g. node_modules"));
  entry_->setFont(Theme::fixedPitchFont());
  addLine->addWidget(entry_, 1);
  add_ = new QPushButton(settingsText("Add"), addRow);
  add_->setObjectName("settings-exclude-add");
  addLine->addWidget(add_);
  addColumn->addLayout(addLine);
  problem_ = new PlainLabel(addRow);
  problem_->setObjectName("settings-exclude-problem");
  problem_->setFont(Theme::calloutFont());
  problem_->setStyleSheet(QStringLiteral("color: #d70015;"));
  addColumn->addWidget(problem_);
  card->addRow(addRow);

  connect(entry_, &QLineEdit::textChanged, this, [this] { refreshAddRow(); });
  connect(entry_, &QLineEdit::returnPressed, this, [this] { add(); });
  connect(add_, &QPushButton::clicked, this, [this] { add(); });
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property == static_cast<int>(AppServices::Property::config)) rebuildList();
    });
  }
  rebuildList();
}

ExcludedFoldersModel::Names ExcludedFoldersSection::stored() const {
  const auto config = context_.services->config();
  return config ? config->excludeDirs : ExcludedFoldersModel::Names{};
}

void ExcludedFoldersSection::add() {
  const std::string text = entry_->text().toStdString();
  auto list = model_.shown(stored());
  if (ExcludedFoldersModel::problem(text, list)) return;
  list.push_back(ExcludedFoldersModel::candidate(text));
  entry_->clear();
  save(std::move(list));
}

void ExcludedFoldersSection::save(ExcludedFoldersModel::Names list) {
  const bool start = model_.edit(std::move(list));
  rebuildList();
  if (start) runSaves();
}

void ExcludedFoldersSection::runSaves() {
  const auto snapshot = model_.nextSave();
  if (!snapshot) {
    rebuildList();
    return;
  }
  GeneralPatch patch;
  patch.excludeDirs = *snapshot;
  SettingsSaveLane::shared().run(
      this, [services = context_.services, patch] { return services->saveGeneral(patch); },
      [this, sent = *snapshot](bool) {
        model_.saved(sent);
        runSaves();
      });
}

void ExcludedFoldersSection::rebuildList() {
  while (auto* item = listLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto names = model_.shown(stored());
  if (names.empty()) {
    auto* none = new PlainLabel(settingsText("No folders excluded."), list_);
    none->setObjectName("settings-exclude-none");
    none->setForegroundRole(QPalette::PlaceholderText);
    listLayout_->addWidget(none);
  }
  for (const auto& name : names) {
    auto* row = new QWidget(list_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* icon = new QLabel(row);
    icon->setPixmap(symbolIcon("folder.badge.minus").pixmap(16, 16));
    line->addWidget(icon);
    auto* label = new PlainLabel(QString::fromStdString(name), row);
    label->setFont(Theme::fixedPitchFont());
    line->addWidget(label);
    line->addStretch(1);
    auto* remove = new QPushButton(symbolIcon("xmark"), QString(), row);
    remove->setFlat(true);
    remove->setObjectName(QString::fromStdString("settings-exclude-remove-" + AXID::slug(name)));
    remove->setToolTip(plainToolTip(settingsText("Stop excluding ") + QString::fromStdString(name)));
    remove->setAccessibleName(settingsText("Remove ") + QString::fromStdString(name) +
                              settingsText(" from excluded folders"));
    connect(remove, &QPushButton::clicked, this, [this, name] {
      save(ExcludedFoldersModel::removing(model_.shown(stored()), name));
    });
    line->addWidget(remove);
    listLayout_->addWidget(row);
  }
  refreshAddRow();
}

void ExcludedFoldersSection::refreshAddRow() {
  const std::string text = entry_->text().toStdString();
  const auto message = ExcludedFoldersModel::problem(text, model_.shown(stored()));
  add_->setEnabled(!message);
  add_->setToolTip(plainToolTip(message ? QString::fromStdString(*message)
                                        : settingsText("Add this folder name to the exclude list")));
  problem_->setText(message ? QString::fromStdString(*message) : QString());
  problem_->setVisible(message && !text.empty());
}

}  // namespace tw
