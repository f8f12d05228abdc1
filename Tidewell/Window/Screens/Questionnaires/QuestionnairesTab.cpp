#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTab.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/FlowLayout.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Questionnaires/AgeRatingModal.hpp"
#include "Tidewell/Window/Screens/Questionnaires/DataSafetyModal.hpp"
#include "Tidewell/Window/Screens/Questionnaires/ExportComplianceModal.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"
#include "Tidewell/Window/Screens/Questionnaires/SectionCardView.hpp"
#include "Tidewell/Window/Screens/Questionnaires/SectionGuideModal.hpp"
#include "Tidewell/Window/Screens/Questionnaires/ValidationBannerView.hpp"

namespace tw {

namespace {

void clearLayout(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (auto* widget = item->widget()) {
      // Out of the tree at once, so a lookup by name never finds the old one.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    if (auto* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

QPushButton* tabButton(const std::string& text, const char* symbol, const char* objectName, Theme::ButtonKind kind,
                       QWidget* parent) {
  auto* button = new QPushButton(QString::fromStdString(text), parent);
  if (symbol) button->setIcon(symbolIcon(symbol));
  button->setObjectName(QString::fromLatin1(objectName));
  Theme::styleButton(button, kind);
  return button;
}

Theme::Tone headerStatusTone(const std::string& status) {
  if (status == "drafting") return Theme::Tone::caution;
  if (status == "ready") return Theme::Tone::info;
  if (status == "submitted") return Theme::Tone::positive;
  return Theme::Tone::neutral;
}

}  // namespace

QuestionnairesTab::QuestionnairesTab(std::shared_ptr<AppServices> services, const AppSummary& app,
                                     std::optional<Platform> platform, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<QuestionnairesTabModel>(std::move(services), app, platform)) {
  setObjectName("questionnaires-tab");
  loadedPlatform_ = model_->platform();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* page = new QWidget(scroll);
  page->setMaximumWidth(1100);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 32);
  column->setSpacing(32);

  auto* header = new QFrame(page);
  header->setObjectName("questionnaires-header");
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setSpacing(12);
  Theme::applyCardLook(header, 16);
  badges_ = new QHBoxLayout;
  badges_->setSpacing(8);
  headerColumn->addLayout(badges_);
  lower_ = new QVBoxLayout;
  lower_->setSpacing(12);
  headerColumn->addLayout(lower_);
  column->addWidget(header);

  body_ = new QVBoxLayout;
  body_->setSpacing(16);
  column->addLayout(body_);
  column->addStretch(1);
  scroll->setWidget(page);

  connect(model_.get(), &QuestionnairesTabModel::changed, this, [this] { modelChanged(); });
  render();
}

QuestionnairesTab::~QuestionnairesTab() { model_->stopWatchingAnswerFiles(); }

void QuestionnairesTab::switchPlatform(Platform platform) { model_->switchPlatform(platform); }

void QuestionnairesTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->startWatchingAnswerFiles();
  model_->refresh();
}

void QuestionnairesTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_->stopWatchingAnswerFiles();
}

void QuestionnairesTab::modelChanged() {
  if (model_->platform() != loadedPlatform_) {
    loadedPlatform_ = model_->platform();
    if (isVisible()) model_->refresh();
  }
  presentDialogs();
  presentSheets();
  // A burst of changes draws once.
  if (renderQueued_) return;
  renderQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    renderQueued_ = false;
    render();
  });
}

void QuestionnairesTab::render() {
  renderBadges();
  renderLower();
  renderBody();
}

void QuestionnairesTab::renderBadges() {
  clearLayout(badges_);
  const auto& state = model_->state();
  QWidget* host = this;
  const std::string file = model_->answersFileName();
  auto* title = new CardTitle(
      localized("Questionnaire answers"), "list.clipboard.fill", QColor(88, 86, 214),
      model_->platform() == Platform::ios
          ? localized("App Store Connect's privacy, rights, age rating and encryption forms, answered in ") + file + "."
          : localized("The Play Console's App content declarations, answered in ") + file + ".",
      host);
  title->setObjectName("questionnaires-title");
  badges_->addWidget(title, 1);
  badges_->addSpacing(8);
  if (state) {
    if (state->archetype) {
      auto* archetype = new StatusBadge(QString::fromStdString(localized("archetype: ") + *state->archetype),
                                        Theme::Tone::neutral, std::nullopt, host);
      archetype->setObjectName("questionnaires-archetype");
      badges_->addWidget(archetype);
    }
    auto* status = new StatusBadge(QString::fromStdString(localizedQuestionnaireStatus(state->status)),
                                   headerStatusTone(state->status), std::nullopt, host);
    status->setObjectName("questionnaires-file-status");
    badges_->addWidget(status);
  } else if (!model_->loadError()) {
    auto* pill = makeSkeletonPill(64, 18, host);
    applySkeletonLook(pill, QString::fromStdString(localized("Loading questionnaire status")));
    badges_->addWidget(pill);
  }
}

void QuestionnairesTab::renderLower() {
  clearLayout(lower_);
  const auto& state = model_->state();
  if (state && state->exists) {
    lower_->addWidget(makeActionRow());
    if (auto* banner = makeValidationBanner(*state, model_->strictResult(), model_->answersFileName(), this)) {
      lower_->addWidget(banner);
    }
  } else if (state) {
    lower_->addWidget(makeEmptyState());
  } else if (!model_->loadError()) {
    auto* pill = makeSkeletonPill(300, 22, this);
    applySkeletonLook(pill, QString::fromStdString(localized("Loading questionnaire actions")));
    lower_->addWidget(pill);
  }
}

void QuestionnairesTab::renderBody() {
  clearLayout(body_);
  if (model_->loadError()) {
    body_->addWidget(makeErrorNotice());
  } else if (!model_->state()) {
    body_->addWidget(makeLoadingGrid());
  } else if (model_->state()->exists) {
    body_->addWidget(makeSectionGrid());
  }
}

QWidget* QuestionnairesTab::makeActionRow() {
  auto* host = new QWidget(this);
  host->setObjectName("questionnaires-actions");
  auto* flow = new FlowLayout(8, 8, host);
  flow->setContentsMargins(0, 0, 0, 0);
  const bool idle = model_->injecting().empty();
  const std::string agent = model_->codingAgentName();

  auto* chrome = tabButton(localized("Fill via Chrome"), "sparkles", "questionnaires-fill-chrome",
                           Theme::ButtonKind::primary, host);
  std::string help = localized("Open Chrome via ") + agent +
                     localized(" and fill every section (Save as draft only — never submits).");
  if (model_->missingPreferredAccount()) {
    help += "\n\n" + localized("WARNING: No preferred Google account set in Settings → Google. Chrome may land on "
                               "the wrong account and the app won't be visible.");
    // The orange dot after the label.
    chrome->setText(chrome->text() + QString::fromUtf8("  \u25cf"));
    chrome->setProperty("twWarningDot", true);
  }
  chrome->setToolTip(plainToolTip(help));
  chrome->setEnabled(idle);
  connect(chrome, &QPushButton::clicked, this, [this] { model_->fillViaChrome(); });
  flow->addWidget(chrome);

  auto* reanalyze = tabButton(localized("Reanalyze with AI"), "sparkles", "questionnaires-reanalyze",
                              Theme::ButtonKind::secondary, host);
  reanalyze->setToolTip(plainToolTip(
      localized("Re-run the AI questionnaire skill against the current project code. Overwrites every section.")));
  reanalyze->setEnabled(idle);
  connect(reanalyze, &QPushButton::clicked, this, [this] { model_->setShowReanalyzeConfirm(true); });
  flow->addWidget(reanalyze);

  auto* validate = tabButton(localized(model_->validating() ? "Validating…" : "Validate (strict)"), "checkmark",
                             "questionnaires-validate", Theme::ButtonKind::secondary, host);
  validate->setEnabled(!model_->validating());
  connect(validate, &QPushButton::clicked, this, [this] { model_->validate(); });
  flow->addWidget(validate);

  if (model_->platform() == Platform::ios) flow->addWidget(makeImportButton(host));
  return host;
}

QWidget* QuestionnairesTab::makeImportButton(QWidget* parent) {
  auto* button = tabButton(localized(model_->importing() ? "Importing…" : "Import from ASC"), "square.and.arrow.down",
                           "questionnaires-import-asc", Theme::ButtonKind::secondary, parent);
  button->setEnabled(!model_->importing() && model_->ascKeyPresent());
  button->setToolTip(plainToolTip(
      model_->ascKeyPresent()
          ? localized("Fill age rating, content rights and export compliance from App Store Connect / Info.plist; "
                      "privacy labels are seeded for review")
          : localized("Add an App Store Connect API key first (Settings → Keys & credentials)")));
  connect(button, &QPushButton::clicked, this, [this] { model_->importFromAppStoreConnect(false); });
  return button;
}

QWidget* QuestionnairesTab::makeEmptyState() {
  auto* host = new QWidget(this);
  host->setObjectName("questionnaires-empty");
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const std::string file = model_->answersFileName();
  auto* actions = new QWidget(host);
  auto* flow = new FlowLayout(8, 8, actions);
  flow->setContentsMargins(0, 4, 0, 0);
  auto* fill = tabButton(localized(model_->initializing() ? "Initializing…" : "Fill with AI"), "sparkles",
                         "questionnaires-ai-fill", Theme::ButtonKind::primary, actions);
  fill->setEnabled(!model_->initializing());
  connect(fill, &QPushButton::clicked, this, [this] { model_->createFromTemplateAndFill(); });
  flow->addWidget(fill);
  auto* start = tabButton(localized("Start from a template (no AI)"), nullptr, "questionnaires-start-template",
                          Theme::ButtonKind::secondary, actions);
  start->setEnabled(!model_->initializing());
  start->setToolTip(
      plainToolTip(localized("Create the answers file with sensible defaults; each card then has a click-by-click guide")));
  connect(start, &QPushButton::clicked, this, [this] { model_->createFromTemplate(); });
  flow->addWidget(start);
  if (model_->platform() == Platform::ios) flow->addWidget(makeImportButton(actions));
  column->addWidget(new InlineNotice("doc.badge.plus", Theme::Tone::caution,
                                     localized("No ") + file + localized(" yet."),
                                     localized("Google Play and the App Store require these declarations (data "
                                               "safety, content rating, ads, privacy…) before your app can be "
                                               "published."),
                                     actions, host));
  const std::string skill =
      model_->platform() == Platform::ios ? "/kel-ios-appstore-questionnaires" : "/play-console-questionnaires";
  auto* explanation = new PlainLabel(
      QString::fromStdString(localized("Initializes ") + file + localized(" and runs ") + skill + localized(" in the ") +
                             model_->codingAgentName() +
                             localized(" panel. The skill reads your project code and fills every section.")),
      host);
  explanation->setObjectName("questionnaires-empty-explanation");
  explanation->setWordWrap(true);
  explanation->setFont(Theme::calloutFont());
  explanation->setStyleSheet("color: " + Theme::cssColor(Theme::secondaryText()));
  column->addWidget(explanation);
  if (model_->initError()) {
    auto* failure = new InlineNotice("xmark.octagon.fill", Theme::Tone::critical, *model_->initError(), std::nullopt,
                                     nullptr, host);
    failure->setObjectName("questionnaires-init-error");
    column->addWidget(failure);
  }
  return host;
}

QWidget* QuestionnairesTab::makeErrorNotice() {
  auto* actions = new QWidget(this);
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(8);
  auto* reveal = tabButton(localized("Reveal in Finder"), nullptr, "questionnaires-reveal-file",
                           Theme::ButtonKind::secondary, actions);
  connect(reveal, &QPushButton::clicked, this, [this] {
    const std::string path = (std::filesystem::path(model_->app().path) / model_->answersFileName()).string();
    model_->services()->revealInFinder(path);
  });
  auto* reload = tabButton(localized("Reload"), nullptr, "questionnaires-reload", Theme::ButtonKind::secondary, actions);
  connect(reload, &QPushButton::clicked, this, [this] { model_->refresh(); });
  row->addWidget(reveal);
  row->addWidget(reload);
  row->addStretch(1);
  auto* notice = new InlineNotice(
      "exclamationmark.triangle.fill", Theme::Tone::critical, localized("Couldn't read ") + model_->answersFileName(),
      *model_->loadError() + localized("\n\nFix the JSON in the app's folder, or move the file away to start over."),
      actions, this);
  notice->setObjectName("questionnaires-load-error");
  return notice;
}

QWidget* QuestionnairesTab::makeSectionGrid() {
  auto* host = new QWidget(this);
  host->setObjectName("questionnaires-grid");
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  const bool ios = model_->platform() == Platform::ios;
  column->addWidget(new SectionHeading(localized(ios ? "App Store Connect forms" : "Play Console sections"),
                                       localized("Click any card to see the click-by-click guide for that section."),
                                       nullptr, host));
  auto* cards = new QWidget(host);
  auto* grid = new AdaptiveColumns(320, 4, 12, cards);
  grid->setContentsMargins(0, 0, 0, 0);
  for (const auto& section : model_->sections()) grid->addWidget(new SectionCardView(*model_, section, *model_->state(), cards));
  column->addWidget(cards);
  return host;
}

QWidget* QuestionnairesTab::makeLoadingGrid() {
  auto* host = new QWidget(this);
  host->setObjectName("questionnaires-loading-grid");
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  const bool ios = model_->platform() == Platform::ios;
  column->addWidget(new SectionHeading(localized(ios ? "App Store Connect forms" : "Play Console sections"),
                                       localized("Click any card to see the click-by-click guide for that section."),
                                       nullptr, host));
  auto* cards = new QWidget(host);
  cards->setAccessibleName(
      QString::fromStdString(localized("Loading ") + model_->app().id + localized(" questionnaires")));
  auto* grid = new AdaptiveColumns(320, 4, 12, cards);
  grid->setContentsMargins(0, 0, 0, 0);
  for (const auto& section : model_->sections()) grid->addWidget(new SectionCardSkeleton(*model_, section, cards));
  column->addWidget(cards);
  return host;
}

// ---- Confirmations ----

void QuestionnairesTab::presentDialogs() {
  if (model_->showImportOverwriteConfirm() && !importConfirm_) {
    const auto& skipped = model_->importSkipped();
    std::string names;
    for (const auto& name : skipped) names += (names.empty() ? "" : ", ") + name;
    const std::string title =
        std::to_string(skipped.size()) +
        localized(skipped.size() == 1 ? " section is already filled — overwrite from App Store Connect?"
                                      : " sections are already filled — overwrite from App Store Connect?");
    auto* dialog = new ConfirmDialog(
        {title,
         localized("Kept as-is: ") + names +
             localized(". Overwriting replaces those blocks with what App Store Connect / Info.plist report."),
         localized("Overwrite from ASC"), true},
        "questionnaires-import-overwrite-confirm", this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] { model_->importFromAppStoreConnect(true); });
    connect(dialog, &QDialog::finished, this, [this] { model_->setShowImportOverwriteConfirm(false); });
    importConfirm_ = dialog;
    dialog->open();
  }
  if (model_->showReanalyzeConfirm() && !reanalyzeConfirm_) {
    auto* dialog = new ConfirmDialog(
        {localized("Reanalyze the project and overwrite every block of ") + model_->answersFileName() + "?",
         localized("The skill will run in the ") + model_->codingAgentName() +
             localized(" panel and rewrite each section based on the latest code. Existing answers will be replaced."),
         localized("Reanalyze and overwrite"), true},
        "questionnaires-reanalyze-confirm", this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] { model_->startAgentFill(model_->fillAllFeature()); });
    connect(dialog, &QDialog::finished, this, [this] { model_->setShowReanalyzeConfirm(false); });
    reanalyzeConfirm_ = dialog;
    dialog->open();
  }
}

// ---- Sheets ----

void QuestionnairesTab::closeForm(void (QuestionnairesTabModel::*setter)(bool)) {
  (model_.get()->*setter)(false);
  model_->refresh();
}

void QuestionnairesTab::presentSheets() {
  auto present = [this](QPointer<QDialog>& slot, QDialog* dialog, void (QuestionnairesTabModel::*setter)(bool)) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Dismissed by the platform: the flag only.
    connect(dialog, &QDialog::finished, this, [this, setter] { (model_.get()->*setter)(false); });
    slot = dialog;
    dialog->open();
  };
  if (model_->guideSection() && !guideSheet_) {
    auto* dialog = new SectionGuideModal(*model_, *model_->guideSection(),
                                         [this] { model_->setGuideSection(std::nullopt); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] { model_->setGuideSection(std::nullopt); });
    guideSheet_ = dialog;
    dialog->open();
  } else if (!model_->guideSection() && guideSheet_) {
    guideSheet_->done(QDialog::Rejected);
  }
  if (model_->dataSafetyOpen() && !dataSafetySheet_) {
    present(dataSafetySheet_,
            new DataSafetyModal(model_->services(), model_->app(),
                                [this] { closeForm(&QuestionnairesTabModel::setDataSafetyOpen); }, this),
            &QuestionnairesTabModel::setDataSafetyOpen);
  } else if (!model_->dataSafetyOpen() && dataSafetySheet_) {
    dataSafetySheet_->done(QDialog::Rejected);
  }
  if (model_->ageRatingOpen() && !ageRatingSheet_) {
    present(ageRatingSheet_,
            new AgeRatingModal(*model_, [this] { closeForm(&QuestionnairesTabModel::setAgeRatingOpen); }, this),
            &QuestionnairesTabModel::setAgeRatingOpen);
  } else if (!model_->ageRatingOpen() && ageRatingSheet_) {
    ageRatingSheet_->done(QDialog::Rejected);
  }
  if (model_->exportComplianceOpen() && !exportComplianceSheet_) {
    present(exportComplianceSheet_,
            new ExportComplianceModal(model_->services(), model_->app(),
                                      [this] { closeForm(&QuestionnairesTabModel::setExportComplianceOpen); }, this),
            &QuestionnairesTabModel::setExportComplianceOpen);
  } else if (!model_->exportComplianceOpen() && exportComplianceSheet_) {
    exportComplianceSheet_->done(QDialog::Rejected);
  }
}

}  // namespace tw
