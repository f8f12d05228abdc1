#include "Tidewell/Window/Screens/Deploy/DeployConfirmSheet.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "TWCore/Localization.hpp"
#include "TWDomain/Deploy/DeploySelectionSupport.hpp"
#include "Tidewell/Window/Kit/Controls/TWSlider.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"
#include "Tidewell/Window/Kit/FlowLayout.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployConfirmPlaceholders.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployDiffTable.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployIosSelectionEdits.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionTree.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployUploadPreviewView.hpp"

namespace tw {

namespace {

bool takesUploadKinds(const std::string& laneId) { return laneId == "ios_metadata_only" || laneId == "ios_app_store"; }

QFont sheetMonoFont(const QFont& base) {
  QFont font = Theme::fixedPitchFont();
  if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF());
  else if (base.pixelSize() > 0) font.setPixelSize(base.pixelSize());
  return font;
}

void paint(QWidget* widget, const QColor& colour) {
  widget->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
}

QWidget* section(QVBoxLayout* column, int spacing, QVBoxLayout** inner) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  column->addWidget(box);
  *inner = layout;
  return box;
}

PlainLabel* headline(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(deployText(text), parent);
  label->setFont(Theme::rowTitleFont());
  return label;
}

PlainLabel* sheetCaption(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(deployText(text), parent);
  label->setFont(Theme::captionFont());
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

// A notice row: symbol, then a callout text that wraps.
QWidget* noticeRow(const char* symbol, const QColor& colour, const char* name, PlainLabel** text, QVBoxLayout* column) {
  auto* row = new QWidget;
  row->setObjectName(QString::fromLatin1(name));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new QLabel(row);
  icon->setPixmap(symbolIcon(symbol).pixmap(14, 14));
  icon->setAlignment(Qt::AlignTop);
  layout->addWidget(icon, 0, Qt::AlignTop);
  *text = new PlainLabel(row);
  (*text)->setFont(Theme::calloutFont());
  (*text)->setWordWrap(true);
  paint(*text, colour);
  layout->addWidget(*text, 1);
  column->addWidget(row);
  return row;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::hairline())));
  return line;
}

}  // namespace

std::string DeployConfirmSheet::rolloutText(double percent) {
  const long long whole = std::llround(percent);
  return localized("Ships to ") + std::to_string(whole) + localized("% of users on production");
}

std::string DeployConfirmSheet::commandSummary(const std::string& appId, const DeployLane& lane, bool ios) {
  std::string text = localized("Will run bundle exec fastlane ") + lane.id + localized(" in ") + appId + "/" +
                     (ios ? "ios" : "android") + ".";
  if (lane.id == "metadata_only") text += " " + localized("Listing text + images uploaded; no AAB rebuild.");
  else if (lane.aabAvailable)
    text += " " + (ios ? localized("Builds IPA then uploads to App Store Connect.")
                       : localized("Builds AAB then uploads to Play Console."));
  return text;
}

std::string DeployConfirmSheet::typicalDuration(const std::string& laneId) {
  if (laneId == "metadata_only") return localized("~30s typical");
  if (laneId == "ios_testflight") return localized("~3–6 min build, then TestFlight processes for 10–30 min");
  if (laneId == "ios_metadata_only") return localized("~1–3 min");
  if (laneId == "ios_promote_to_production") return localized("~1 min to submit; Apple review takes 24–48 h");
  if (laneId == "ios_app_store") return localized("~4–7 min");
  return localized("~2–4 min typical");
}

std::optional<std::string> DeployConfirmSheet::laneExplanation(const std::string& laneId) {
  if (laneId == "ios_testflight")
    return localized("After the upload to TestFlight succeeds, Apple processes the build for 10–30 minutes before "
                     "testers can install. The deploy is considered done as soon as pilot returns — processing status "
                     "is visible in App Store Connect → TestFlight.");
  if (laneId == "ios_app_store")
    return localized("This uploads the new binary + listing metadata to App Store Connect as a draft. Nothing is "
                     "submitted for review — use the \"Submit for review\" lane once the draft is ready.");
  if (laneId == "ios_promote_to_production")
    return localized("Terminal action: submits the current App Store Connect draft to Apple for review with automatic "
                     "release on approval. Reviewer rejections cannot be silently reverted. Make sure Privacy Labels, "
                     "Age Rating, and Export Compliance are filled before proceeding.");
  return std::nullopt;
}

DeployConfirmSheet::DeployConfirmSheet(DeployTabModel& model, DeployLane lane, QWidget* parent)
    : QDialog(parent), model_(model), lane_(std::move(lane)), platform_(DeployTabModel::lanePlatform(lane_.id)) {
  setObjectName(QStringLiteral("deploy-confirm-sheet"));
  setWindowTitle(deployText(localized("Deploy ") + lane_.label));
  setModal(true);
  seenAdvice_ = model_.iosAdvice();
  build();
  // With no preflight result yet, the preflight runs first: Deploy waits for it (or a skip).
  if (!model_.preflight() && !model_.preflightRunning()) model_.runPreflight();
  modelWatch_ = connect(&model_, &DeployTabModel::changed, this, [this] { recompute(); });
  loadContext();
  recompute();
  if (typed_) QTimer::singleShot(0, typed_, [field = typed_] { field->setFocus(); });
}

DeployConfirmSheet::~DeployConfirmSheet() { disconnect(modelWatch_); }

void DeployConfirmSheet::reject() {
  // While a start is under way the sheet stays: Escape and Cancel do nothing. A start that
  // succeeded returns the lane, and then the tab closes the sheet.
  if (starting_ && model_.pickedLane()) return;
  QDialog::reject();
}

QWidget* DeployConfirmSheet::buildTitleBar() {
  const AppSummary app = model_.app();
  QWidget* badge = nullptr;
  if (lane_.destructive) {
    std::string word = TW_L("destructive", "Pill on a deploy lane that cannot be undone");
    if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    badge = new StatusBadge(deployText(word), Theme::Tone::critical);
    badge->setObjectName(QStringLiteral("deploy-confirm-destructive"));
  }
  auto* bar = new SheetTitleBar(localized("Deploy ") + app.name + localized(" to ") + lane_.label + "?",
                                commandSummary(app.id, lane_, platform_ == Platform::ios),
                                lane_.destructive ? "exclamationmark.triangle.fill" : "arrow.up.circle.fill",
                                Theme::toneColor(lane_.destructive ? Theme::Tone::critical : Theme::Tone::caution), badge,
                                this);
  bar->setObjectName(QStringLiteral("deploy-confirm-title"));
  return bar;
}

void DeployConfirmSheet::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  column->addWidget(buildTitleBar());
  column->addWidget(divider(this));

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("deploy-confirm-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setMaximumHeight(400);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("deploy-confirm-body"));
  auto* main = new QVBoxLayout(body);
  main->setContentsMargins(0, 2, 0, 2);
  main->setSpacing(14);

  diff_ = new DeployDiffTable(body);
  main->addWidget(diff_);
  if (platform_ == Platform::ios && lane_.aabAvailable) buildIosIdentity(main);
  if (lane_.aabAvailable) buildVersionBump(main);
  if (takesUploadKinds(lane_.id)) buildUploadCategories(main);
  buildSelectionDisclosure(main);
  if (lane_.id == "production") buildRollout(main);
  if (platform_ == Platform::android) {
    previewSkeleton_ = makeUploadPreviewSkeleton(body);
    main->addWidget(previewSkeleton_);
    preview_ = new DeployUploadPreviewView(body);
    preview_->hide();
    main->addWidget(preview_);
  }
  if (const auto explanation = laneExplanation(lane_.id)) {
    const bool red = lane_.id == "ios_promote_to_production";
    const QColor tint = Theme::toneColor(red ? Theme::Tone::critical : Theme::Tone::info);
    auto* panel = new TintedPanel(tint, 12, body);
    panel->setObjectName(QStringLiteral("deploy-confirm-lane-explanation"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = new QLabel(panel);
    icon->setFixedWidth(18);
    icon->setPixmap(symbolIcon(red ? "exclamationmark.octagon.fill" : "info.circle.fill").pixmap(16, 16));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new PlainLabel(deployText(*explanation), panel);
    text->setFont(Theme::calloutFont());
    text->setForegroundRole(QPalette::PlaceholderText);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    panel->content()->addLayout(row);
    main->addWidget(panel);
  }
  buildNotices(main);
  main->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  column->addWidget(divider(this));
  column->addWidget(buildFooter());
  setFixedWidth(560);
}

void DeployConfirmSheet::buildIosIdentity(QVBoxLayout* column) {
  // The IPA's build identity: the pubspec version, the one App Store Connect asks to match, or
  // one typed by hand; pubspec.yaml is never touched by the last two.
  QVBoxLayout* stack = nullptr;
  QWidget* box = section(column, 8, &stack);
  box->setObjectName(QStringLiteral("deploy-confirm-ios-identity"));
  stack->addWidget(headline(localized("Version"), box));
  iosPills_ = new QWidget(box);
  iosPills_->setObjectName(QStringLiteral("deploy-confirm-ios-advice"));
  new FlowLayout(8, 4, iosPills_);
  stack->addWidget(iosPills_);
  // Options in the order of the choices they stand for: pubspec, match App Store Connect, custom.
  // The first two read their versions once the plan and the advice are known.
  iosChoice_ = new RadioPicker(
      QString(),
      {[this] { return QVariant(iosChoiceIndex_); },
       [this](const QVariant& value) {
         iosChoiceIndex_ = value.toInt();
         iosChoiceTouched_ = true;
         recompute();
       }},
      8,
      {{QString(), QVariant(0)},
       {QString(), QVariant(1)},
       {deployText(TW_L("custom", "Deploy: iOS build identity option — a version typed by hand")), QVariant(2)}},
      box);
  iosChoice_->setObjectName(QStringLiteral("deploy-confirm-ios-version-choice"));
  iosChoice_->setAccessibleName(deployText(localized("iOS build identity")));
  iosChoice_->titleLabel()->hide();
  stack->addWidget(iosChoice_);
  auto* customRow = new QHBoxLayout;
  customRow->setSpacing(8);
  iosCustom_ = new QLineEdit(box);
  iosCustom_->setObjectName(QStringLiteral("deploy-confirm-ios-custom-version"));
  iosCustom_->setAccessibleName(deployText(localized("Custom iOS version")));
  iosCustom_->setPlaceholderText(QStringLiteral("1.0.0+18"));
  iosCustom_->setFont(sheetMonoFont(Theme::calloutFont()));
  iosCustom_->setFixedWidth(140);
  customRow->addWidget(iosCustom_);
  iosNote_ = sheetCaption("", box);
  iosNote_->setObjectName(QStringLiteral("deploy-confirm-ios-note"));
  customRow->addWidget(iosNote_, 1);
  stack->addLayout(customRow);
  iosError_ = new PlainLabel(box);
  iosError_->setObjectName(QStringLiteral("deploy-confirm-ios-error"));
  iosError_->setFont(Theme::calloutFont());
  iosError_->setWordWrap(true);
  paint(iosError_, Theme::toneColor(Theme::Tone::critical));
  stack->addWidget(iosError_);
  connect(iosCustom_, &QLineEdit::textChanged, this, [this] { recompute(); });
}

void DeployConfirmSheet::buildVersionBump(QVBoxLayout* column) {
  QVBoxLayout* stack = nullptr;
  bumpSection_ = section(column, 8, &stack);
  bumpSection_->setObjectName(QStringLiteral("deploy-confirm-version-bump"));
  auto* toggleRow = new QHBoxLayout;
  toggleRow->setSpacing(8);
  bump_ = new QCheckBox(deployText(localized("Bump version")), bumpSection_);
  bump_->setObjectName(QStringLiteral("deploy-confirm-bump-version"));
  bump_->setFont(Theme::rowTitleFont());
  bump_->setChecked(lane_.defaultBump);
  toggleRow->addWidget(bump_);
  customBadge_ = new StatusBadge(deployText(localized("(custom)")), Theme::Tone::caution, std::nullopt, bumpSection_);
  customBadge_->setObjectName(QStringLiteral("deploy-confirm-custom-badge"));
  toggleRow->addWidget(customBadge_);
  toggleRow->addStretch(1);
  stack->addLayout(toggleRow);

  versionRow_ = new QWidget(bumpSection_);
  auto* row = new QHBoxLayout(versionRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const QFont mono = sheetMonoFont(Theme::calloutFont());
  versionBefore_ = new PlainLabel(versionRow_);
  versionBefore_->setObjectName(QStringLiteral("deploy-confirm-version-before"));
  QFont struck = mono;
  struck.setStrikeOut(true);
  versionBefore_->setFont(struck);
  versionBefore_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(versionBefore_);
  auto* arrow = new PlainLabel(QStringLiteral("→"), versionRow_);
  arrow->setFont(mono);
  row->addWidget(arrow);
  version_ = new QLineEdit(versionRow_);
  version_->setObjectName(QStringLiteral("deploy-confirm-version"));
  version_->setFont(mono);
  version_->setFixedWidth(140);
  row->addWidget(version_);
  resetVersion_ = new QPushButton(deployText(localized("reset")), versionRow_);
  resetVersion_->setObjectName(QStringLiteral("deploy-confirm-reset-version"));
  resetVersion_->setFlat(true);
  resetVersion_->setAutoDefault(false);
  row->addWidget(resetVersion_);
  row->addStretch(1);
  stack->addWidget(versionRow_);
  versionError_ = new PlainLabel(bumpSection_);
  versionError_->setObjectName(QStringLiteral("deploy-confirm-version-error"));
  versionError_->setFont(Theme::calloutFont());
  versionError_->setWordWrap(true);
  paint(versionError_, Theme::toneColor(Theme::Tone::critical));
  stack->addWidget(versionError_);
  connect(bump_, &QCheckBox::toggled, this, [this] { recompute(); });
  connect(version_, &QLineEdit::textChanged, this, [this] { recompute(); });
  connect(resetVersion_, &QPushButton::clicked, this, [this] {
    if (const auto plan = currentPlan()) version_->setText(deployText(plan->version.autoBumped));
  });
}

void DeployConfirmSheet::buildUploadCategories(QVBoxLayout* column) {
  QVBoxLayout* stack = nullptr;
  QWidget* box = section(column, 6, &stack);
  box->setObjectName(QStringLiteral("deploy-confirm-what-to-upload"));
  stack->addWidget(headline(localized("What to upload"), box));
  metadata_ = new QCheckBox(deployText(localized("Listing metadata (name, subtitle, description, keywords, …)")), box);
  metadata_->setObjectName(QStringLiteral("deploy-confirm-upload-metadata"));
  metadata_->setChecked(true);
  stack->addWidget(metadata_);
  screenshots_ = new QCheckBox(deployText(localized("Screenshots (all device sizes on disk)")), box);
  screenshots_->setObjectName(QStringLiteral("deploy-confirm-upload-screenshots"));
  screenshots_->setChecked(true);
  stack->addWidget(screenshots_);
  categoriesHint_ = sheetCaption(localized("Unticked categories clear their rows in the fine-grained selection below."), box);
  categoriesHint_->setObjectName(QStringLiteral("deploy-confirm-categories-hint"));
  stack->addWidget(categoriesHint_);
  nothingToUpload_ = new PlainLabel(deployText(localized("Pick at least one item, or cancel.")), box);
  nothingToUpload_->setObjectName(QStringLiteral("deploy-confirm-nothing-to-upload"));
  nothingToUpload_->setFont(Theme::calloutFont());
  paint(nothingToUpload_, Theme::toneColor(Theme::Tone::critical));
  stack->addWidget(nothingToUpload_);
  // A toggle rewrites the App Store rows of the selection once the inventory is there.
  const auto react = [this](void (*apply)(UploadSelection&, const DeployInventoryBuilder::DeployInventory&, bool)) {
    return [this, apply](bool on) {
      if (selection_ && context_ && context_->inventory) apply(*selection_, *context_->inventory, on);
      recompute();
    };
  };
  connect(metadata_, &QCheckBox::toggled, this, react(&DeploySelectionEdits::applyMetadataCategory));
  connect(screenshots_, &QCheckBox::toggled, this, react(&DeploySelectionEdits::applyScreenshotsCategory));
}

void DeployConfirmSheet::buildSelectionDisclosure(QVBoxLayout* column) {
  disclosure_ = new QWidget;
  auto* stack = new QVBoxLayout(disclosure_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  disclosureButton_ = new QPushButton(disclosure_);
  disclosureButton_->setObjectName(QStringLiteral("deploy-confirm-show-selection"));
  disclosureButton_->setFlat(true);
  disclosureButton_->setAutoDefault(false);
  auto* label = new QHBoxLayout(disclosureButton_);
  label->setContentsMargins(4, 4, 4, 4);
  disclosureTitle_ = new PlainLabel(disclosureButton_);
  disclosureTitle_->setFont(Theme::rowTitleFont());
  label->addWidget(disclosureTitle_);
  label->addStretch(1);
  disclosureSummary_ = new PlainLabel(disclosureButton_);
  disclosureSummary_->setObjectName(QStringLiteral("deploy-confirm-selection-summary"));
  disclosureSummary_->setFont(Theme::captionFont());
  disclosureSummary_->setForegroundRole(QPalette::PlaceholderText);
  label->addWidget(disclosureSummary_);
  disclosureButton_->setMinimumHeight(disclosureTitle_->sizeHint().height() + 8);
  stack->addWidget(disclosureButton_);
  disclosureBody_ = new QWidget(disclosure_);
  disclosureBody_->setObjectName(QStringLiteral("deploy-confirm-selection-body"));
  auto* body = new QVBoxLayout(disclosureBody_);
  body->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(disclosureBody_);
  connect(disclosureButton_, &QPushButton::clicked, this, [this] { toggleSelectionTree(); });
  column->addWidget(disclosure_);
}

void DeployConfirmSheet::buildRollout(QVBoxLayout* column) {
  QVBoxLayout* stack = nullptr;
  QWidget* box = section(column, 4, &stack);
  box->setObjectName(QStringLiteral("deploy-confirm-rollout"));
  auto* top = new QHBoxLayout;
  top->addWidget(headline(localized("Staged rollout"), box));
  top->addStretch(1);
  rolloutValue_ = new PlainLabel(box);
  rolloutValue_->setObjectName(QStringLiteral("deploy-confirm-rollout-value"));
  rolloutValue_->setFont(Theme::metricSmallFont());
  paint(rolloutValue_, Theme::toneColor(Theme::Tone::accent));
  top->addWidget(rolloutValue_);
  stack->addLayout(top);
  rollout_ = new TWSlider(
      Binding<double>{[this] { return rolloutPct_; },
                      [this](const double& value) {
                        rolloutPct_ = value;
                        recompute();
                      }},
      5, 100, 5, box);
  rollout_->setObjectName(QStringLiteral("deploy-confirm-rollout-pct"));
  rollout_->setAccessibleName(deployText(localized("Staged rollout")));
  stack->addWidget(rollout_);
  stack->addWidget(sheetCaption(localized("Share of Android users who get this update now; raise it later in Play Console. "
                                     "100% = everyone. Range 5%–100% in 5% steps."),
                           box));
  rolloutNote_ = sheetCaption("", box);
  rolloutNote_->setObjectName(QStringLiteral("deploy-confirm-rollout-note"));
  stack->addWidget(rolloutNote_);
}

void DeployConfirmSheet::buildNotices(QVBoxLayout* column) {
  floorNotice_ = noticeRow("arrow.up.to.line", Theme::toneColor(Theme::Tone::caution), "deploy-confirm-floor-notice",
                           &floorText_, column);
  PlainLabel* running = nullptr;
  preflightRunning_ = noticeRow("hourglass", Theme::secondaryText(), "deploy-confirm-preflight-running", &running, column);
  running->setText(deployText(localized("preflight: running… (Deploy enables when it finishes)")));
  buildPreflightAndConfirmation(column);
  selectionLoading_ = makeSelectionLoadingBars(nullptr);
  column->addWidget(selectionLoading_);
  selectionNotice_ = noticeRow("exclamationmark.triangle.fill", Theme::toneColor(Theme::Tone::caution),
                               "deploy-confirm-selection-notice", &selectionText_, column);
  screenshotNotice_ = noticeRow("photo.on.rectangle.angled", Theme::secondaryText(), "deploy-confirm-screenshot-notice",
                                &screenshotText_, column);
  releaseNotesNotice_ = noticeRow("text.badge.plus", Theme::secondaryText(), "deploy-confirm-release-notes-notice",
                                  &releaseNotesText_, column);
  errorSlot_ = new QVBoxLayout;
  errorSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(errorSlot_);
}

void DeployConfirmSheet::buildPreflightAndConfirmation(QVBoxLayout* column) {
  auto* panel = new TintedPanel(Theme::toneColor(Theme::Tone::caution), 12);
  panel->setObjectName(QStringLiteral("deploy-confirm-preflight-panel"));
  panel->content()->setSpacing(4);
  preflightPanel_ = panel;
  preflight_ = new PlainLabel(panel);
  preflight_->setObjectName(QStringLiteral("deploy-confirm-preflight"));
  preflight_->setFont(Theme::calloutFont());
  preflight_->setWordWrap(true);
  preflight_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  panel->content()->addWidget(preflight_);
  skipPreflight_ = new QCheckBox(deployText(localized("Preflight is failing — skip it (deploy may also fail)")), panel);
  skipPreflight_->setObjectName(QStringLiteral("deploy-confirm-skip-preflight"));
  panel->content()->addSpacing(2);
  panel->content()->addWidget(skipPreflight_);
  connect(skipPreflight_, &QCheckBox::toggled, this, [this] { recompute(); });
  column->addWidget(panel);

  if (!lane_.destructive) return;
  QVBoxLayout* stack = nullptr;
  QWidget* box = section(column, 4, &stack);
  box->setObjectName(QStringLiteral("deploy-confirm-typed"));
  typePrompt_ = new QLabel(box);
  typePrompt_->setObjectName(QStringLiteral("deploy-confirm-type-prompt"));
  // Rich text only to set the word off; every part is escaped, so nothing in it is markup.
  typePrompt_->setTextFormat(Qt::RichText);
  typePrompt_->setFont(Theme::calloutFont());
  typePrompt_->setWordWrap(true);
  stack->addWidget(typePrompt_);
  typed_ = new QLineEdit(box);
  typed_->setObjectName(QStringLiteral("deploy-type-to-confirm"));
  typed_->setFont(Theme::fixedPitchFont());
  stack->addWidget(typed_);
  connect(typed_, &QLineEdit::textChanged, this, [this] { recompute(); });
}

QWidget* DeployConfirmSheet::buildFooter() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 0, 0, 0);
  auto* clock = new QLabel(footer);
  clock->setPixmap(symbolIcon("clock").pixmap(12, 12));
  row->addWidget(clock);
  auto* duration = sheetCaption(typicalDuration(lane_.id), footer);
  duration->setObjectName(QStringLiteral("deploy-confirm-duration"));
  duration->setWordWrap(false);
  row->addWidget(duration);
  row->addStretch(1);
  cancel_ = new QPushButton(deployText(localized("Cancel")), footer);
  cancel_->setObjectName(QStringLiteral("deploy-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &DeployConfirmSheet::reject);
  row->addWidget(cancel_);
  confirm_ = new QPushButton(deployText(localized("Deploy ") + lane_.label), footer);
  confirm_->setObjectName(QStringLiteral("deploy-confirm"));
  Theme::styleButton(confirm_, lane_.destructive ? Theme::ButtonKind::destructive : Theme::ButtonKind::primary);
  connect(confirm_, &QPushButton::clicked, this, [this] { deploy(); });
  // Return in the confirmation field starts nothing: only the button deploys.
  cancel_->setAutoDefault(false);
  confirm_->setAutoDefault(false);
  row->addWidget(confirm_);
  return footer;
}

void DeployConfirmSheet::loadContext() {
  DeployPlanner::Context::Sources sources;
  sources.app = model_.app();
  sources.platform = platform_;
  sources.lane = lane_;
  sources.ascCacheFolder = model_.backend().ascCacheFolder;
  auto locks = model_.backend().locks;
  OffGuiRunner::shared().run<DeployPlanner::Context>(
      this, "context",
      [sources, locks](std::stop_token) mutable {
        sources.locks = locks.get();
        return DeployPlanner::Context::load(sources);
      },
      [this](DeployPlanner::Context context) {
        context_ = std::move(context);
        // The first selection ticks what is on disk; on Android production it starts empty.
        if (!selection_ && context_->inventory)
          selection_ = DeploySelectionSupport::defaultSelection(*context_->inventory, platform_ == Platform::android,
                                                                lane_.aabAvailable, lane_.id != "production");
        // A version typed before the context arrived stays.
        if (version_ && version_->text().isEmpty()) {
          if (const auto plan = currentPlan()) {
            const QSignalBlocker blocker(version_);
            version_->setText(deployText(plan->version.autoBumped));
          }
        }
        chooseIosIdentity();
        recompute();
      });
}

void DeployConfirmSheet::setIosChoice(int index) {
  iosChoiceIndex_ = index;
  iosChoice_->refresh();
}

void DeployConfirmSheet::chooseIosIdentity() {
  if (!iosChoice_ || !context_) return;
  const auto& advice = model_.iosAdvice() ? model_.iosAdvice() : context_->iosAdvice;
  const bool target = advice && advice->matchAsc;
  if (!iosChoiceTouched_) setIosChoice(target ? 1 : 0);
  if (iosCustom_->text().isEmpty()) {
    const QSignalBlocker blocker(iosCustom_);
    if (target) {
      iosCustom_->setText(deployText(IosVersionAdvice::versionString(advice->matchAsc->name, advice->matchAsc->build)));
    } else if (const auto plan = currentPlan()) {
      iosCustom_->setText(deployText(plan->version.autoBumped));
    }
  }
}

DeployDiffInput DeployConfirmSheet::diffInput(const DeployPlanner::Plan* plan) const {
  DeployDiffInput in;
  in.platform = platform_;
  in.laneId = lane_.id;
  in.laneBuilds = lane_.aabAvailable;
  in.bump = bump_ && bump_->isChecked();
  in.plan = plan;
  if (context_) in.playLiveVersionCode = context_->playLiveVersionCode;
  if (metadata_) in.uploadMetadata = metadata_->isChecked();
  if (screenshots_) in.uploadScreenshots = screenshots_->isChecked();
  if (selection_) in.selectionSummary = selectionSummaryText();
  return in;
}

DeployPlanner::Input DeployConfirmSheet::input() const {
  DeployPlanner::Input in;
  in.lane = lane_;
  in.platform = platform_;
  if (bump_) in.bump = bump_->isChecked();
  if (iosChoice_) {
    in.iosChoice = iosChoiceIndex_ == 1   ? IosVersionChoice::matchAsc
                   : iosChoiceIndex_ == 2 ? IosVersionChoice::custom
                                                     : IosVersionChoice::pubspec;
    in.iosCustom = iosCustom_->text().toStdString();
  }
  if (version_) in.versionInput = version_->text().toStdString();
  in.rolloutPct = rolloutPct_;
  in.skipPreflight = skipPreflight_->isChecked();
  if (metadata_) in.uploadMetadata = metadata_->isChecked();
  if (screenshots_) in.uploadScreenshots = screenshots_->isChecked();
  in.selection = selection_;
  if (typed_) in.typed = typed_->text().toStdString();
  return in;
}

std::optional<DeployPlanner::Plan> DeployConfirmSheet::currentPlan() const {
  if (!context_) return std::nullopt;
  // Lanes, lock, preflight and the iOS advice come live from the tab.
  DeployPlanner::Context live = *context_;
  if (model_.lanesLoaded()) live.lanes = model_.platformLanes();
  live.lock = model_.lock();
  live.preflightOk = model_.preflight() ? std::optional<bool>(model_.preflight()->ok) : std::nullopt;
  live.preflightRunning = model_.preflightRunning();
  if (model_.iosAdvice()) live.iosAdvice = model_.iosAdvice();
  return DeployPlanner::plan(input(), live);
}

bool DeployConfirmSheet::canDeploy() const {
  if (starting_) return false;
  const auto plan = currentPlan();
  // The lane and lock pre-gates do not hold the button: the deploy service refuses such a start
  // and its reason is shown.
  if (!plan || !plan->gatesPass()) return false;
  const bool preflightPassed = model_.preflight() && model_.preflight()->ok && !model_.preflightRunning();
  return preflightPassed || skipPreflight_->isChecked();
}

std::string DeployConfirmSheet::selectionSummaryText() const {
  if (!context_ || !context_->inventory || !selection_) return {};
  return platform_ == Platform::ios ? DeploySelectionSupport::selectionSummaryIos(*selection_, *context_->inventory)
                                    : DeploySelectionSupport::selectionSummaryAndroid(*selection_, *context_->inventory);
}

std::optional<DeployUploadPreview> DeployConfirmSheet::uploadPreview() const {
  if (!context_ || !context_->inventory || !selection_) return std::nullopt;
  DeployUploadPreview preview;
  preview.laneID = lane_.id;
  if (lane_.id == "production") preview.rolloutPct = static_cast<int>(rolloutPct_);
  preview.selection = *selection_;
  preview.inventory = *context_->inventory;
  return preview;
}

std::string DeployConfirmSheet::selectionBlockMessage(const DeployPlanner::Plan& plan) const {
  const std::string nothing = localized("Nothing selected — open Fine-grained deploy selection and pick at least one item "
                                        "(AAB, text, image, or changelog) to deploy.");
  if (lane_.id != "production") return nothing;
  if (!context_ || !context_->inventory) return localized("Loading production deploy selections…");
  return plan.contractSupported ? nothing : localized("Production requires a supported fine-grained deploy contract.");
}

void DeployConfirmSheet::toggleSelectionTree() {
  showTree_ = !showTree_;
  recompute();
}

void DeployConfirmSheet::updateSelectionDisclosure(const DeployPlanner::Plan* plan) {
  const bool android = platform_ == Platform::android;
  const bool wanted = plan ? plan->wantsInventory : android || takesUploadKinds(lane_.id);
  const bool contractSupported = plan && plan->contractSupported;
  disclosure_->setVisible(wanted);
  disclosureTitle_->setText(deployText((showTree_ ? "▾" : "▸") + localized(" Fine-grained deploy selection")));
  disclosureSummary_->setText(deployText(selectionSummaryText()));
  const bool inventory = context_ && context_->inventory;
  std::string state = "none";
  std::string noticeTitle;
  if (showTree_ && inventory && !contractSupported) {
    const std::string& message = context_->inventory->contract.message;
    noticeTitle = (android ? localized("Subset deploys disabled — ") : localized("Fine-grained deploys disabled — ")) +
                  (message.empty() ? localized("Fastfile contract not detected.") : message);
    state = "notice:" + noticeTitle;
  } else if (showTree_ && !inventory) {
    state = "skeleton";
  } else if (showTree_ && contractSupported && selection_) {
    state = "tree";
  }
  disclosureBody_->setVisible(state != "none");
  if (state == disclosureState_) {
    if (tree_ && !treeEditing_) tree_->refresh();
    return;
  }
  disclosureState_ = state;
  tree_ = nullptr;
  for (QWidget* old : disclosureBody_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  auto* body = static_cast<QVBoxLayout*>(disclosureBody_->layout());
  if (state == "skeleton") {
    body->addWidget(makeSelectionTreeSkeleton(android, disclosureBody_));
  } else if (state == "tree") {
    auto* panel = new TintedPanel(std::nullopt, 8, disclosureBody_);
    tree_ = new DeploySelectionTree(
        android, model_.app().path, *context_->inventory, [this] { return selection_.value_or(UploadSelection{}); },
        [this](UploadSelection edited) {
          selection_ = std::move(edited);
          treeEditing_ = true;
          recompute();
          treeEditing_ = false;
        },
        lane_.aabAvailable, true, panel);
    panel->content()->addWidget(tree_);
    body->addWidget(panel);
  } else if (state != "none") {
    auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution, noticeTitle, std::nullopt,
                                    nullptr, disclosureBody_);
    notice->setObjectName(QStringLiteral("deploy-confirm-contract-notice"));
    body->addWidget(notice);
  }
}

void DeployConfirmSheet::updateVersionBump(const DeployPlanner::Plan* plan) {
  if (!bumpSection_) return;
  // On iOS the bump belongs to the pubspec identity only.
  bumpSection_->setVisible(!iosChoice_ || iosChoiceIndex_ == 0);
  const bool bumping = bump_->isChecked();
  versionRow_->setVisible(bumping);
  const bool custom = plan && plan->version.isCustom;
  customBadge_->setVisible(custom);
  resetVersion_->setVisible(custom);
  if (plan) {
    versionBefore_->setText(deployText(plan->version.before));
    version_->setPlaceholderText(deployText(plan->version.autoBumped));
  }
  const bool error = bumping && plan && plan->version.error;
  versionError_->setVisible(error);
  if (error) versionError_->setText(deployText(*plan->version.error));
}

void DeployConfirmSheet::updatePreflight() {
  const bool running = model_.preflightRunning();
  const auto& result = model_.preflight();
  const bool passed = result && result->ok && !running;
  preflightRunning_->setVisible(running);
  // A missing result that is not coming (the run failed) also offers the skip: Deploy waits for a
  // passing preflight or for the person's choice.
  preflightPanel_->setVisible(!running && !passed);
  if (!result) {
    preflight_->setText(deployText(localized("Preflight has not run yet: Deploy waits for it, or skip it.")));
  } else if (!result->ok) {
    std::string text = localized("Preflight failed:");
    for (const auto& check : result->checks) {
      if (check.ok) continue;
      text += "\n• " + (check.message.empty() ? check.name : check.message);
      if (check.fix) text += "\n   " + localized("fix: ") + *check.fix;
    }
    preflight_->setText(deployText(text));
  }
  skipPreflight_->setText(deployText(result ? localized("Preflight is failing — skip it (deploy may also fail)")
                                            : localized("Skip preflight for this deploy")));
  if (passed && skipPreflight_->isChecked()) {
    const QSignalBlocker blocker(skipPreflight_);
    skipPreflight_->setChecked(false);
  }
}

void DeployConfirmSheet::updateNotices(const DeployPlanner::Plan* plan) {
  floorNotice_->setVisible(plan && plan->version.floorNotice);
  if (plan && plan->version.floorNotice) floorText_->setText(deployText(*plan->version.floorNotice));

  const bool blocks = plan ? plan->selectionBlocks : lane_.id == "production";
  const bool loadingBars = blocks && lane_.id == "production" && !context_;
  selectionLoading_->setVisible(loadingBars);
  selectionNotice_->setVisible(blocks && !loadingBars && plan);
  if (plan && blocks) selectionText_->setText(deployText(selectionBlockMessage(*plan)));

  std::optional<std::string> shots;
  std::optional<std::string> notes;
  if (context_ && context_->inventory && selection_) {
    const bool android = platform_ == Platform::android;
    shots = DeploySelectionSupport::screenshotWidening(*selection_, *context_->inventory, android);
    notes = DeploySelectionSupport::releaseNotesWidening(*selection_, *context_->inventory, android);
  }
  screenshotNotice_->setVisible(shots.has_value());
  if (shots) screenshotText_->setText(deployText(*shots));
  releaseNotesNotice_->setVisible(notes.has_value());
  if (notes) releaseNotesText_->setText(deployText(*notes));

  if (error_ && (!errorMsg_ || error_->titleLabel()->text() != deployText(*errorMsg_))) {
    error_->deleteLater();
    error_ = nullptr;
  }
  if (errorMsg_ && !error_) {
    error_ = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical, *errorMsg_, std::nullopt, nullptr,
                              errorSlot_->parentWidget());
    error_->setObjectName(QStringLiteral("deploy-confirm-error"));
    errorSlot_->addWidget(error_);
  }
}

void DeployConfirmSheet::recompute() {
  // A new advice from the tab picks the identity again until the person has chosen one.
  if (model_.iosAdvice() != seenAdvice_) {
    seenAdvice_ = model_.iosAdvice();
    if (iosChoice_ && !iosChoiceTouched_) {
      const bool target = seenAdvice_ && seenAdvice_->matchAsc;
      setIosChoice(target ? 1 : 0);
      if (target) {
        const QSignalBlocker blocker(iosCustom_);
        iosCustom_->setText(deployText(IosVersionAdvice::versionString(seenAdvice_->matchAsc->name, seenAdvice_->matchAsc->build)));
      }
    }
  }
  const auto plan = currentPlan();
  const DeployPlanner::Plan* planned = plan ? &*plan : nullptr;
  updateSelectionDisclosure(planned);
  diff_->setRows(deployDiffRows(diffInput(planned)));
  updateVersionBump(planned);
  if (categoriesHint_) {
    categoriesHint_->setVisible(!(metadata_->isChecked() && screenshots_->isChecked()));
    nothingToUpload_->setVisible(plan && plan->nothingToUpload);
  }
  if (rollout_) {
    rolloutValue_->setText(deployText(std::to_string(static_cast<int>(rolloutPct_)) + "%"));
    rolloutNote_->setText(deployText(rolloutText(rolloutPct_)));
  }
  if (preview_) {
    const auto preview = uploadPreview();
    previewSkeleton_->setVisible(!context_);
    preview_->setVisible(preview.has_value());
    if (preview) preview_->setPreview(*preview);
  }
  updatePreflight();
  updateNotices(planned);

  if (plan && typePrompt_) {
    QString prompt = deployText(localized("Type ")).toHtmlEscaped() +
                     QStringLiteral("<b style=\"color:%1\">%2</b>")
                         .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical)),
                              deployText(plan->confirmWord).toHtmlEscaped()) +
                     deployText(localized(" to confirm:")).toHtmlEscaped();
    if (rollout_) prompt += deployText(" — " + rolloutText(rolloutPct_)).toHtmlEscaped();
    typePrompt_->setText(prompt);
    typed_->setPlaceholderText(deployText(plan->confirmWord));
    typed_->setAccessibleName(deployText(localized("Type ") + plan->confirmWord + localized(" to confirm")));
    typed_->setStyleSheet(plan->typedMatches ? QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 5px; }")
                                                   .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::positive)))
                                             : QString());
  }
  if (iosChoice_) {
    const auto& advice = model_.iosAdvice() ? model_.iosAdvice() : (context_ ? context_->iosAdvice : std::nullopt);
    const bool target = advice && advice->matchAsc;
    std::string pubspec = "pubspec";
    if (plan) pubspec += " (" + plan->version.before + (bump_ && bump_->isChecked() ? " → " + plan->version.after : "") + ")";
    iosChoice_->radioOptions()[0]->setText(deployText(pubspec));
    iosChoice_->radioOptions()[1]->setText(deployText(target ? localized("match ASC (") + advice->matchAsc->name + localized(", build ") +
                                                       std::to_string(advice->matchAsc->build) + ")"
                                                 : localized("match ASC (no mismatch)")));
    auto* pills = static_cast<FlowLayout*>(iosPills_->layout());
    if (!pillsDrawn_ || pillsFor_ != advice) {
      pillsDrawn_ = true;
      pillsFor_ = advice;
      while (QLayoutItem* item = pills->takeAt(0)) {
        delete item->widget();
        delete item;
      }
    }
    if (advice && pills->count() == 0) {
      for (const auto& pill : advice->pills) {
        const Theme::Tone tone = pill.tone == IosVersionAdvice::Tone::warn    ? Theme::Tone::caution
                                 : pill.tone == IosVersionAdvice::Tone::muted ? Theme::Tone::neutral
                                                                              : Theme::Tone::info;
        auto* badge = new StatusBadge(deployText(pill.text), tone, std::nullopt, iosPills_);
        badge->setToolTip(plainToolTip(deployText(pill.help)));
        pills->addWidget(badge);
      }
    }
    iosPills_->setVisible(advice && !advice->pills.empty());
    const bool custom = iosChoiceIndex_ == 2;
    iosCustom_->setVisible(custom);
    std::string note;
    if (custom) {
      note = localized("X.Y.Z+N — passed to flutter build ipa, pubspec untouched");
    } else if (iosChoiceIndex_ == 1 && target) {
      note = localized("builds ") + advice->matchAsc->name + " (" + std::to_string(advice->matchAsc->build) +
             localized(") via --build-name/--build-number; pubspec.yaml stays ") + (plan ? plan->version.before : "");
    }
    iosNote_->setText(deployText(note));
    iosNote_->setVisible(!note.empty());
    iosError_->setVisible(plan && plan->iosChoiceError);
    if (plan && plan->iosChoiceError) iosError_->setText(deployText(*plan->iosChoiceError));
  }
  cancel_->setEnabled(!starting_);
  confirm_->setText(deployText(starting_ ? localized("Starting…") : localized("Deploy ") + lane_.label));
  confirm_->setEnabled(canDeploy());
}

void DeployConfirmSheet::deploy() {
  if (!canDeploy()) return;
  const auto plan = currentPlan();
  starting_ = true;
  errorMsg_.reset();
  recompute();
  model_.start(plan->request, [self = QPointer<DeployConfirmSheet>(this), model = &model_](
                                  std::optional<std::string> reason) {
    // A refusal that finds the sheet closed is told by toast.
    if (reason && (!self || !model->pickedLane()) && model->toasts()) {
      model->toasts()->post(ToastTone::err, localized("Deploy did not start"), *reason);
    }
    if (self) self->finishStart(std::move(reason));
  });
}

void DeployConfirmSheet::finishStart(std::optional<std::string> reason) {
  starting_ = false;
  errorMsg_ = std::move(reason);
  recompute();
}

}  // namespace tw
