#include "Tidewell/Window/Screens/Deploy/DeployConsoleSection.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Console/JobConsoleView.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"

namespace tw {

namespace {

std::string jobLabel(const std::optional<std::string>& id) { return localized("job ") + id.value_or("").substr(0, 8); }

std::string exitText(const DeployTabModel& model) {
  const auto code = model.streamExitCode();
  return code ? std::to_string(*code) : std::string("?");
}

DeployTabModel::Outcome finishedOutcome(const DeployTabModel& model) {
  if (!model.stream()) return DeployTabModel::Outcome::failed;
  return DeployTabModel::outcome(model.streamErrorMessage(), model.streamExitCode());
}

}  // namespace

DeployConsoleSection::Follows DeployConsoleSection::follows(const DeployTabModel& model) {
  if (model.activeJobId()) return Follows::active;
  if (model.finishedJobId()) return Follows::finished;
  if (model.inspectedJobId()) return Follows::inspected;
  return Follows::idle;
}

const std::vector<ConsoleLine>& DeployConsoleSection::shownLines(const DeployTabModel& model) {
  static const std::vector<ConsoleLine> none;
  switch (follows(model)) {
    case Follows::active:
    case Follows::finished: return model.streamLines();
    case Follows::inspected: return model.inspectedLines();
    case Follows::idle: break;
  }
  return none;
}

std::string DeployConsoleSection::emptyHint(const DeployTabModel& model) {
  if (model.activeJobId()) return localized("waiting for fastlane to start…");
  if (model.inspectedJobId()) return localized("log is empty");
  if (model.lock()) return localized("another deploy is in flight");
  if (!model.platformLanes().empty()) return localized("click a lane to deploy, or a recent row to view its log");
  return localized("set up deploys above to enable the lanes");
}

bool DeployConsoleSection::loading(const DeployTabModel& model) {
  return !model.activeJobId() && !model.finishedJobId() && model.inspectedJobId() &&
         model.inspectedLoadedJobId() != model.inspectedJobId();
}

std::string DeployConsoleSection::bannerText(const DeployTabModel& model) {
  const auto lane = model.finishedLane() ? model.finishedLane() : model.activeDeployLane();
  const std::string kind = DeployTabModel::jobKindTitle(lane);
  switch (finishedOutcome(model)) {
    case DeployTabModel::Outcome::succeeded: return kind + localized(" finished — ") + localized("exit 0");
    case DeployTabModel::Outcome::cancelled: return kind + localized(" cancelled — ") + *model.streamErrorMessage();
    case DeployTabModel::Outcome::failed: break;
  }
  const auto error = model.streamErrorMessage();
  return kind + localized(" failed — ") + (error ? *error : localized("exit ") + exitText(model));
}

std::string DeployConsoleSection::copiedText(const std::vector<ConsoleLine>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i].text;
  }
  return text;
}

std::string DeployConsoleSection::copiedDetail(std::size_t count) {
  if (count == 1) return localized("1 line copied to clipboard");
  return std::to_string(count) + localized(" lines copied to clipboard");
}

DeployConsoleSection::DeployConsoleSection(DeployTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("deploy-console-section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 12, 24, 12);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* title = new PlainLabel(deployText(localized("Console")), this);
  QFont headline = title->font();
  headline.setWeight(QFont::DemiBold);
  title->setFont(headline);
  header->addWidget(title);
  auto* source = new PlainLabel(QStringLiteral("fastlane · stdout"), this);
  source->setForegroundRole(QPalette::PlaceholderText);
  header->addWidget(source);
  running_ = new QWidget(this);
  running_->setObjectName(QStringLiteral("deploy-running"));
  auto* runningRow = new QHBoxLayout(running_);
  runningRow->setContentsMargins(0, 0, 0, 0);
  runningRow->setSpacing(5);
  auto* spinner = new QProgressBar(running_);
  spinner->setRange(0, 0);
  spinner->setFixedSize(28, 8);
  spinner->setTextVisible(false);
  runningRow->addWidget(spinner);
  runningRow->addWidget(new StatusBadge(deployText(localized("Running")), Theme::Tone::info, std::nullopt, running_));
  header->addWidget(running_);
  stateBadge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, this);
  stateBadge_->setObjectName(QStringLiteral("deploy-state-badge"));
  header->addWidget(stateBadge_);
  jobLabel_ = new PlainLabel(this);
  jobLabel_->setObjectName(QStringLiteral("deploy-job-label"));
  jobLabel_->setFont(Theme::fixedPitchFont());
  jobLabel_->setForegroundRole(QPalette::PlaceholderText);
  jobLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  header->addWidget(jobLabel_);
  header->addStretch(1);
  copy_ = new QPushButton(deployText(localized("Copy logs")), this);
  copy_->setObjectName(QStringLiteral("deploy-copy-logs"));
  copy_->setToolTip(plainToolTip(localized("Copy all current logs to clipboard")));
  connect(copy_, &QPushButton::clicked, this, [this] { copyLogs(); });
  header->addWidget(copy_);
  close_ = new QPushButton(deployText(localized("Close log")), this);
  close_->setObjectName(QStringLiteral("deploy-close-log"));
  close_->setToolTip(plainToolTip(localized("Stop viewing this saved log")));
  connect(close_, &QPushButton::clicked, this, [this] { model_.toggleInspect(model_.inspectedJobId().value_or("")); });
  header->addWidget(close_);
  cancel_ = new QPushButton(deployText(localized("Cancel")), this);
  cancel_->setObjectName(QStringLiteral("deploy-cancel-job"));
  cancel_->setAccessibleName(deployText(localized("Cancel the running deploy")));
  cancel_->setToolTip(
      plainToolTip(localized("Send SIGTERM to the fastlane process group — the job is recorded as cancelled")));
  Theme::styleButton(cancel_, Theme::ButtonKind::destructive);
  connect(cancel_, &QPushButton::clicked, this, [this] { askCancel(); });
  header->addWidget(cancel_);
  column->addLayout(header);

  banner_ = makeBanner(static_cast<int>(Theme::Tone::positive));
  column->addWidget(banner_);

  console_ = new JobConsoleView(this);
  console_->setObjectName(QStringLiteral("deploy-console"));
  console_->setMinimumHeight(160);
  column->addWidget(console_, 1);
  render();
}

void DeployConsoleSection::render() {
  const Follows shown = follows(model_);
  const bool streamLive = model_.stream() && !model_.streamDone();
  running_->setVisible(shown == Follows::active && !model_.streamDone());
  stateBadge_->setVisible(shown == Follows::finished || shown == Follows::inspected);
  if (shown == Follows::finished) {
    switch (finishedOutcome(model_)) {
      case DeployTabModel::Outcome::succeeded:
        stateBadge_->setContent(deployText(localized("Done · exit 0")), Theme::Tone::positive, std::string("checkmark"));
        break;
      case DeployTabModel::Outcome::cancelled:
        stateBadge_->setContent(deployText(localized("Cancelled")), Theme::Tone::caution, std::string("stop.fill"));
        break;
      case DeployTabModel::Outcome::failed:
        stateBadge_->setContent(deployText(localized("Exited ") + exitText(model_)), Theme::Tone::critical, std::string("xmark"));
        break;
    }
  } else if (shown == Follows::inspected) {
    stateBadge_->setContent(deployText(localized("Saved log")), Theme::Tone::neutral, std::string("clock.arrow.circlepath"));
  }
  const std::optional<std::string> id = shown == Follows::active     ? model_.activeJobId()
                                        : shown == Follows::finished ? model_.finishedJobId()
                                                                     : model_.inspectedJobId();
  jobLabel_->setVisible(shown != Follows::idle);
  jobLabel_->setText(deployText(jobLabel(id)));

  const auto& lines = shownLines(model_);
  copy_->setVisible(!lines.empty());
  close_->setVisible(!model_.activeJobId() && model_.inspectedJobId());
  cancel_->setVisible(model_.activeJobId() && (!model_.stream() || streamLive));

  const bool bannerShown = !model_.activeJobId() && model_.finishedJobId() && !model_.finishedBannerDismissed() &&
                           model_.stream();
  banner_->setVisible(bannerShown);
  if (bannerShown) {
    const std::string text = bannerText(model_);
    if (text != bannerKey_) {
      bannerKey_ = text;
      const auto outcome = finishedOutcome(model_);
      const Theme::Tone tone = outcome == DeployTabModel::Outcome::succeeded   ? Theme::Tone::positive
                               : outcome == DeployTabModel::Outcome::cancelled ? Theme::Tone::caution
                                                                               : Theme::Tone::critical;
      if (banner_->property("tone").toInt() != static_cast<int>(tone)) {
        auto* fresh = makeBanner(static_cast<int>(tone));
        delete layout()->replaceWidget(banner_, fresh);
        delete banner_;
        banner_ = fresh;
        banner_->setVisible(true);
      }
      bannerText_->setText(deployText(text));
      bannerText_->setToolTip(plainToolTip(text));
    }
  }

  console_->setEmptyHint(deployText(emptyHint(model_)));
  console_->setLoading(loading(model_));
  console_->setLines(lines);
}

TintedPanel* DeployConsoleSection::makeBanner(int toneValue) {
  const auto tone = static_cast<Theme::Tone>(toneValue);
  auto* banner = new TintedPanel(Theme::toneColor(tone), 10, this);
  banner->setObjectName(QStringLiteral("deploy-finished-banner"));
  banner->setProperty("tone", toneValue);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  const char* symbol = tone == Theme::Tone::positive  ? "checkmark.circle.fill"
                       : tone == Theme::Tone::caution ? "stop.circle.fill"
                                                      : "exclamationmark.triangle.fill";
  auto* icon = new QLabel(banner);
  icon->setPixmap(symbolIcon(symbol).pixmap(16, 16));
  row->addWidget(icon);
  bannerText_ = new PlainLabel(banner);
  bannerText_->setObjectName(QStringLiteral("deploy-banner-text"));
  bannerText_->setWordWrap(true);
  bannerText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(bannerText_, 1);
  auto* kept = new PlainLabel(deployText(localized("logs kept on screen")), banner);
  kept->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(kept);
  auto* dismiss = new QPushButton(deployText(localized("Dismiss")), banner);
  dismiss->setObjectName(QStringLiteral("deploy-dismiss-banner"));
  dismiss->setToolTip(plainToolTip(localized("Hide this banner (the log stays)")));
  connect(dismiss, &QPushButton::clicked, this, [this] { model_.setFinishedBannerDismissed(true); });
  row->addWidget(dismiss);
  banner->content()->addLayout(row);
  return banner;
}

void DeployConsoleSection::askCancel() {
  // The job this question is about: a different job by the time of the answer is left alone.
  const auto jobId = model_.activeJobId();
  if (!jobId) return;
  const auto lane = model_.activeDeployLane();
  ConfirmDialog dialog({lane ? localized("Cancel the running ") + *lane + "?" : localized("Cancel the running deploy?"),
                        localized("A running deploy is killed mid-upload and recorded as cancelled."),
                        localized("Cancel deploy"), true},
                       QStringLiteral("deploy-cancel-confirm"), this);
  dialog.setObjectName(QStringLiteral("deploy-cancel-dialog"));
  dialog.cancelButton()->setText(deployText(localized("Keep running")));
  dialog.cancelButton()->setObjectName(QStringLiteral("deploy-keep-running"));
  if (dialog.exec() == QDialog::Accepted) model_.cancelActiveJob(*jobId);
}

void DeployConsoleSection::copyLogs() {
  const auto& lines = shownLines(model_);
  QApplication::clipboard()->setText(deployText(copiedText(lines)));
  if (model_.toasts()) model_.toasts()->post(ToastTone::ok, localized("Logs copied"), copiedDetail(lines.size()));
}

}  // namespace tw
