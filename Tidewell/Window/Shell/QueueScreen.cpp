#include "Tidewell/Window/Shell/QueueScreen.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <type_traits>
#include <variant>

#include "TWCore/Localization.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Console/JobConsoleView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Shell/JobKinds.hpp"
#include "Tidewell/Window/Kit/JobLogModel.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {

namespace {

QString queueText(const std::string& text) { return QString::fromStdString(text); }

// The failure message of a failed job, when it has one.
std::string failureMessage(const JobLogModel& model) {
  if (!model.done() || !model.outcome()) return {};
  const auto* failed = std::get_if<JobLogModel::Failed>(&*model.outcome());
  return failed ? failed->message : std::string();
}

QString capitalisedFirst(const std::string& text) {
  QString shown = queueText(text);
  if (!shown.isEmpty()) shown[0] = shown[0].toUpper();
  return shown;
}

}  // namespace

QueueScreen::QueueScreen(WindowContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("queue-screen"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(24, 24, 24, 16);
  headerLayout->setSpacing(4);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(12);
  auto* title = new PlainLabel(queueText(localized("Job queue")), header);
  title->setObjectName(QStringLiteral("queue-title"));
  title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
  titleRow->addWidget(title);
  countBadge_ = Theme::makeStatusBadge({}, Theme::Tone::neutral, header);
  countBadge_->setObjectName(QStringLiteral("queue-count-badge"));
  countBadge_->hide();
  titleRow->addWidget(countBadge_);
  headerPill_ = makeSkeletonPill(64, 18, header);
  applySkeletonLook(headerPill_, queueText(localized("Loading active jobs")));
  titleRow->addWidget(headerPill_);
  titleRow->addStretch();
  headerLayout->addLayout(titleRow);
  auto* subtitle = new PlainLabel(queueText(localized("Deploys, runs, store pulls and setup jobs while they are running. "
                                              "Select one to follow its live log.")),
                              header);
  subtitle->setWordWrap(true);
  subtitle->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  headerLayout->addWidget(subtitle);
  page->addWidget(header);

  listArea_ = new QStackedWidget(this);
  listArea_->addWidget(makeJobRowsSkeleton(listArea_));
  auto* empty = new PlainLabel(queueText(localized("No active jobs") + "\n\n" +
                                 localized("Runs, deploys, asset jobs, and token scans appear here while they are live.")),
                           listArea_);
  empty->setObjectName(QStringLiteral("queue-empty"));
  empty->setAlignment(Qt::AlignCenter);
  empty->setWordWrap(true);
  listArea_->addWidget(empty);
  rowsScroll_ = new QScrollArea(listArea_);
  rowsScroll_->setWidgetResizable(true);
  rowsScroll_->setFrameShape(QFrame::NoFrame);
  auto* rowsHolder = new QWidget(rowsScroll_);
  auto* holderLayout = new QVBoxLayout(rowsHolder);
  holderLayout->setContentsMargins(24, 0, 24, 16);
  rowsCard_ = new QFrame(rowsHolder);
  rowsLayout_ = new QVBoxLayout(rowsCard_);
  rowsLayout_->setSpacing(0);
  Theme::applyCardLook(rowsCard_, 8);
  holderLayout->addWidget(rowsCard_);
  holderLayout->addStretch();
  rowsScroll_->setWidget(rowsHolder);
  listArea_->addWidget(rowsScroll_);
  page->addWidget(listArea_, 1);

  pollTimer_ = new QTimer(this);
  pollTimer_->setInterval(pollIntervalMs);
  connect(pollTimer_, &QTimer::timeout, this, [this] { poll(); });
  pollTimer_->start();
  elapsedTimer_ = new QTimer(this);
  elapsedTimer_->setInterval(1000);
  connect(elapsedTimer_, &QTimer::timeout, this, [this] { tickElapsed(); });
  elapsedTimer_->start();
  connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
    if (property == static_cast<int>(AppServices::Property::scan)) rebuildRows();
  });
  // The first poll comes at once, after the page has been laid out.
  QTimer::singleShot(0, this, [this] { poll(); });
}

QueueScreen::~QueueScreen() = default;

void QueueScreen::poll() {
  // A hidden window asks nothing of the engine.
  if (window() && !window()->isVisible()) return;
  auto fetched = context_.services->jobs->summaries();
  if (fetched != rows_) setRows(std::move(fetched));
  if (!loaded_) {
    loaded_ = true;
    headerPill_->hide();
    countBadge_->show();
    rebuildRows();
  }
}

void QueueScreen::refreshNow() { setRows(context_.services->jobs->summaries()); }

void QueueScreen::setRows(std::vector<JobSummary> rows) {
  rows_ = std::move(rows);
  rebuildRows();
}

std::string QueueScreen::appName(const JobSummary& job) const {
  const auto appId = job.meta.find("appId");
  if (appId == job.meta.end()) return localized("(unknown app)");
  const auto scan = context_.services->scan();
  if (!scan) return appId->second;
  for (const auto& app : scan->apps) {
    if (app.id == appId->second) return app.name;
  }
  return appId->second;
}

void QueueScreen::rebuildRows() {
  const auto count = static_cast<long long>(rows_.size());
  Theme::setStatusBadge(countBadge_, queueText(std::to_string(count) + TW_L(" active", "Count of running jobs")),
                        count == 0 ? Theme::Tone::neutral : Theme::Tone::info);
  while (auto* item = rowsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  elapsedLabels_.clear();
  for (const auto& job : rows_) {
    auto* row = new QWidget(rowsCard_);
    const bool selected = selectedJobID_ == job.id;
    if (selected) row->setStyleSheet(QStringLiteral("background: rgba(0,122,255,30); border-radius: 8px;"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    auto* select = new QPushButton(row);
    select->setObjectName(queueText("queue-row-" + AXID::slug(job.id)));
    select->setFlat(true);
    select->setToolTip(plainToolTip(queueText(localized("show the live log for this job"))));
    select->setIcon(symbolIcon(JobKinds::symbol(job.kind)));
    std::string label = appName(job) + "   " + AppServices::jobKindTitle(job.kind);
    if (const auto details = JobKinds::details(job)) label += "\n" + *details + " · " + job.id.substr(0, 8);
    select->setText(queueText(label));
    select->setStyleSheet(QStringLiteral("text-align: left;"));
    connect(select, &QPushButton::clicked, this, [this, job] { toggleLog(job); });
    layout->addWidget(select, 1);
    auto* elapsed = new PlainLabel(queueText(JobKinds::elapsedText(job.createdAt, std::chrono::system_clock::now())), row);
    elapsed->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; color: palette(placeholder-text);"));
    layout->addWidget(elapsed);
    elapsedLabels_.emplace_back(elapsed, job.createdAt);
    auto* cancel = new QPushButton(queueText(localized("Cancel")), row);
    cancel->setObjectName(queueText("queue-cancel-" + AXID::slug(job.id)));
    cancel->setToolTip(plainToolTip(queueText(localized("Stop this job"))));
    cancel->setAccessibleName(queueText(localized("Cancel job ") + AppServices::jobKindTitle(job.kind)));
    Theme::styleButton(cancel, Theme::ButtonKind::destructive);
    connect(cancel, &QPushButton::clicked, this, [this, job] { askToCancel(job); });
    layout->addWidget(cancel);
    rowsLayout_->addWidget(row);
  }
  if (!loaded_) {
    listArea_->setCurrentIndex(0);
  } else if (rows_.empty() && !logModel_) {
    listArea_->setCurrentIndex(1);
  } else {
    listArea_->setCurrentIndex(2);
  }
  rowsScroll_->setMaximumHeight(logModel_ ? 260 : QWIDGETSIZE_MAX);
}

void QueueScreen::tickElapsed() {
  const auto now = std::chrono::system_clock::now();
  for (auto& [label, createdAt] : elapsedLabels_) label->setText(queueText(JobKinds::elapsedText(createdAt, now)));
}

void QueueScreen::toggleLog(const JobSummary& job) {
  if (selectedJobID_ == job.id) {
    closeLog();
    return;
  }
  selectedJobID_ = job.id;
  logModel_.reset();  // the previous job's follower stops first
  logModel_ = std::make_unique<JobLogModel>(context_.services->jobs, job.id, context_.bridge->scheduler());
  logModel_->onChange = [this](JobLogModel::Property property) {
    if (property == JobLogModel::Property::lines) {
      updateLogLines();
      return;
    }
    updateLogStatus();
    // The finished job leaves the list at once; its log stays open.
    if (property == JobLogModel::Property::done) QTimer::singleShot(0, this, [this] { refreshNow(); });
  };
  rebuildLogPane();
  rebuildRows();
}

void QueueScreen::closeLog() {
  selectedJobID_.reset();
  logModel_.reset();
  rebuildLogPane();
  rebuildRows();
}

void QueueScreen::rebuildLogPane() {
  delete logPane_;
  logPane_ = nullptr;
  logStatus_ = nullptr;
  logFailure_ = nullptr;
  logConsole_ = nullptr;
  if (!logModel_) return;
  logPane_ = new QWidget(this);
  logPane_->setObjectName(QStringLiteral("queue-log-pane"));
  auto* layout = new QVBoxLayout(logPane_);
  layout->setContentsMargins(24, 12, 24, 12);
  layout->setSpacing(8);
  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  auto* title = new PlainLabel(queueText(localized("Live log")), logPane_);
  title->setStyleSheet(QStringLiteral("font-weight: 600;"));
  header->addWidget(title);
  auto* shortID = new PlainLabel(queueText(logModel_->jobID().substr(0, 8)), logPane_);
  shortID->setTextInteractionFlags(Qt::TextSelectableByMouse);
  header->addWidget(shortID);
  logStatus_ = Theme::makeStatusBadge({}, Theme::Tone::info, logPane_);
  logStatus_->setObjectName(QStringLiteral("queue-log-status"));
  header->addWidget(logStatus_);
  header->addStretch();
  auto* close = new QPushButton(queueText(localized("Close")), logPane_);
  close->setObjectName(QStringLiteral("sheet-done"));
  Theme::styleButton(close, Theme::ButtonKind::secondary);
  connect(close, &QPushButton::clicked, this, [this] { closeLog(); });
  // Escape closes the log while focus is inside it, as the cancel action of a sheet does.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), logPane_);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  // Queued: closing deletes the pane that owns the shortcut.
  connect(escape, &QShortcut::activated, this, [this] {
    QTimer::singleShot(0, this, [this] {
      if (logModel_) closeLog();
    });
  });
  header->addWidget(close);
  layout->addLayout(header);
  logFailure_ = new PlainLabel(logPane_);
  logFailure_->setObjectName(QStringLiteral("queue-log-failure"));
  logFailure_->setStyleSheet(QStringLiteral("color: rgb(255,59,48);"));
  logFailure_->setWordWrap(true);
  logFailure_->hide();
  layout->addWidget(logFailure_);
  logConsole_ = new JobConsoleView(logPane_);
  logConsole_->setObjectName(QStringLiteral("queue-log-console"));
  logConsole_->setEmptyHint(queueText(localized("waiting for job output…")));
  logConsole_->setLoading(false);
  layout->addWidget(logConsole_, 1);
  static_cast<QVBoxLayout*>(this->layout())->addWidget(logPane_, 1);
  updateLogLines();
  updateLogStatus();
}

void QueueScreen::updateLogLines() {
  if (logModel_ && logConsole_) logConsole_->setLines(logModel_->lines());
}

void QueueScreen::updateLogStatus() {
  if (!logModel_ || !logStatus_) return;
  Theme::setStatusBadge(logStatus_, capitalisedFirst(logStatusText(*logModel_)), logStatusTone(*logModel_));
  const std::string failure = failureMessage(*logModel_);
  logStatus_->setToolTip(failure.empty() ? QString() : plainToolTip(failure));
  logFailure_->setText(queueText(failure));
  logFailure_->setVisible(!failure.empty());
}

std::string QueueScreen::logStatusText(const JobLogModel& model) {
  if (!model.done()) return TW_L("running", "Job status");
  if (!model.outcome()) return TW_L("finished", "Job status");
  return std::visit(
      [](const auto& outcome) -> std::string {
        using Case = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<Case, JobLogModel::Failed>) {
          return TW_L("failed", "Job status");
        } else if constexpr (std::is_same_v<Case, JobLogModel::Stopped>) {
          return localizedFormat("stopped (exit %lld)", {static_cast<long long>(outcome.exitCode)});
        } else {
          return TW_L("succeeded", "Job status");
        }
      },
      *model.outcome());
}

Theme::Tone QueueScreen::logStatusTone(const JobLogModel& model) {
  if (!model.done()) return Theme::Tone::info;
  if (!model.outcome()) return Theme::Tone::neutral;
  return std::holds_alternative<JobLogModel::Succeeded>(*model.outcome()) ? Theme::Tone::positive : Theme::Tone::critical;
}

void QueueScreen::askToCancel(const JobSummary& job) {
  QMessageBox dialog(this);
  dialog.setTextFormat(Qt::PlainText);
  dialog.setObjectName(QStringLiteral("queue-cancel-dialog"));
  dialog.setIcon(QMessageBox::Warning);
  dialog.setText(queueText(localized("Cancel ") + AppServices::jobKindTitle(job.kind) + localized(" for ") + appName(job) + "?"));
  dialog.setInformativeText(queueText(JobKinds::cancelDescription(job.kind)));
  auto* confirm = dialog.addButton(queueText(localized("Cancel job")), QMessageBox::DestructiveRole);
  confirm->setObjectName(QStringLiteral("queue-cancel-confirm"));
  auto* keep = dialog.addButton(queueText(localized("Keep running")), QMessageBox::RejectRole);
  keep->setObjectName(QStringLiteral("queue-keep-running"));
  dialog.setDefaultButton(keep);
  dialog.exec();
  if (dialog.clickedButton() == confirm) cancelJob(job);
}

void QueueScreen::cancelJob(const JobSummary& job) {
  if (context_.services->jobs->cancel(job.id)) {
    context_.toasts->post(ToastTone::info, localized("Cancel requested"), job.kind + " · " + job.id.substr(0, 8));
  } else {
    context_.toasts->post(ToastTone::warn, localized("Nothing to cancel"),
                          localized("The job is already finishing or does not support cancellation."));
  }
  refreshNow();
}

}  // namespace tw
