#include "Tidewell/Window/Shell/FirstRunImportSheet.hpp"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

QString importText(const std::string& text) { return QString::fromStdString(text); }

QString enabledText(bool enabled) { return importText(enabled ? localized("enabled") : localized("disabled")); }

}  // namespace

FirstRunImportSheet::FirstRunImportSheet(WindowContext context, const AppServices::ImportOffer& offer, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), isFirstRun_(offer.isFirstRun) {
  setObjectName(QStringLiteral("import-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(560);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(14);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->addWidget(new SheetTitleBar(isFirstRun_ ? localized("Import your tovrik configuration?")
                                                 : localized("Replace your configuration with tovrik's?"),
                                      std::nullopt, "square.and.arrow.down", std::nullopt, nullptr, this));
  layout->addWidget(new PlainLabel(importText(isFirstRun_ ? localized("Found a tovrik config at:") : localized("Importing from:")), this));
  auto* source = new PlainLabel(importText(offer.sourceURL.string()), this);
  source->setObjectName(QStringLiteral("import-source"));
  source->setTextInteractionFlags(Qt::TextSelectableByMouse);
  source->setFont(Theme::fixedPitchFont());
  source->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  layout->addWidget(source);

  auto* roots = new QGroupBox(importText(localized("Portfolio roots that will be imported")), this);
  auto* rootsLayout = new QVBoxLayout(roots);
  if (offer.preview.portfolioRoots.empty()) {
    rootsLayout->addWidget(new PlainLabel(importText(localized("(none configured in the tovrik config)")), roots));
  }
  for (const auto& root : offer.preview.portfolioRoots) {
    auto* row = new PlainLabel(importText(root.label + "    " + TWConfig::canonicalPath(root.path)), roots);
    row->setObjectName(QStringLiteral("import-root"));
    rootsLayout->addWidget(row);
  }
  layout->addWidget(roots);

  auto* facts = new QFormLayout();
  const auto& preview = offer.preview;
  facts->addRow(importText(localized("Flutter org")), new PlainLabel(importText(preview.flutter.org.empty() ? "—" : preview.flutter.org), this));
  facts->addRow(importText(localized("Excluded folders")), new PlainLabel(QString::number(preview.excludeDirs.size()), this));
  facts->addRow(importText(localized("Skills")), new PlainLabel(QString::number(preview.skills.size()), this));
  facts->addRow(importText(localized("Play API")), new PlainLabel(enabledText(preview.playApi.enabled), this));
  facts->addRow(importText(localized("Notifications")), new PlainLabel(enabledText(preview.notifications.enabled), this));
  layout->addLayout(facts);
  if (!isFirstRun_) {
    auto* warning = new PlainLabel(
        importText(localized("This replaces every section of your current config.json — portfolio roots, excluded "
                             "folders, skills, Apple/Google settings — with the mapped tovrik values. Settings made "
                             "only in ") +
                   std::string(Brand::displayName) + localized(" are lost.")),
        this);
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("color: rgb(255,149,0);"));
    layout->addWidget(warning);
  }
  auto* readOnly = new PlainLabel(importText(localized("The tovrik file itself is read-only to Tidewell and is never modified.")), this);
  readOnly->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  layout->addWidget(readOnly);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* skip = new QPushButton(importText(isFirstRun_ ? localized("Skip — start empty") : localized("Cancel")), this);
  skip->setObjectName(QStringLiteral("import-skip"));
  skip->setAutoDefault(false);
  auto* confirm = new QPushButton(importText(isFirstRun_ ? localized("Import") : localized("Replace and Import")), this);
  confirm->setObjectName(QStringLiteral("import-confirm"));
  confirm->setDefault(true);
  Theme::styleButton(confirm, Theme::ButtonKind::primary);
  connect(skip, &QPushButton::clicked, this, [this] { answer(false); });
  connect(confirm, &QPushButton::clicked, this, [this] { answer(true); });
  buttons->addWidget(skip);
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
}

void FirstRunImportSheet::reject() {
  // Only the re-import wording lets Escape cancel; the first run must be answered.
  if (!isFirstRun_) answer(false);
}

void FirstRunImportSheet::answer(bool import) {
  for (auto* button : findChildren<QPushButton*>()) button->setEnabled(false);
  auto services = context_.services;
  services->main->post([services, import] {
    if (import) {
      services->acceptImportOffer();
    } else {
      services->dismissImportOffer();
    }
  });
}

}  // namespace tw
