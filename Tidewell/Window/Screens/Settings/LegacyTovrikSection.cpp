#include "Tidewell/Window/Screens/Settings/LegacyTovrikSection.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/TWDisclosureGroup.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/LegacyImportTexts.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

namespace {

QString legacyQText(const std::string& value) { return QString::fromStdString(value); }

QString legacyColourStyle(const QColor& colour) { return QStringLiteral("color: %1;").arg(Theme::cssColor(colour)); }

QLabel* legacyPathLabel(const std::string& path, QWidget* parent) {
  auto* label = new PlainLabel(parent);
  label->setFont(Theme::codeValueFont());
  label->setStyleSheet(legacyColourStyle(Theme::secondaryText()));
  label->setText(label->fontMetrics().elidedText(legacyQText(path), Qt::ElideMiddle, 420));
  label->setToolTip(plainToolTip(path));
  return label;
}

QLabel* legacyTitleLabel(const QString& title, QWidget* parent) {
  auto* label = new PlainLabel(title, parent);
  label->setFont(Theme::rowTitleFont());
  return label;
}

QLabel* legacyNoteLabel(const QString& note, QWidget* parent) {
  auto* label = new PlainLabel(note, parent);
  label->setFont(Theme::calloutFont());
  label->setStyleSheet(legacyColourStyle(Theme::secondaryText()));
  label->setWordWrap(true);
  return label;
}

QWidget* placeholderBar(int width, const QString& label, QWidget* parent) {
  auto* frame = new QWidget(parent);
  frame->setFixedHeight(13);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->addWidget(makeSkeletonBar(width, 9, frame));
  layout->addStretch(1);
  applySkeletonLook(frame, label);
  return frame;
}

QWidget* importRowView(const LegacyRuntimeImporter::Row& row, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("settings-legacy-import-row"));
  auto* line = new QHBoxLayout(view);
  line->setContentsMargins(4, 0, 0, 0);
  line->setSpacing(8);
  auto* file = new PlainLabel(legacyQText(row.file), view);
  file->setFont(Theme::codeValueFont());
  line->addWidget(file);
  line->addStretch(1);
  if (!row.detail.empty()) {
    auto* detail = new PlainLabel(view);
    detail->setFont(Theme::calloutFont());
    detail->setStyleSheet(legacyColourStyle(Theme::secondaryText()));
    detail->setText(detail->fontMetrics().elidedText(legacyQText(row.detail), Qt::ElideRight, 260));
    detail->setToolTip(plainToolTip(row.detail));
    line->addWidget(detail);
  }
  const auto badge = LegacyImportTexts::outcome(row.outcome);
  line->addWidget(new StatusBadge(legacyQText(badge.text), badge.tone, std::nullopt, view));
  return view;
}

}  // namespace

LegacyTovrikSection::LegacyTovrikSection(WindowContext context, QWidget* parent, ChooseFolder chooseFolder,
                                         ParityReportSheet::ChooseFile chooseReportFile)
    : QWidget(parent), context_(std::move(context)), chooseFolder_(std::move(chooseFolder)),
      chooseReportFile_(std::move(chooseReportFile)) {
  setObjectName(QStringLiteral("settings-section-legacy"));
  if (!chooseFolder_) {
    chooseFolder_ = [this]() -> std::optional<std::filesystem::path> {
      QFileDialog panel(this, settingsText("Choose the tovrik checkout (the folder containing backend/ and .runtime/)"));
      panel.setFileMode(QFileDialog::Directory);
      panel.setOption(QFileDialog::ShowDirsOnly, true);
      panel.setLabelText(QFileDialog::Accept, legacyQText(TW_L("Use", "Open-panel button: use the chosen folder")));
      if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
      return std::filesystem::path(panel.selectedFiles().front().toStdString());
    };
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  card_ = new SettingsSectionCard(
      settingsText("Legacy tovrik"),
      settingsText("Tidewell only ever READS tovrik's files — it never writes into the tovrik checkout or its runtime "
                   "state. Deploys are advisory-locked one way only: Tidewell refuses to deploy while tovrik holds the "
                   "same app + platform lock, but tovrik cannot see Tidewell's locks — so keep deploying a given app "
                   "from one tool at a time."),
      this);
  layout->addWidget(card_);

  // The checkout.
  auto* checkout = new QWidget(this);
  auto* checkoutRow = new QHBoxLayout(checkout);
  checkoutRow->setContentsMargins(0, 0, 0, 0);
  checkoutRow->setSpacing(12);
  checkoutRow->addWidget(new IconBadge("shippingbox.fill", QColor(162, 132, 94), 28, checkout));
  auto* checkoutTexts = new QVBoxLayout();
  checkoutTexts->setSpacing(2);
  checkoutTexts->addWidget(legacyTitleLabel(settingsText("tovrik checkout"), checkout));
  repoSkeleton_ = placeholderBar(240, settingsText("Loading the tovrik checkout path"), checkout);
  checkoutTexts->addWidget(repoSkeleton_);
  repoValue_ = new PlainLabel(checkout);
  repoValue_->setObjectName(QStringLiteral("settings-legacy-repo"));
  repoValue_->setStyleSheet(legacyColourStyle(Theme::secondaryText()));
  checkoutTexts->addWidget(repoValue_);
  checkoutRow->addLayout(checkoutTexts, 1);
  clear_ = new QPushButton(symbolIcon("xmark"), QString(), checkout);
  clear_->setObjectName(QStringLiteral("settings-legacy-clear-repo"));
  clear_->setAccessibleName(settingsText("Clear"));
  clear_->setToolTip(plainToolTip(localized("Forget the tovrik checkout path")));
  clear_->setFlat(true);
  connect(clear_, &QPushButton::clicked, this, [this] { clearRepo(); });
  checkoutRow->addWidget(clear_);
  auto* choose = new QPushButton(settingsText("Choose…"), checkout);
  choose->setObjectName(QStringLiteral("settings-legacy-choose-repo"));
  Theme::styleButton(choose, Theme::ButtonKind::secondary);
  connect(choose, &QPushButton::clicked, this, [this] { chooseRepo(); });
  checkoutRow->addWidget(choose);
  card_->addRow(checkout);

  // The runtime-state folders.
  auto* found = new QWidget(this);
  auto* foundRow = new QHBoxLayout(found);
  foundRow->setContentsMargins(0, 0, 0, 0);
  foundRow->addWidget(new PlainLabel(settingsText("Runtime state found"), found), 0, Qt::AlignTop);
  foundRow->addStretch(1);
  foldersSkeleton_ = placeholderBar(220, settingsText("Looking for tovrik runtime state"), found);
  foundRow->addWidget(foldersSkeleton_, 0, Qt::AlignTop);
  folders_ = new QWidget(found);
  folders_->setObjectName(QStringLiteral("settings-legacy-folders"));
  foldersLayout_ = new QVBoxLayout(folders_);
  foldersLayout_->setContentsMargins(0, 0, 0, 0);
  foldersLayout_->setSpacing(2);
  foundRow->addWidget(folders_);
  card_->addRow(found);

  // The import.
  auto* importRow = new QWidget(this);
  auto* importLine = new QHBoxLayout(importRow);
  importLine->setContentsMargins(0, 0, 0, 0);
  importLine->setSpacing(12);
  auto* importTexts = new QVBoxLayout();
  importTexts->setSpacing(2);
  importTexts->addWidget(legacyTitleLabel(settingsText("Import tovrik state"), importRow));
  importTexts->addWidget(legacyNoteLabel(settingsText("Merges notify/aggregator/provisioning/cert/quota state into Tidewell "
                                                "(read-only on tovrik). Safe to re-run any time."),
                                   importRow));
  importLine->addLayout(importTexts, 1);
  import_ = new QPushButton(settingsText("Import"), importRow);
  import_->setObjectName(QStringLiteral("settings-legacy-import"));
  Theme::styleButton(import_, Theme::ButtonKind::secondary);
  connect(import_, &QPushButton::clicked, this, [this] { runImport(); });
  importLine->addWidget(import_);
  card_->addRow(importRow);

  runsRow_ = new QWidget(this);
  runsRow_->setObjectName(QStringLiteral("settings-legacy-results"));
  runsLayout_ = new QVBoxLayout(runsRow_);
  runsLayout_->setContentsMargins(0, 0, 0, 0);
  runsLayout_->setSpacing(6);
  card_->addRow(runsRow_);

  // The parity report.
  auto* parity = new QWidget(this);
  auto* parityLine = new QHBoxLayout(parity);
  parityLine->setContentsMargins(0, 0, 0, 0);
  parityLine->setSpacing(12);
  auto* parityTexts = new QVBoxLayout();
  parityTexts->setSpacing(2);
  parityTexts->addWidget(legacyTitleLabel(settingsText("Parity report"), parity));
  parityTexts->addWidget(legacyNoteLabel(settingsText("Side-by-side dump of one app's cached store state + AdMob numbers from "
                                                "both tools — an evaluation spot-check, offline and read-only."),
                                   parity));
  parityLine->addLayout(parityTexts, 1);
  apps_ = new QComboBox(parity);
  apps_->setObjectName(QStringLiteral("settings-legacy-parity-app"));
  apps_->setAccessibleName(settingsText("App to compare"));
  apps_->setMinimumWidth(140);
  apps_->setMaximumWidth(200);
  connect(apps_, &QComboBox::currentIndexChanged, this, [this] { render(); });
  parityLine->addWidget(apps_);
  compare_ = new QPushButton(settingsText("Compare"), parity);
  compare_->setObjectName(QStringLiteral("settings-legacy-parity-build"));
  Theme::styleButton(compare_, Theme::ButtonKind::secondary);
  connect(compare_, &QPushButton::clicked, this, [this] { compare(); });
  parityLine->addWidget(compare_);
  card_->addRow(parity);

  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property == static_cast<int>(AppServices::Property::scan)) fillApps();
    });
  }
  fillApps();
  render();
  reload();
}

void LegacyTovrikSection::reload() {
  auto services = context_.services;
  OffGuiRunner::shared().run<Loaded>(
      this, "legacy-reload",
      [services](std::stop_token) {
        Loaded loaded;
        try {
          loaded.repoPath = services->prefsStore->load().tovrikRepoPath.value_or("");
        } catch (const std::exception&) {
          // An unreadable prefs file shows as no stored path.
        }
        loaded.candidates = services->legacyRuntimeSource();
        return loaded;
      },
      [this](Loaded loaded) {
        repoPath_ = std::move(loaded.repoPath);
        candidates_ = std::move(loaded.candidates);
        loaded_ = true;
        render();
      });
}

void LegacyTovrikSection::saveRepo(const std::string& path) {
  auto services = context_.services;
  QPointer<LegacyTovrikSection> guarded(this);
  OffGuiRunner::shared().run<bool>(
      this, "legacy-save-" + path,
      [services, path](std::stop_token) {
        services->savePrefs(path);  // a failure is its own toast
        return true;
      },
      [this](bool) { reload(); });
}

void LegacyTovrikSection::chooseRepo() {
  const auto chosen = chooseFolder_();
  if (!chosen) return;
  saveRepo(std::filesystem::absolute(*chosen).lexically_normal().string());
}

void LegacyTovrikSection::clearRepo() { saveRepo(""); }

void LegacyTovrikSection::runImport() {
  if (importing_) return;
  importing_ = true;
  render();
  auto services = context_.services;
  auto toasts = context_.toasts;
  OffGuiRunner::shared().post([services, toasts, guarded = QPointer<LegacyTovrikSection>(this)](std::stop_token) {
    ImportRuns runs = services->importLegacyRuntime();
    const auto toast = LegacyImportTexts::importToast(runs);
    if (toasts) toasts->show(toast.tone, toast.title, toast.detail);  // also when the section has gone
    QMetaObject::invokeMethod(
        qApp,
        [guarded, runs = std::move(runs)]() mutable {
          if (!guarded) return;
          guarded->importRuns_ = std::move(runs);
          guarded->hasImported_ = true;
          guarded->importing_ = false;
          guarded->renderRuns();
          guarded->render();
        },
        Qt::QueuedConnection);
  });
}

void LegacyTovrikSection::fillApps() {
  const QString chosen = apps_->currentData().toString();
  const auto scan = context_.services->scan();
  const auto apps = LegacyImportTexts::appsByName(scan ? scan->apps : std::vector<AppSummary>{});
  QSignalBlocker quiet(apps_);
  apps_->clear();
  apps_->addItem(settingsText("Choose app"), QString());
  for (const auto& app : apps) apps_->addItem(legacyQText(app.name), legacyQText(app.id));
  const int again = apps_->findData(chosen);
  apps_->setCurrentIndex(chosen.isEmpty() || again < 0 ? 0 : again);
  render();
}

void LegacyTovrikSection::compare() {
  const std::string id = apps_->currentData().toString().toStdString();
  if (id.empty() || buildingParity_) return;
  const auto scan = context_.services->scan();
  if (!scan) return;
  const auto app = std::find_if(scan->apps.begin(), scan->apps.end(), [&](const AppSummary& a) { return a.id == id; });
  if (app == scan->apps.end()) return;  // left the scan since it was chosen
  buildingParity_ = true;
  render();
  auto services = context_.services;
  OffGuiRunner::shared().run<ParityReport::Document>(
      this, "legacy-parity", [services, app = *app](std::stop_token) { return services->iosParityReport(app); },
      [this](ParityReport::Document doc) {
        buildingParity_ = false;
        render();
        auto* dialog = new QDialog(window());
        dialog->setObjectName(QStringLiteral("parity-dialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* sheet = new ParityReportSheet(std::move(doc), context_.toasts, [dialog] { dialog->accept(); },
                                            chooseReportFile_, dialog);
        layout->addWidget(sheet);
        paritySheet_ = sheet;
        connect(dialog, &QObject::destroyed, this, [this, sheet] {
          if (paritySheet_ == sheet) paritySheet_ = nullptr;
        });
        dialog->open();
      });
}

void LegacyTovrikSection::render() {
  repoSkeleton_->setVisible(!loaded_);
  repoValue_->setVisible(loaded_);
  if (repoPath_.empty()) {
    repoValue_->setFont(Theme::calloutFont());
    repoValue_->setText(settingsText("not set — dev .runtime won't be found"));
    repoValue_->setToolTip(QString());
  } else {
    repoValue_->setFont(Theme::codeValueFont());
    repoValue_->setText(repoValue_->fontMetrics().elidedText(legacyQText(repoPath_), Qt::ElideMiddle, 420));
    repoValue_->setToolTip(plainToolTip(repoPath_));
  }
  clear_->setVisible(loaded_ && !repoPath_.empty());
  foldersSkeleton_->setVisible(!loaded_);
  folders_->setVisible(loaded_);
  while (auto* item = foldersLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (candidates_.empty()) {
    auto* none = new PlainLabel(settingsText("none — set the checkout path or run tovrik once"), folders_);
    none->setObjectName(QStringLiteral("settings-legacy-no-folders"));
    none->setFont(Theme::calloutFont());
    none->setStyleSheet(legacyColourStyle(Theme::toneColor(Theme::Tone::caution)));
    foldersLayout_->addWidget(none);
  } else {
    for (const auto& folder : candidates_) foldersLayout_->addWidget(legacyPathLabel(folder.string(), folders_), 0, Qt::AlignRight);
  }
  import_->setEnabled(!importing_ && !candidates_.empty());
  import_->setText(importing_ ? settingsText("Importing…") : settingsText("Import"));
  card_->setRowVisible(runsRow_, hasImported_);
  compare_->setEnabled(!apps_->currentData().toString().isEmpty() && !buildingParity_);
  compare_->setText(buildingParity_ ? settingsText("Comparing…") : settingsText("Compare"));
}

void LegacyTovrikSection::renderRuns() {
  while (auto* item = runsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (importRuns_.empty()) {
    auto* none = legacyNoteLabel(settingsText("No tovrik runtime state found to import."), runsRow_);
    none->setObjectName(QStringLiteral("settings-legacy-no-runs"));
    runsLayout_->addWidget(none);
    return;
  }
  for (const auto& [folder, report] : importRuns_) {
    auto* run = new QWidget(runsRow_);
    run->setObjectName(legacyQText("settings-legacy-run-" + AXID::slug(folder.string())));
    auto* line = new QHBoxLayout(run);
    line->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QWidget();
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    for (const auto& row : report.rows) rowsLayout->addWidget(importRowView(row, rows));
    auto* group = new TWDisclosureGroup(legacyQText(folder.string()), rows, false, run);
    line->addWidget(group, 1);
    const auto summary = LegacyImportTexts::runSummary(report);
    auto* badge = new StatusBadge(legacyQText(summary.text), summary.tone, std::nullopt, run);
    badge->setObjectName(QStringLiteral("settings-legacy-run-badge"));
    line->addWidget(badge, 0, Qt::AlignTop);
    runsLayout_->addWidget(run);
  }
}

}  // namespace tw
