#include "Tidewell/Window/Screens/Deploy/DeployConfirmSheet.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "TWCore/Localization.hpp"
#include "TWDomain/Deploy/DeploySelectionSupport.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployDiffTable.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionTree.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"

namespace tw {

namespace {

bool takesUploadKinds(const std::string& laneId) { return laneId == "ios_metadata_only" || laneId == "ios_app_store"; }

// Stand-in rows for the selection tree while the inventory is read.
QWidget* makeSelectionTreeSkeleton(bool android, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("deploy-selection-skeleton"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (android) column->addWidget(makeSkeletonBar(180, 12, box));
  for (int width : {240, 200, 220}) column->addWidget(makeSkeletonBar(width, 12, box));
  applySkeletonLook(box, deployText(localized("Loading the upload selection")));
  return box;
}

}  // namespace

std::string DeployConfirmSheet::rolloutText(double percent) {
  const long long whole = std::llround(percent);
  return localized("Ships to ") + std::to_string(whole) + localized("% of users on production");
}

DeployConfirmSheet::DeployConfirmSheet(DeployTabModel& model, DeployLane lane, QWidget* parent)
    : QDialog(parent), model_(model), lane_(std::move(lane)), platform_(DeployTabModel::lanePlatform(lane_.id)) {
  setObjectName(QStringLiteral("deploy-confirm-sheet"));
  setWindowTitle(deployText(localized("Deploy ") + lane_.label));
  setModal(true);
  build();
  // With no preflight result yet, the preflight runs first: Deploy waits for it (or a skip).
  if (!model_.preflight() && !model_.preflightRunning()) model_.runPreflight();
  modelWatch_ = connect(&model_, &DeployTabModel::changed, this, [this] { recompute(); });
  loadContext();
  recompute();
  if (typed_) QTimer::singleShot(0, typed_, [field = typed_] { field->setFocus(); });
}

DeployConfirmSheet::~DeployConfirmSheet() { disconnect(modelWatch_); }

void DeployConfirmSheet::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(12);
  const AppSummary app = model_.app();
  const Theme::Tone tone = lane_.severity == DeployLane::Severity::err    ? Theme::Tone::critical
                           : lane_.severity == DeployLane::Severity::warn ? Theme::Tone::caution
                                                                          : Theme::Tone::info;
  auto* title = new CardTitle(localized("Deploy ") + lane_.label + " — " + app.name, "paperplane.fill",
                              Theme::toneColor(tone), lane_.blurb, this);
  column->addWidget(title);
  summary_ = new PlainLabel(deployText(app.id + " · " + DeployTabModel::platformWord(platform_) + " · fastlane " + lane_.id), this);
  summary_->setObjectName(QStringLiteral("deploy-confirm-summary"));
  summary_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(summary_);

  loading_ = makeSkeletonBar(320, 14, this);
  applySkeletonLook(loading_, deployText(localized("Loading deploy plan")));
  loading_->setObjectName(QStringLiteral("deploy-confirm-loading"));
  column->addWidget(loading_);
  diff_ = new DeployDiffTable(this);
  column->addWidget(diff_);

  if (platform_ == Platform::ios && lane_.aabAvailable) {
    // The IPA's build identity: the pubspec version, the one App Store Connect asks to match, or
    // one typed by hand; pubspec.yaml is never touched by the last two.
    auto* row = new QHBoxLayout;
    row->addWidget(new PlainLabel(deployText(localized("iOS build identity")), this));
    iosChoice_ = new QComboBox(this);
    iosChoice_->setObjectName(QStringLiteral("deploy-confirm-ios-version-choice"));
    iosChoice_->addItem(deployText(localized("pubspec")));
    iosChoice_->addItem(deployText(localized("match ASC")));
    iosChoice_->addItem(deployText(localized("custom")));
    row->addWidget(iosChoice_);
    iosCustom_ = new QLineEdit(this);
    iosCustom_->setObjectName(QStringLiteral("deploy-confirm-ios-custom-version"));
    iosCustom_->setPlaceholderText(QStringLiteral("1.0.0+18"));
    iosCustom_->setFixedWidth(140);
    row->addWidget(iosCustom_);
    row->addStretch(1);
    column->addLayout(row);
    iosNote_ = new PlainLabel(this);
    iosNote_->setObjectName(QStringLiteral("deploy-confirm-ios-note"));
    iosNote_->setWordWrap(true);
    iosNote_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(iosNote_);
    connect(iosChoice_, &QComboBox::activated, this, [this] {
      iosChoiceTouched_ = true;
      recompute();
    });
    connect(iosCustom_, &QLineEdit::textChanged, this, [this] { recompute(); });
  }
  if (lane_.aabAvailable) {
    auto* row = new QHBoxLayout;
    bump_ = new QCheckBox(deployText(localized("Bump the version")), this);
    bump_->setObjectName(QStringLiteral("deploy-confirm-bump"));
    bump_->setChecked(lane_.defaultBump);
    row->addWidget(bump_);
    version_ = new QLineEdit(this);
    version_->setObjectName(QStringLiteral("deploy-confirm-version"));
    version_->setPlaceholderText(deployText(localized("or type a version, e.g. 1.2.3+45")));
    row->addWidget(version_, 1);
    column->addLayout(row);
    connect(bump_, &QCheckBox::toggled, this, [this] { recompute(); });
    connect(version_, &QLineEdit::textChanged, this, [this] { recompute(); });
  }
  if (platform_ == Platform::android && lane_.aabAvailable) {
    aab_ = new QCheckBox(deployText(localized("Build and upload the app bundle (AAB)")), this);
    aab_->setObjectName(QStringLiteral("deploy-confirm-aab"));
    aab_->setChecked(true);
    column->addWidget(aab_);
    connect(aab_, &QCheckBox::toggled, this, [this](bool on) {
      if (selection_) selection_->aab = on;
      recompute();
    });
  }
  if (takesUploadKinds(lane_.id)) {
    metadata_ = new QCheckBox(deployText(localized("Upload the App Store listing texts")), this);
    metadata_->setObjectName(QStringLiteral("deploy-confirm-metadata"));
    metadata_->setChecked(true);
    screenshots_ = new QCheckBox(deployText(localized("Upload the screenshots")), this);
    screenshots_->setObjectName(QStringLiteral("deploy-confirm-screenshots"));
    screenshots_->setChecked(true);
    column->addWidget(metadata_);
    column->addWidget(screenshots_);
    connect(metadata_, &QCheckBox::toggled, this, [this] { recompute(); });
    connect(screenshots_, &QCheckBox::toggled, this, [this] { recompute(); });
  }
  disclosure_ = new QWidget(this);
  {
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
  }
  column->addWidget(disclosure_);
  if (lane_.id == "production") {
    auto* row = new QHBoxLayout;
    row->addWidget(new PlainLabel(deployText(localized("Staged rollout")), this));
    rollout_ = new QSpinBox(this);
    rollout_->setObjectName(QStringLiteral("deploy-confirm-rollout"));
    rollout_->setRange(1, 100);
    rollout_->setValue(20);
    rollout_->setSuffix(QStringLiteral(" %"));
    row->addWidget(rollout_);
    rolloutNote_ = new PlainLabel(this);
    rolloutNote_->setObjectName(QStringLiteral("deploy-confirm-rollout-note"));
    row->addWidget(rolloutNote_, 1);
    column->addLayout(row);
    connect(rollout_, &QSpinBox::valueChanged, this, [this] { recompute(); });
  }

  preflight_ = new PlainLabel(this);
  preflight_->setObjectName(QStringLiteral("deploy-confirm-preflight"));
  preflight_->setWordWrap(true);
  column->addWidget(preflight_);
  skipPreflight_ = new QCheckBox(deployText(localized("Preflight is failing — skip it (deploy may also fail)")), this);
  skipPreflight_->setObjectName(QStringLiteral("deploy-confirm-skip-preflight"));
  column->addWidget(skipPreflight_);
  connect(skipPreflight_, &QCheckBox::toggled, this, [this] { recompute(); });

  if (lane_.destructive) {
    typePrompt_ = new PlainLabel(this);
    typePrompt_->setObjectName(QStringLiteral("deploy-confirm-type-prompt"));
    typePrompt_->setWordWrap(true);
    column->addWidget(typePrompt_);
    typed_ = new QLineEdit(this);
    typed_->setObjectName(QStringLiteral("deploy-type-to-confirm"));
    typed_->setFont(Theme::fixedPitchFont());
    column->addWidget(typed_);
    connect(typed_, &QLineEdit::textChanged, this, [this] { recompute(); });
  }

  plan_ = new PlainLabel(this);
  plan_->setObjectName(QStringLiteral("deploy-confirm-plan"));
  plan_->setWordWrap(true);
  plan_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(plan_);
  error_ = new PlainLabel(this);
  error_->setObjectName(QStringLiteral("deploy-confirm-error"));
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
  error_->hide();
  column->addWidget(error_);
  column->addStretch(1);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  cancel_ = new QPushButton(deployText(localized("Cancel")), this);
  cancel_->setObjectName(QStringLiteral("deploy-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  footer->addWidget(cancel_);
  confirm_ = new QPushButton(deployText(localized("Deploy")), this);
  confirm_->setObjectName(QStringLiteral("deploy-confirm"));
  Theme::styleButton(confirm_, lane_.destructive ? Theme::ButtonKind::destructive : Theme::ButtonKind::primary);
  connect(confirm_, &QPushButton::clicked, this, [this] { deploy(); });
  // Return in the confirmation field starts nothing: only the button deploys.
  cancel_->setAutoDefault(false);
  confirm_->setAutoDefault(false);
  footer->addWidget(confirm_);
  column->addLayout(footer);
  resize(560, sizeHint().height());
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
        chooseIosIdentity();
        recompute();
      });
}

void DeployConfirmSheet::chooseIosIdentity() {
  if (!iosChoice_ || !context_) return;
  const auto& advice = context_->iosAdvice;
  const bool target = advice && advice->matchAsc;
  if (!iosChoiceTouched_) iosChoice_->setCurrentIndex(target ? 1 : 0);
  if (iosCustom_->text().isEmpty()) {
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
    in.iosChoice = iosChoice_->currentIndex() == 1   ? IosVersionChoice::matchAsc
                   : iosChoice_->currentIndex() == 2 ? IosVersionChoice::custom
                                                     : IosVersionChoice::pubspec;
    in.iosCustom = iosCustom_->text().toStdString();
  }
  if (version_) in.versionInput = version_->text().toStdString();
  if (rollout_) in.rolloutPct = rollout_->value();
  in.skipPreflight = skipPreflight_->isChecked();
  if (metadata_) in.uploadMetadata = metadata_->isChecked();
  if (screenshots_) in.uploadScreenshots = screenshots_->isChecked();
  if (context_ && context_->contractSupported() && lane_.takesSelection()) {
    UploadSelection selection = selection_.value_or(UploadSelection{});  // absent maps: everything on disk
    if (aab_) selection.aab = aab_->isChecked();
    in.selection = selection;
  }
  if (typed_) in.typed = typed_->text().toStdString();
  return in;
}

std::optional<DeployPlanner::Plan> DeployConfirmSheet::currentPlan() const {
  if (!context_) return std::nullopt;
  // Lanes, lock and preflight come live from the tab.
  DeployPlanner::Context live = *context_;
  if (model_.lanesLoaded()) live.lanes = model_.platformLanes();
  live.lock = model_.lock();
  live.preflightOk = model_.preflight() ? std::optional<bool>(model_.preflight()->ok) : std::nullopt;
  live.preflightRunning = model_.preflightRunning();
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
    if (tree_) tree_->refresh();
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
          recompute();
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

void DeployConfirmSheet::recompute() {
  loading_->setVisible(!context_);
  // The sheet's AAB checkbox and the tree's share the selection's flag.
  if (aab_ && selection_ && aab_->isChecked() != selection_->aab) {
    const QSignalBlocker blocker(aab_);
    aab_->setChecked(selection_->aab);
  }
  const auto plan = currentPlan();
  updateSelectionDisclosure(plan ? &*plan : nullptr);
  diff_->setRows(deployDiffRows(diffInput(plan ? &*plan : nullptr)));
  if (rolloutNote_) rolloutNote_->setText(deployText(rolloutText(rollout_->value())));

  const bool running = model_.preflightRunning();
  const bool passed = model_.preflight() && model_.preflight()->ok && !running;
  if (running) {
    preflight_->setText(deployText(localized("preflight: running… (Deploy enables when it finishes)")));
  } else if (!model_.preflight()) {
    preflight_->setText(deployText(localized("Preflight has not run yet: Deploy waits for it, or skip it.")));
  } else if (passed) {
    preflight_->setText(deployText(localized("Preflight passed.")));
  } else {
    std::string text = localized("Preflight failed:");
    for (const auto& check : model_.preflight()->checks) {
      if (check.ok) continue;
      text += "\n• " + (check.message.empty() ? check.name : check.message);
      if (check.fix) text += "\n   " + localized("fix: ") + *check.fix;
    }
    preflight_->setText(deployText(text));
  }
  skipPreflight_->setText(deployText(model_.preflight() ? localized("Preflight is failing — skip it (deploy may also fail)")
                                                        : localized("Skip preflight for this deploy")));
  skipPreflight_->setVisible(!passed);
  if (passed && skipPreflight_->isChecked()) skipPreflight_->setChecked(false);

  if (plan && typePrompt_) {
    std::string prompt = localized("Type ") + plan->confirmWord + localized(" to confirm:");
    if (rollout_) prompt += " — " + rolloutText(rollout_->value());
    typePrompt_->setText(deployText(prompt));
    typed_->setPlaceholderText(deployText(plan->confirmWord));
    typed_->setStyleSheet(plan->typedMatches ? QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 5px; }")
                                                   .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::positive)))
                                             : QString());
  }
  if (iosChoice_) {
    const bool custom = iosChoice_->currentIndex() == 2;
    iosCustom_->setVisible(custom);
    std::string note;
    if (plan && plan->iosChoiceError) {
      note = *plan->iosChoiceError;
    } else if (custom) {
      note = localized("X.Y.Z+N — passed to flutter build ipa, pubspec untouched");
    } else if (iosChoice_->currentIndex() == 1 && context_ && context_->iosAdvice && context_->iosAdvice->matchAsc) {
      const auto& target = *context_->iosAdvice->matchAsc;
      note = localized("builds ") + target.name + " (" + std::to_string(target.build) +
             localized(") via --build-name/--build-number; pubspec.yaml stays ") + (plan ? plan->version.before : "");
    }
    iosNote_->setText(deployText(note));
    // The bump belongs to the pubspec identity only.
    if (bump_) bump_->setVisible(iosChoice_->currentIndex() == 0);
    if (version_) version_->setVisible(iosChoice_->currentIndex() == 0);
  }
  std::string text;
  if (plan) {
    text += localized("Version: ") + plan->version.before + " → " + plan->version.after;
    if (plan->version.floorNotice) text += "\n" + *plan->version.floorNotice;
    if (plan->request.rollout) text += "\n" + rolloutText(*plan->request.rollout * 100);
    if (!plan->selectionSummary.empty()) text += "\n" + localized("Uploads: ") + plan->selectionSummary;
    for (const auto& notice : plan->wideningNotices) text += "\n" + notice;
    for (const auto& gate : plan->preGates) {
      if (!gate.ok && gate.reason) text += "\n✗ " + *gate.reason;
    }
    for (const auto& gate : plan->failingGates()) {
      if (gate.reason) text += "\n✗ " + *gate.reason;
    }
  }
  plan_->setText(deployText(text));
  confirm_->setEnabled(canDeploy());
}

void DeployConfirmSheet::deploy() {
  if (!canDeploy()) return;
  const auto plan = currentPlan();
  starting_ = true;
  error_->hide();
  confirm_->setText(deployText(localized("Starting…")));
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
  {
    starting_ = false;
    confirm_->setText(deployText(localized("Deploy")));
    if (reason) {
      error_->setText(deployText(*reason));
      error_->show();
    }
    recompute();
  }
}

}  // namespace tw
