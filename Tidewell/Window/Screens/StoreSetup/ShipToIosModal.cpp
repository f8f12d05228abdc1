#include "Tidewell/Window/Screens/StoreSetup/ShipToIosModal.hpp"

#include <algorithm>
#include <random>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/StoreSetup/DiscardWidget.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/Console/JobConsoleView.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/JobLogModel.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Signing/SigningIosSkillModal.hpp"
#include "Tidewell/Window/Screens/StoreSetup/IosBootstrapAuditModal.hpp"
#include "Tidewell/Window/Shell/CommandPalette.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {
namespace {

using smField = ShipToIosModel::Field;
using smStage = IosShipAudit::Stage;
using smStatus = IosShipAudit::Status;

QString smQs(const std::string& text) { return QString::fromStdString(text); }
QString smLoc(const char* english) { return smQs(localized(english)); }

constexpr double skeletonWidths[] = {0.62, 0.46, 0.74, 0.55, 0.68, 0.41, 0.58};
constexpr const char* smAscAppsPage = "https://appstoreconnect.apple.com/apps";

QPushButton* smSmallButton(const char* title, const char* name) {
  auto* button = new QPushButton(smLoc(title));
  button->setObjectName(QString::fromLatin1(name));
  button->setStyleSheet(QStringLiteral("QPushButton { font-size: 11px; padding: 2px 8px; }"));
  return button;
}

QWidget* smStatusIcon(smStatus status, bool current) {
  if (current) {
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(18, 6);
    spinner->setObjectName(QStringLiteral("ship-ios-stage-spinner"));
    return spinner;
  }
  const char* symbol = "circle.dotted";
  switch (status) {
    case smStatus::done: symbol = "checkmark.circle.fill"; break;
    case smStatus::autoRun: symbol = "play.circle"; break;
    case smStatus::skill: symbol = "wand.and.stars"; break;
    case smStatus::needsUser: symbol = "person.crop.circle.badge.exclamationmark"; break;
    case smStatus::blocked: symbol = "circle.dotted"; break;
  }
  auto* icon = new QLabel;
  icon->setFixedWidth(18);
  icon->setPixmap(symbolIcon(symbol).pixmap(16, 16));
  icon->setProperty("symbol", QString::fromLatin1(symbol));
  return icon;
}

QString smRowTitle(std::size_t number, smStage stage) {
  return QString::number(number) + QStringLiteral(". ") + smQs(IosShipAudit::label(stage));
}

}  // namespace

std::string ShipToIosModal::elapsedText(std::chrono::system_clock::time_point from,
                                        std::chrono::system_clock::time_point to) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
  const long long clamped = std::max<long long>(0, seconds);
  if (seconds > 59) {
    char text[32];
    std::snprintf(text, sizeof text, "%lldm %02llds", clamped / 60, clamped % 60);
    return text;
  }
  return std::to_string(clamped) + "s";
}

std::vector<std::pair<std::string, bool>> ShipToIosModal::logLines(const std::vector<std::string>& log) {
  const std::size_t first = log.size() > shownLogLines ? log.size() - shownLogLines : 0;
  std::vector<std::pair<std::string, bool>> lines;
  for (std::size_t index = first; index < log.size(); ++index) {
    const auto& line = log[index];
    const bool red = line.rfind("✖", 0) == 0 || line.rfind("⛔", 0) == 0;
    lines.emplace_back(line, red);
  }
  return lines;
}

ShipToIosModal* ShipToIosModal::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                     std::function<void()> onClose) {
  auto backend = ShipToIosBackend::over(context.services);
  backend.copyText = [](const std::string& text) {
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(smQs(text));
  };
  backend.background = [](std::function<void(std::stop_token)> work) { OffGuiRunner::shared().post(std::move(work)); };
  backend.toMain = [](std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  };
  Deps deps{context.navigation, context.services->jobs, context.bridge ? context.bridge->scheduler() : WindowScheduler{},
            [](const std::string& url) { openWebPageInBackground(url); },
            [context, app](QWidget* over, std::function<void()> closed) {
              IosBootstrapAuditModal::open(context, over, app, std::move(closed));
            },
            [context, app](QWidget* over, std::function<void()> closed) {
              SigningIosSkillModal::open(context, over, app, std::move(closed));
            }};
  auto* sheet = new ShipToIosModal(ShipToIosModel::make(std::move(backend), app), std::move(deps), std::move(onClose),
                                   parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

ShipToIosModal::ShipToIosModal(std::shared_ptr<ShipToIosModel> model, Deps deps, std::function<void()> onClose,
                               QWidget* parent)
    : QDialog(parent), model_(std::move(model)), deps_(std::move(deps)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("ship-ios-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(800, 580);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(16, 16, 16, 16);
  body->setSpacing(12);
  noticeSlot_ = new QVBoxLayout;
  body->addLayout(noticeSlot_);
  auto* card = new QWidget(content);
  card->setObjectName(QStringLiteral("ship-ios-stages"));
  Theme::applyCardLook(card, 8);
  stages_ = new QVBoxLayout(card);
  stages_->setContentsMargins(8, 8, 8, 8);
  stages_->setSpacing(4);
  body->addWidget(card);
  subSheetSlot_ = new PlainLabel(content);
  subSheetSlot_->setObjectName(QStringLiteral("ship-ios-subsheet-slot"));
  subSheetSlot_->setWordWrap(true);
  subSheetSlot_->hide();
  body->addWidget(subSheetSlot_);
  console_ = new JobConsoleView(content);
  console_->setObjectName(QStringLiteral("ship-ios-console"));
  console_->setEmptyHint(smLoc("waiting for fastlane…"));
  console_->setFixedHeight(180);
  console_->hide();
  body->addWidget(console_);
  // A plain-text view lays out only the lines it shows: a chatty run stays cheap to follow.
  log_ = new QPlainTextEdit(content);
  log_->setObjectName(QStringLiteral("ship-ios-log"));
  log_->setReadOnly(true);
  QFont mono = Theme::fixedPitchFont();
  mono.setPixelSize(11);
  log_->setFont(mono);
  log_->setMinimumHeight(160);
  log_->hide();
  body->addWidget(log_);
  body->addStretch();
  scroll_->setWidget(content);
  column->addWidget(scroll_, 1);
  column->addWidget(buildFooter());

  logTimer_ = new QTimer(this);
  logTimer_->setSingleShot(true);
  logTimer_->setInterval(40);
  connect(logTimer_, &QTimer::timeout, this, [this] { showLog(); });
  log_->setMaximumBlockCount(static_cast<int>(shownLogLines));
  drawnLogTotal_ = 0;

  observer_ = model_->addObserver([this](smField field) { modelChanged(field); });
  showStages();
  showLog();
  showConsole();
  refreshFooter();
}

ShipToIosModal::~ShipToIosModal() { model_->removeObserver(observer_); }

QWidget* ShipToIosModal::buildHeader() {
  auto* trailing = new QWidget;
  auto* row = new QHBoxLayout(trailing);
  row->setContentsMargins(0, 0, 0, 0);
  auto* name = new StatusBadge(smQs(model_->app().name), Theme::Tone::neutral, std::nullopt, trailing);
  name->setObjectName(QStringLiteral("ship-ios-app-name"));
  row->addWidget(name);
  auto* close = new CloseButton([this] { requestClose(); }, std::nullopt, trailing);
  close->setObjectName(QStringLiteral("ship-ios-close"));
  row->addWidget(close);
  auto* header = new QWidget(this);
  auto* layout = new QVBoxLayout(header);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(new SheetTitleBar(localized("Ship to iOS"),
                                      localized("Ports the Play listing to the App Store: scaffold, signing, ASC app, "
                                                "wiring, listing text, assets, paperwork, upload."),
                                      "airplane.departure", Theme::toneColor(Theme::Tone::info), trailing, header));
  return header;
}

QWidget* ShipToIosModal::buildFooter() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  lanePicker_ = new SegmentedPicker(
      QString(),
      Binding<QVariant>{[this] { return QVariant(smQs(model_->lane())); },
                        [this](const QVariant& value) { model_->setLane(value.toString().toStdString()); }},
      {{smLoc("TestFlight"), QStringLiteral("ios_testflight")}, {smLoc("App Store"), QStringLiteral("ios_app_store")}},
      footer);
  lanePicker_->setObjectName(QStringLiteral("ship-ios-lane"));
  lanePicker_->setFixedWidth(220);
  lanePicker_->setToolTip(smLoc("Which lane the final upload uses (ios_testflight / ios_app_store)"));
  row->addWidget(lanePicker_);

  progress_ = new QWidget(footer);
  auto* progress = new QHBoxLayout(progress_);
  progress->setContentsMargins(0, 0, 0, 0);
  auto* spinner = new QProgressBar(progress_);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(40, 8);
  progress->addWidget(spinner);
  progressText_ = new PlainLabel(progress_);
  progressText_->setObjectName(QStringLiteral("ship-ios-progress"));
  progressText_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  progress->addWidget(progressText_);
  row->addWidget(progress_);
  elapsedTimer_ = new QTimer(this);
  elapsedTimer_->setInterval(1000);
  connect(elapsedTimer_, &QTimer::timeout, this, [this] { refreshProgressText(); });
  row->addStretch();

  recheck_ = new QPushButton(smLoc("Re-check"), footer);
  recheck_->setObjectName(QStringLiteral("ship-ios-recheck"));
  connect(recheck_, &QPushButton::clicked, this, [this] { model_->refreshAudit(); });
  row->addWidget(recheck_);
  abort_ = new QPushButton(smLoc("Abort…"), footer);
  abort_->setObjectName(QStringLiteral("ship-ios-abort"));
  connect(abort_, &QPushButton::clicked, this, [this] { askAbort(AbortIntent::stay); });
  row->addWidget(abort_);
  allDone_ = new QLabel(smLoc("All done — submit for review on ASC when ready"), footer);
  allDone_->setObjectName(QStringLiteral("ship-ios-all-done"));
  allDone_->setStyleSheet(QStringLiteral("font-weight: 500; color: %1;")
                              .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::positive))));
  row->addWidget(allDone_);
  upload_ = new QPushButton(footer);
  upload_->setObjectName(QStringLiteral("ship-ios-upload"));
  Theme::styleButton(upload_, Theme::ButtonKind::primary);
  connect(upload_, &QPushButton::clicked, this, [this] {
    model_->setDeployArmed(true);
    model_->runPipeline();
  });
  row->addWidget(upload_);
  run_ = new QPushButton(footer);
  run_->setObjectName(QStringLiteral("ship-ios-run"));
  Theme::styleButton(run_, Theme::ButtonKind::primary);
  connect(run_, &QPushButton::clicked, this, [this] { model_->runPipeline(); });
  row->addWidget(run_);
  auto* close = new QPushButton(smLoc("Close"), footer);
  close->setObjectName(QStringLiteral("sheet-done"));
  connect(close, &QPushButton::clicked, this, [this] { requestClose(); });
  row->addWidget(close);
  return footer;
}

void ShipToIosModal::modelChanged(smField field) {
  switch (field) {
    case smField::runLog:
      // Lines are gathered and drawn together: a flood of output costs one redraw a frame.
      if (!logTimer_->isActive()) logTimer_->start();
      return;
    case smField::deployJob: showConsole(); return;
    case smField::readiness:
    case smField::currentStage:
    case smField::pausedOn: showStages(); break;
    case smField::running: showStages(); break;
    default: break;
  }
  refreshFooter();
}

void ShipToIosModal::showStages() {
  if (notice_) {
    discardWidget(notice_);
    notice_ = nullptr;
  }
  while (auto* item = stages_->takeAt(0)) {
    if (auto* widget = item->widget()) discardWidget(widget);
    delete item;
  }
  const auto& readiness = model_->readiness();
  if (readiness && !readiness->canRun) {
    notice_ = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical,
                               readiness->bailReason.value_or(localized("audit cannot run")));
    notice_->setObjectName(QStringLiteral("ship-ios-cannot-run"));
    noticeSlot_->addWidget(notice_);
  }
  if (!readiness) {
    std::size_t number = 1;
    for (smStage stage : IosShipAudit::allStages()) {
      auto* row = new QWidget;
      row->setObjectName(QStringLiteral("ship-ios-placeholder-") + smQs(std::string(IosShipAudit::toString(stage))));
      auto* layout = new QHBoxLayout(row);
      layout->setContentsMargins(8, 6, 8, 6);
      layout->setSpacing(10);
      const QString label = smLoc("Auditing ") + smQs(IosShipAudit::label(stage));
      auto* badge = makeSkeletonBadge(15, 4, row);
      applySkeletonLook(badge, label);
      layout->addWidget(badge, 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      auto* title = new QLabel(smRowTitle(number, stage), row);
      title->setStyleSheet(QStringLiteral("font-weight: 500;"));
      texts->addWidget(title);
      const double fraction = skeletonWidths[number % 7] * 0.8;
      auto* bar = makeSkeletonBar(static_cast<int>(560 * fraction), 9, row);
      applySkeletonLook(bar, label);
      bar->setProperty("widthFraction", fraction);
      texts->addWidget(bar);
      layout->addLayout(texts, 1);
      stages_->addWidget(row);
      ++number;
    }
    return;
  }
  std::size_t number = 1;
  for (const auto& state : readiness->stages) {
    auto* row = new QWidget;
    const QString raw = smQs(std::string(IosShipAudit::toString(state.stage)));
    row->setObjectName(QStringLiteral("ship-ios-stage-") + raw);
    const bool paused = model_->pausedOn() == state.stage;
    row->setProperty("paused", paused);
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setStyleSheet(paused ? QStringLiteral("#ship-ios-stage-%1 { background: rgba(255, 149, 0, 26); border-radius: 8px; }").arg(raw)
                              : QString());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(12);
    layout->addWidget(smStatusIcon(state.status, model_->currentStage() == state.stage), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(smRowTitle(number, state.stage), row);
    title->setStyleSheet(QStringLiteral("font-weight: 500;"));
    texts->addWidget(title);
    auto* detail = new PlainLabel(smQs(state.detail), row);
    detail->setObjectName(QStringLiteral("ship-ios-stage-detail"));
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    if (auto* action = stageAction(state)) layout->addWidget(action, 0, Qt::AlignTop);
    stages_->addWidget(row);
    ++number;
  }
}

QWidget* ShipToIosModal::stageAction(const IosShipAudit::StageState& state) {
  if (model_->running()) return nullptr;
  const smStage stage = state.stage;
  if (state.status == smStatus::autoRun && stage == smStage::deploy) return nullptr;
  if (state.status == smStatus::autoRun || state.status == smStatus::skill) {
    const std::string name = "ship-ios-run-stage-" + std::string(IosShipAudit::toString(stage));
    auto* run = smSmallButton("Run", name.c_str());
    connect(run, &QPushButton::clicked, this, [this, stage] { model_->runStage(stage); });
    return run;
  }
  if (state.status != smStatus::needsUser) return nullptr;
  const auto slot = [this](const char* text) {
    subSheetSlot_->setText(smLoc(text));
    subSheetSlot_->show();
  };
  switch (stage) {
    case smStage::signing: {
      auto* button = smSmallButton("Open signing setup…", "ship-ios-open-signing");
      connect(button, &QPushButton::clicked, this, [this, slot] {
        if (!deps_.openSigning) {
          slot("The iOS signing set-up sheet opens here once it is in the window.");
          return;
        }
        // Signing set up in the sheet shows in the readiness once it closes.
        deps_.openSigning(this, [sheet = QPointer<ShipToIosModal>(this)] {
          if (sheet) sheet->model_->refreshAudit();
        });
      });
      return button;
    }
    case smStage::wiring: {
      auto* button = smSmallButton("Open audit…", "ship-ios-open-audit");
      connect(button, &QPushButton::clicked, this, [this, slot] {
        if (!deps_.openAudit) {
          slot("The iOS bring-up audit sheet opens here once it is in the window.");
          return;
        }
        // What the user just set up shows in the readiness once the audit sheet closes.
        deps_.openAudit(this, [sheet = QPointer<ShipToIosModal>(this)] {
          if (sheet) sheet->model_->refreshAudit();
        });
      });
      return button;
    }
    case smStage::questionnaires: {
      auto* button = smSmallButton("Open Questionnaires tab", "ship-ios-open-questionnaires");
      connect(button, &QPushButton::clicked, this,
              [this] { openTab(static_cast<int>(CommandPalette::DetailTabTarget::questionnaires)); });
      return button;
    }
    case smStage::privacy: {
      auto* button = smSmallButton("Open Metadata tab", "ship-ios-open-metadata");
      connect(button, &QPushButton::clicked, this,
              [this] { openTab(static_cast<int>(CommandPalette::DetailTabTarget::metadata)); });
      return button;
    }
    case smStage::ascApp: {
      auto* group = new QWidget;
      auto* row = new QHBoxLayout(group);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(6);
      row->addWidget(new AskAgentButton(AskAgentTarget{SetupTask::iosStoreRecord, model_->app(), "ship-ios", false},
                                        localized("Ask Agent"), group));
      auto* copy = smSmallButton("Copy bundle id", "ship-ios-copy-bundle-id");
      connect(copy, &QPushButton::clicked, this, [this] { model_->copyBundleId(); });
      auto* open = smSmallButton("Open ASC New App", "ship-ios-open-asc-new-app");
      connect(open, &QPushButton::clicked, this, [this] {
        if (deps_.openWebPage) deps_.openWebPage(smAscAppsPage);
      });
      auto* recheck = smSmallButton("Re-check", "ship-ios-recheck-asc-app");
      connect(recheck, &QPushButton::clicked, this, [this] { model_->runStage(smStage::ascApp); });
      for (auto* button : {copy, open, recheck}) row->addWidget(button);
      return group;
    }
    default: return nullptr;
  }
}

void ShipToIosModal::showLog() {
  logTimer_->stop();
  const auto& log = model_->runLog();
  log_->setVisible(!log.empty());
  const std::uint64_t total = model_->runLogTotal();
  const bool added = total != drawnLogTotal_;
  // Only the new lines are added: the document drops its oldest lines past the shown count, so a
  // chatty run never lays the whole log out again.
  std::size_t fresh = total > drawnLogTotal_ ? static_cast<std::size_t>(total - drawnLogTotal_) : log.size();
  const bool redraw = total < drawnLogTotal_ || fresh >= std::min(log.size(), shownLogLines);
  if (redraw) {
    log_->clear();
    fresh = log.size();
  }
  QTextCursor cursor(log_->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat secondary;
  secondary.setForeground(palette().color(QPalette::PlaceholderText));
  QTextCharFormat red;
  red.setForeground(Theme::toneColor(Theme::Tone::critical));
  bool first = log_->document()->isEmpty();
  for (const auto& [line, isRed] : logLines(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(fresh), log.end()))) {
    if (!first) cursor.insertText(QStringLiteral("\n"));
    first = false;
    cursor.insertText(smQs(line), isRed ? red : secondary);
  }
  // Follows the end only while a run goes on, and only when lines were added.
  if (added && model_->running()) {
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
    ++scrollsToEnd_;
  }
  drawnLogTotal_ = total;
}

void ShipToIosModal::showConsole() {
  const auto& job = model_->deployJobID();
  if (!job || !deps_.jobs || !deps_.scheduler) {
    console_->setVisible(false);
    return;
  }
  if (consoleModel_ && consoleModel_->jobID() == *job) return;
  consoleModel_ = std::make_shared<JobLogModel>(deps_.jobs, *job, deps_.scheduler);
  consoleModel_->onChange = [this](JobLogModel::Property property) {
    if (property == JobLogModel::Property::lines) console_->setLines(consoleModel_->lines());
  };
  console_->setLines(consoleModel_->lines());
  console_->setVisible(true);
}

void ShipToIosModal::refreshFooter() {
  const bool running = model_->running();
  const auto& readiness = model_->readiness();
  const bool complete = readiness && readiness->isComplete();
  lanePicker_->setEnabled(!running);
  lanePicker_->refresh();
  progress_->setVisible(running || model_->auditing());
  refreshProgressText();
  if (running && model_->runStartedAt()) {
    if (!elapsedTimer_->isActive()) elapsedTimer_->start();
  } else {
    elapsedTimer_->stop();
  }
  recheck_->setEnabled(!running && !model_->auditing());
  abort_->setVisible(running);
  allDone_->setVisible(!running && complete);
  const auto deployState = readiness ? readiness->state(smStage::deploy) : std::nullopt;
  const bool showUpload = !running && !complete && model_->pausedOn() == smStage::deploy && deployState &&
                          deployState->status == smStatus::autoRun;
  upload_->setVisible(showUpload);
  upload_->setText(smLoc("Upload build (") + smQs(ShipIosPipeline::uploadTargetLabel(model_->lane())) + QStringLiteral(")"));
  run_->setVisible(!running && !complete && !showUpload);
  run_->setText(smLoc(model_->pausedOn() ? "Continue pipeline" : "Run pipeline"));
  run_->setEnabled(readiness && readiness->canRun && !complete);
}

void ShipToIosModal::refreshProgressText() {
  if (model_->running() && model_->runStartedAt()) {
    const auto& stage = model_->currentStage();
    progressText_->setText(smLoc("running — ") + (stage ? smQs(IosShipAudit::label(*stage)) : QStringLiteral("…")) +
                           QStringLiteral(" · ") +
                           smQs(elapsedText(*model_->runStartedAt(), std::chrono::system_clock::now())));
  } else {
    progressText_->setText(smLoc(model_->running() ? "running…" : "auditing…"));
  }
}

void ShipToIosModal::askAbort(AbortIntent intent) {
  if (confirmation_) return;
  abortIntent_ = intent;
  const bool closing = intent == AbortIntent::close;
  confirmation_ = new ConfirmDialog(
      {localized("Abort the running pipeline?"),
       localized(closing ? "A stage is still in flight — closing cancels it mid-run."
                         : "A stage is still in flight — a store upload in progress is stopped."),
       localized(closing ? "Abort and Close" : "Abort"), true},
      QStringLiteral("ship-ios-abort-confirm"), this);
  confirmation_->cancelButton()->setText(smLoc("Keep Running"));
  confirmation_->cancelButton()->setObjectName(QStringLiteral("ship-ios-keep-running"));
  confirmation_->setAttribute(Qt::WA_DeleteOnClose);
  connect(confirmation_, &QDialog::finished, this, [this](int result) {
    const auto intent = abortIntent_;
    abortIntent_.reset();
    confirmation_ = nullptr;
    if (result != QDialog::Accepted) return;
    model_->abort();
    if (intent == AbortIntent::close) closeSheet();
  });
  confirmation_->open();
}

void ShipToIosModal::requestClose() {
  if (model_->running()) {
    askAbort(AbortIntent::close);
    return;
  }
  closeSheet();
}

void ShipToIosModal::openTab(int tab) {
  if (auto navigation = deps_.navigation) {
    navigation->setPendingDetail(std::nullopt);
    navigation->setPendingShipIos(std::nullopt);
    navigation->setPendingSyncAsc(std::nullopt);
    navigation->setRoute(NavigationModel::Route::app(model_->app().id));
    static std::mt19937_64 tokens{std::random_device{}()};
    navigation->setPendingDetail(NavigationModel::DetailRequest{
        tokens(), model_->app().id, static_cast<CommandPalette::DetailTabTarget>(tab), std::nullopt, std::nullopt});
  }
  requestClose();
}

void ShipToIosModal::closeSheet() {
  if (closed_) return;
  closed_ = true;
  QDialog::reject();
  if (onClose_) onClose_();
}

// Escape asks as the close button does.
void ShipToIosModal::reject() { requestClose(); }

void ShipToIosModal::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (model_->running()) model_->stopOnLeave();
}

}  // namespace tw
