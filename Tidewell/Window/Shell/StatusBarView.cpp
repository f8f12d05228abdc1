#include "Tidewell/Window/Shell/StatusBarView.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include "TWCore/Localization.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Shell/StatusBarText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogPill.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogSheet.hpp"
#include "Tidewell/Window/Shell/WindowMonitors.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateViews.hpp"

namespace tw {

namespace {

QString grouped(std::int64_t value) { return QLocale::system().toString(static_cast<qlonglong>(value)); }

QString bandColour(StatusBarText::QuotaBand band) {
  switch (band) {
    case StatusBarText::QuotaBand::red: return QStringLiteral("rgb(255,59,48)");
    case StatusBarText::QuotaBand::orange: return QStringLiteral("rgb(255,149,0)");
    case StatusBarText::QuotaBand::primary: return QStringLiteral("palette(window-text)");
    case StatusBarText::QuotaBand::tertiary: return QStringLiteral("palette(placeholder-text)");
  }
  return QStringLiteral("palette(placeholder-text)");
}

QString quotaTooltip(const QuotaSnapshot& quota) {
  const auto now = std::chrono::system_clock::now();
  return QStringLiteral("Play: ") + grouped(quota.playTodayPT) + " / " + grouped(quota.playLimitPerDay) + " " +
         QString::fromStdString(quota.playWindowLabel) + "\n   resets in " +
         QString::fromStdString(StatusBarText::resetText(quota.playWindowResetsAt, now)) + "\nASC: " +
         grouped(quota.ascThisHour) + " / " + grouped(quota.ascLimitPerHour) + " " +
         QString::fromStdString(quota.ascWindowLabel) + "\n   resets in " +
         QString::fromStdString(StatusBarText::resetText(quota.ascWindowResetsAt, now)) +
         QString::fromStdString(localized("\n\nLifetime — Play ")) + grouped(quota.playLifetime) + " · ASC " +
         grouped(quota.ascLifetime);
}

}  // namespace

StatusBarView::StatusBarView(WindowContext context, QWidget* parent) : QFrame(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("status-bar"));
  setFixedHeight(26);
  setStyleSheet(QStringLiteral("QFrame#status-bar { border-top: 1px solid rgba(0,0,0,25); }"
                               " QLabel { font-size: 11px; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(12);

  appsPlaceholder_ = makeSkeletonBar(40, 7, this);
  applySkeletonLook(appsPlaceholder_, QString::fromStdString(localized("Scanning portfolio")));
  row->addWidget(appsPlaceholder_);
  apps_ = new PlainLabel(this);
  apps_->setObjectName(QStringLiteral("status-bar-apps"));
  apps_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  row->addWidget(apps_);
  git_ = new PlainLabel(this);
  git_->setObjectName(QStringLiteral("status-bar-git"));
  git_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  row->addWidget(git_);
  jobs_ = new QPushButton(symbolIcon("gearshape.2"), {}, this);
  jobs_->setObjectName(QStringLiteral("status-bar-jobs"));
  jobs_->setFlat(true);
  connect(jobs_, &QPushButton::clicked, this,
          [this] { context_.navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::queue)); });
  row->addWidget(jobs_);
  row->addStretch();
  if (context_.monitors) {
    certificates_ = new CertWatchdogPill(context_.monitors->certificates(), [this] { openCertificates(); }, this);
    row->addWidget(certificates_);
    row->addWidget(new UpdatePillView(context_.monitors->updates(), this));
  }

  quotaPlaceholder_ = makeSkeletonBar(200, 7, this);
  applySkeletonLook(quotaPlaceholder_, QString::fromStdString(localized("Loading API quota")));
  row->addWidget(quotaPlaceholder_);
  quotaBox_ = new QWidget(this);
  quotaBox_->setObjectName(QStringLiteral("status-bar-quota"));
  auto* quotaRow = new QHBoxLayout(quotaBox_);
  quotaRow->setContentsMargins(0, 0, 0, 0);
  quotaRow->setSpacing(4);
  auto* api = new PlainLabel(QStringLiteral("api"), quotaBox_);
  api->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  quotaRow->addWidget(api);
  quotaPlay_ = new PlainLabel(quotaBox_);
  quotaPlay_->setObjectName(QStringLiteral("status-bar-quota-play"));
  quotaRow->addWidget(quotaPlay_);
  quotaRow->addWidget(new PlainLabel(QStringLiteral("·"), quotaBox_));
  quotaAsc_ = new PlainLabel(quotaBox_);
  quotaAsc_->setObjectName(QStringLiteral("status-bar-quota-asc"));
  quotaRow->addWidget(quotaAsc_);
  row->addWidget(quotaBox_);

  auto* jobsTimer = new QTimer(this);
  jobsTimer->setInterval(2000);
  connect(jobsTimer, &QTimer::timeout, this, [this] { pollJobs(); });
  jobsTimer->start();
  auto* quotaTimer = new QTimer(this);
  quotaTimer->setInterval(30000);
  connect(quotaTimer, &QTimer::timeout, this, [this] { pollQuota(); });
  quotaTimer->start();
  connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
    // Reaching or leaving the ready phase asks for the quota again at once.
    if (property == static_cast<int>(AppServices::Property::phase)) pollQuota();
    refresh();
  });
  QTimer::singleShot(0, this, [this] {
    pollJobs();
    pollQuota();
  });
  refresh();
}

void StatusBarView::openCertificates() {
  auto* dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("cert-watchdog-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(QString::fromStdString(localized("iOS signing asset expiry")));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new CertWatchdogSheet(context_.monitors->certificates(), [dialog] { dialog->accept(); }, dialog));
  QPointer<CertWatchdogPill> pill = certificates_;
  connect(dialog, &QDialog::finished, this, [pill] {
    if (pill) pill->setModalOpen(false);
  });
  dialog->open();
}

void StatusBarView::pollJobs() {
  if (window() && !window()->isVisible()) return;
  auto jobs = context_.services->jobs->summaries();
  if (jobs == activeJobs_) return;
  activeJobs_ = std::move(jobs);
  refresh();
}

void StatusBarView::pollQuota() {
  if (window() && !window()->isVisible()) return;
  quota_ = context_.services->apiCounter->snapshot();
  refresh();
}

void StatusBarView::refresh() {
  const auto scan = context_.services->scan();
  appsPlaceholder_->setVisible(!scan);
  apps_->setVisible(scan.has_value());
  if (scan) apps_->setText(QStringLiteral("apps ") + QString::number(static_cast<qlonglong>(scan->apps.size())));

  const auto activities = context_.services->gitActivities();
  git_->setVisible(!activities.empty());
  if (!activities.empty()) {
    git_->setText(QString::fromStdString(StatusBarText::gitSummary(activities.front(), activities.size())));
    QStringList lines;
    const auto now = std::chrono::system_clock::now();
    for (const auto& activity : activities) lines << QString::fromStdString(StatusBarText::gitTooltipLine(activity, now));
    git_->setToolTip(plainToolTip(lines.join(QLatin1Char('\n'))));
  }

  jobs_->setVisible(!activeJobs_.empty());
  jobs_->setText(QString::fromStdString(StatusBarText::jobsLabel(activeJobs_.size())));
  jobs_->setToolTip(plainToolTip(QString::fromStdString(StatusBarText::jobsTooltip(activeJobs_))));
  jobs_->setAccessibleName(QString::number(static_cast<qlonglong>(activeJobs_.size())) +
                           QString::fromStdString(localized(" jobs running — open the Queue")));

  quotaPlaceholder_->setVisible(!quota_);
  quotaBox_->setVisible(quota_.has_value());
  if (quota_) {
    const auto& q = *quota_;
    quotaPlay_->setText(QStringLiteral("Play ") + grouped(q.playTodayPT) + "/" + grouped(q.playLimitPerDay) + "/day(PT)");
    quotaPlay_->setStyleSheet(QStringLiteral("color: %1;").arg(bandColour(StatusBarText::quotaBand(q.playTodayPT, q.playLimitPerDay))));
    quotaAsc_->setText(QStringLiteral("ASC ") + grouped(q.ascThisHour) + "/" + grouped(q.ascLimitPerHour) + "/hr");
    quotaAsc_->setStyleSheet(QStringLiteral("color: %1;").arg(bandColour(StatusBarText::quotaBand(q.ascThisHour, q.ascLimitPerHour))));
    quotaBox_->setToolTip(plainToolTip(quotaTooltip(q)));
  }
  layout()->invalidate();  // items shown or re-texted while hidden take their new widths
}

}  // namespace tw
