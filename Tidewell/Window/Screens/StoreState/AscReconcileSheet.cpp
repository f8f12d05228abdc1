#include "Tidewell/Window/Screens/StoreState/AscReconcileSheet.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/FlowLayout.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateText.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreTables.hpp"

namespace tw {

namespace {

QString sheetText(const std::string& text) { return QString::fromStdString(text); }

Theme::Tone pillTone(AscReconcileModel::StepStatus status) {
  switch (status) {
    case AscReconcileModel::StepStatus::running: return Theme::Tone::info;
    case AscReconcileModel::StepStatus::ok: return Theme::Tone::positive;
    case AscReconcileModel::StepStatus::err: return Theme::Tone::critical;
    case AscReconcileModel::StepStatus::idle:
    case AscReconcileModel::StepStatus::skip: break;
  }
  return Theme::Tone::neutral;
}

Theme::Tone outcomeTone(AscReconcileService::Status status) {
  switch (status) {
    case AscReconcileService::Status::ok: return Theme::Tone::positive;
    case AscReconcileService::Status::failed: return Theme::Tone::critical;
    case AscReconcileService::Status::skipped:
    case AscReconcileService::Status::cancelled: break;
  }
  return Theme::Tone::neutral;
}

std::string outcomeWord(AscReconcileService::Status status) {
  switch (status) {
    case AscReconcileService::Status::ok: return TW_L("ok", "Sync step outcome pill");
    case AscReconcileService::Status::failed: return TW_L("failed", "Sync step outcome pill");
    case AscReconcileService::Status::skipped: return TW_L("skipped", "Sync step outcome pill");
    case AscReconcileService::Status::cancelled: return TW_L("cancelled", "Sync step outcome pill");
  }
  return {};
}

QFrame* sheetDivider(QWidget* parent) { return makeStoreDivider(parent); }

}  // namespace

AscReconcileSheet* AscReconcileSheet::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                           std::function<void()> onClose) {
  auto model = std::make_shared<AscReconcileModel>(AscReconcileModel::liveDeps(context.services), app);
  auto* sheet = new AscReconcileSheet(std::move(model), std::move(onClose), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

bool AscReconcileSheet::runningOver(const QWidget* parent) {
  if (!parent) return false;
  // The sheet has no meta-object of its own: its kind is told by the C++ type.
  for (const QObject* child : parent->children()) {
    const auto* sheet = dynamic_cast<const AscReconcileSheet*>(child);
    if (sheet && (sheet->model().running() || sheet->model().starting())) return true;
  }
  return false;
}

std::string AscReconcileSheet::pillText(AscReconcileModel::StepStatus status) {
  switch (status) {
    case AscReconcileModel::StepStatus::idle: return "idle";
    case AscReconcileModel::StepStatus::running: return "running";
    case AscReconcileModel::StepStatus::ok: return "ok";
    case AscReconcileModel::StepStatus::err: return "err";
    case AscReconcileModel::StepStatus::skip: return "skip";
  }
  return {};
}

AscReconcileSheet::AscReconcileSheet(std::shared_ptr<AscReconcileModel> model, std::function<void()> onClose,
                                     QWidget* parent)
    : QDialog(parent), model_(std::move(model)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("sync-asc-sheet"));
  setWindowTitle(sheetText(localized("Sync from App Store Connect")));
  setWindowModality(Qt::WindowModal);
  setFixedSize(640, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  layout->addWidget(sheetDivider(this));
  layout->addWidget(buildBody(), 1);
  layout->addWidget(sheetDivider(this));
  layout->addWidget(buildFooter());
  observer_ = model_->addObserver([this](AscReconcileModel::Field) { render(); });
  render();
}

AscReconcileSheet::~AscReconcileSheet() { model_->removeObserver(observer_); }

QWidget* AscReconcileSheet::buildHeader() {
  QWidget* trailing = nullptr;
  if (model_->app().iosBundleId) {
    auto* bundle = new PlainLabel(sheetText(*model_->app().iosBundleId));
    bundle->setObjectName(QStringLiteral("sync-asc-bundle-id"));
    QFont font = Theme::fixedPitchFont();
    font.setPixelSize(11);
    bundle->setFont(font);
    bundle->setForegroundRole(QPalette::PlaceholderText);
    bundle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    trailing = bundle;
  }
  auto* bar = new SheetTitleBar(localized("Sync from App Store Connect — ") + model_->app().name, std::nullopt,
                                "arrow.triangle.2.circlepath", StoreColors::reconcile(), trailing, this);
  auto* holder = new QWidget(this);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(18, 14, 18, 14);
  layout->addWidget(bar);
  return holder;
}

QWidget* AscReconcileSheet::buildBody() {
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(12);
  auto* description = new PlainLabel(sheetText(localized(
      "Brings Tidewell's view of this app back in line with what is on App Store Connect — after a release finished "
      "with altool or the ASC web UI. Runs the store-state sync, a metadata + screenshots pull (every ASC locale, the "
      "editable version when nothing is live), the questionnaires import + inferred submission, a screenshot-order "
      "check, and a portfolio rescan. Each step stands on its own; a failure never stops the next.")), content);
  description->setWordWrap(true);
  description->setFont(Theme::calloutFont());
  description->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(description);
  if (!model_->app().iosBundleId) {
    auto* notice = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical,
                                    localized("This app has no iOS bundle id (ios/Runner.xcodeproj) — nothing to sync."),
                                    std::nullopt, nullptr, content);
    notice->setObjectName(QStringLiteral("sync-asc-no-bundle"));
    layout->addWidget(notice);
  }
  auto* options = new QVBoxLayout();
  options->setSpacing(8);
  repairOrder_ = new QCheckBox(sheetText(localized("Repair screenshot order on App Store Connect when it differs")), content);
  repairOrder_->setObjectName(QStringLiteral("sync-asc-repair-order"));
  connect(repairOrder_, &QCheckBox::toggled, this, [this](bool on) { model_->setRepairOrder(on); });
  overwrite_ = new QCheckBox(sheetText(localized("Overwrite questionnaire sections that are already filled")), content);
  overwrite_->setObjectName(QStringLiteral("sync-asc-overwrite-questionnaires"));
  connect(overwrite_, &QCheckBox::toggled, this, [this](bool on) { model_->setOverwriteQuestionnaires(on); });
  options->addWidget(repairOrder_);
  options->addWidget(overwrite_);
  layout->addLayout(options);

  auto* progress = new QVBoxLayout();
  progress->setSpacing(8);
  progress->addWidget(makeSheetSectionTitle(localized("Progress"), content));
  auto* pills = new QWidget(content);
  auto* flow = new FlowLayout(8, 4, pills);
  for (const auto step : AscReconcileService::allSteps()) {
    auto* pill = new StatusBadge(sheetText(AscReconcileService::label(step)), Theme::Tone::neutral, std::nullopt, pills);
    pill->setObjectName(sheetText("sync-asc-pill-" + AscReconcileService::rawName(step)));
    flow->addWidget(pill);
    pills_[step] = pill;
  }
  progress->addWidget(pills);
  outcomeRows_ = new QVBoxLayout();
  outcomeRows_->setSpacing(6);
  progress->addLayout(outcomeRows_);
  summary_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, content);
  summary_->setObjectName(QStringLiteral("sync-asc-summary"));
  progress->addWidget(summary_, 0, Qt::AlignLeft);
  layout->addLayout(progress);
  layout->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}

QWidget* AscReconcileSheet::buildFooter() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(12);
  auto* note = new PlainLabel(sheetText(localized("reads App Store Connect; writes only this project's fastlane tree, "
                                                  "ios-answers.json and ") + ".tovrik-state.json"),
                              footer);
  note->setFont(Theme::captionFont());
  note->setForegroundRole(QPalette::PlaceholderText);
  note->setWordWrap(true);
  row->addWidget(note, 1);
  cancel_ = new QPushButton(sheetText(localized("Cancel")), footer);
  cancel_->setObjectName(QStringLiteral("sync-asc-cancel"));
  Theme::styleButton(cancel_, Theme::ButtonKind::destructive);
  connect(cancel_, &QPushButton::clicked, this, [this] { model_->cancel(); });
  row->addWidget(cancel_);
  close_ = new QPushButton(sheetText(localized("Close")), footer);
  close_->setObjectName(QStringLiteral("sheet-done"));
  Theme::styleButton(close_, Theme::ButtonKind::secondary);
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  row->addWidget(close_);
  run_ = new QPushButton(symbolIcon("arrow.triangle.2.circlepath"), QString(), footer);
  run_->setObjectName(QStringLiteral("sync-asc-run"));
  Theme::styleButton(run_, Theme::ButtonKind::primary);
  run_->setDefault(true);
  connect(run_, &QPushButton::clicked, this, [this] { model_->start(); });
  row->addWidget(run_);
  return footer;
}

void AscReconcileSheet::render() {
  const bool running = model_->running();
  repairOrder_->setEnabled(!running);
  overwrite_->setEnabled(!running);
  repairOrder_->setChecked(model_->repairOrder());
  overwrite_->setChecked(model_->overwriteQuestionnaires());
  for (const auto& [step, pill] : pills_) {
    const auto status = model_->stepStatus(step);
    pill->setContent(sheetText(AscReconcileService::label(step)), pillTone(status));
    pill->setProperty("stepStatus", sheetText(pillText(status)));
  }
  while (auto* item = outcomeRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& outcome : model_->outcomes()) {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("sync-asc-outcome"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* badge = new StatusBadge(sheetText(StoreStateText::capitalizedFirst(outcomeWord(outcome.status))),
                                  outcomeTone(outcome.status), std::nullopt, row);
    badge->setMinimumWidth(70);
    line->addWidget(badge, 0, Qt::AlignTop);
    auto* step = new PlainLabel(sheetText(AscReconcileService::label(outcome.step)), row);
    QFont strong = Theme::calloutFont();
    strong.setWeight(QFont::DemiBold);
    step->setFont(strong);
    line->addWidget(step, 0, Qt::AlignTop);
    auto* detail = new PlainLabel(sheetText(outcome.detail), row);
    detail->setObjectName(QStringLiteral("sync-asc-outcome-detail"));
    detail->setFont(Theme::calloutFont());
    detail->setForegroundRole(QPalette::PlaceholderText);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(detail, 1);
    outcomeRows_->addWidget(row);
  }
  const auto [line, allOk] = model_->summary();
  summary_->setVisible(model_->finished());
  summary_->setContent(sheetText(line), allOk ? Theme::Tone::positive : Theme::Tone::caution);
  cancel_->setVisible(running);
  close_->setEnabled(!running);
  const bool hasBundle = model_->app().iosBundleId.has_value();
  run_->setEnabled(!running && hasBundle);
  run_->setText(sheetText(running ? localized("Syncing…") : model_->finished() ? localized("Run again")
                                                                                : localized("Sync now")));
}

void AscReconcileSheet::reject() {
  if (model_->running() || closed_) return;
  closed_ = true;
  if (onClose_) onClose_();
  QDialog::reject();
}

void AscReconcileSheet::closeEvent(QCloseEvent* event) {
  if (model_->running()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace tw
