#include "Tidewell/Window/Screens/Deploy/DeployRecentList.hpp"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"

namespace tw {

namespace {

Theme::Tone statusTone(const std::string& status) {
  if (status == "succeeded") return Theme::Tone::positive;
  if (status == "failed") return Theme::Tone::critical;
  if (status == "cancelled") return Theme::Tone::caution;
  return Theme::Tone::info;
}

QString startedText(Instant startedAt) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(startedAt.time_since_epoch()).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
  return QLocale().toString(local, QStringLiteral("MMM d, h:mm AP"));
}

}  // namespace

std::string DeployRecentList::statusLabel(const std::string& status) {
  std::string text = status;
  if (status == "succeeded" || status == "failed" || status == "cancelled" || status == "running") {
    text = localized(status.c_str());
  }
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

DeployRecentList::DeployRecentList(DeployTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("deploy-recent"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* title = new PlainLabel(deployText(localized("Recent deploys")), this);
  QFont headline = title->font();
  headline.setWeight(QFont::DemiBold);
  title->setFont(headline);
  header->addWidget(title);
  auto* hint = new PlainLabel(deployText(localized("Click one to view its log.")), this);
  hint->setObjectName(QStringLiteral("deploy-recent-hint"));
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint_ = hint;
  header->addWidget(hint);
  header->addStretch(1);
  column->addLayout(header);
  render();
}

QWidget* DeployRecentList::makeRow(const DeployRecord& record, QWidget* parent) {
  auto* row = new QPushButton(parent);
  row->setObjectName(deployText("deploy-record-" + AXID::slug(record.id)));
  row->setFlat(true);
  row->setMinimumHeight(30);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 4, 8, 4);
  line->setSpacing(8);
  line->addWidget(new StatusBadge(deployText(statusLabel(record.status)), statusTone(record.status), std::nullopt, row));
  auto* lane = new PlainLabel(deployText(record.lane), row);
  lane->setFont(Theme::fixedPitchFont());
  line->addWidget(lane);
  auto* id = new PlainLabel(deployText(record.id.substr(0, 8)), row);
  id->setFont(Theme::fixedPitchFont());
  id->setForegroundRole(QPalette::PlaceholderText);
  line->addWidget(id);
  line->addWidget(new PlainLabel(startedText(record.startedAt), row));
  if (record.aabVersionCode) line->addWidget(new PlainLabel(deployText(localized("vc ") + std::to_string(*record.aabVersionCode)), row));
  if (record.versionAfter) line->addWidget(new PlainLabel(deployText(*record.versionAfter), row));
  line->addStretch(1);
  if (record.summary) {
    auto* summary = new PlainLabel(row);
    summary->setMaximumWidth(320);
    summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    summary->setText(summary->fontMetrics().elidedText(deployText(*record.summary), Qt::ElideRight, 320));
    summary->setToolTip(plainToolTip(*record.summary));
    summary->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(summary);
  }
  const bool running = model_.activeJobId().has_value();
  row->setEnabled(!running);
  auto* fade = new QGraphicsOpacityEffect(row);
  fade->setOpacity(running ? 0.55 : 1.0);
  row->setGraphicsEffect(fade);
  row->setToolTip(plainToolTip(running ? localized("finish or cancel the active deploy to inspect")
                                       : localized("view saved log")));
  if (model_.inspectedJobId() == record.id) {
    row->setProperty("inspected", true);
    row->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 6px; border-left: 3px solid %2; }")
                           .arg(Theme::cssColor(QColor(10, 132, 255, 26)), Theme::cssColor(QColor(10, 132, 255))));
  }
  const std::string jobId = record.id;
  connect(row, &QPushButton::clicked, this, [this, jobId] {
    if (!model_.activeJobId()) model_.toggleInspect(jobId);
  });
  return row;
}

void DeployRecentList::render() {
  hint_->setVisible(!model_.activeJobId());
  std::string key = std::to_string(model_.releasesLoaded()) + "|" + model_.activeJobId().value_or("") + "|" +
                    model_.inspectedJobId().value_or("");
  for (const auto& record : model_.recent()) key += "|" + record.id + record.status;
  if (key == shownKey_) return;
  shownKey_ = key;
  delete body_;
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("deploy-recent-body"));
  auto* rows = new QVBoxLayout(body_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  if (!model_.releasesLoaded()) {
    rows->addWidget(makeJobRowsSkeleton(body_));
  } else if (model_.recent().empty()) {
    auto* none = new PlainLabel(deployText(localized("No recorded deploys yet")), body_);
    none->setObjectName(QStringLiteral("deploy-recent-empty"));
    none->setForegroundRole(QPalette::PlaceholderText);
    rows->addWidget(none);
  } else {
    for (const auto& record : model_.recent()) rows->addWidget(makeRow(record, body_));
  }
  layout()->addWidget(body_);
  body_->show();
}

}  // namespace tw
