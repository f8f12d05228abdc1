#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxBatchModal.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxBatchModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSheetFrame.hpp"

namespace tw {

namespace {

std::string batchWithAgent(std::string text, const std::string& agent) {
  const auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, agent);
  return text;
}

QLabel* batchStatus(const std::string& text, TileTone tone, QWidget* parent) {
  auto* label = TileLook::label(text, TileLook::caption(), tone, parent);
  label->setObjectName(QStringLiteral("inbox-batch-status"));
  return label;
}

}  // namespace

ReviewInboxBatchModal::ReviewInboxBatchModal(std::shared_ptr<ReviewInboxBatchModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
  setObjectName(QStringLiteral("inbox-batch-modal"));
  setWindowTitle(TileLook::qs(localized("Batch reply drafting")));
  setFixedWidth(560);
  setMaximumHeight(540);
  resize(560, 480);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(14, 14, 14, 14);
  column_->setSpacing(10);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* icon = new QLabel(this);
  icon->setPixmap(Theme::tintedSymbol("tray", TileLook::color(TileTone::accent), 16));
  header->addWidget(icon);
  header->addLayout(TileSheetFrame::header(this, localized("Batch reply drafting"), {}, "inbox-batch-subtitle", 8), 1);
  column_->addLayout(header);
  observer_ = model_->addObserver([this] { render(); });
  render();
}

ReviewInboxBatchModal::~ReviewInboxBatchModal() {
  model_->removeObserver(observer_);
  model_->cancel();
}

void ReviewInboxBatchModal::done(int result) {
  model_->cancel();
  QDialog::done(result);
}

void ReviewInboxBatchModal::render() {
  if (rows_) column_->removeWidget(rows_);
  for (QWidget* old : {warning_, store_, footer_})
    if (old) {
      column_->removeWidget(old);
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
  const ReviewInboxBatchModel& model = *model_;
  const bool busy = model.isFetching() || model.isDrafting();
  warning_ = nullptr;
  if (model.checkedAppIds().size() > ReviewInboxBatchModel::sessionCap) {
    std::string text = localizedFormat(
        "More than %lld apps selected \u2014 the embedded %@ sessions will evict LRU sessions to make room "
        "(MAX_SESSIONS=%lld).",
        {static_cast<long long>(ReviewInboxBatchModel::sessionCap), static_cast<long long>(ReviewInboxBatchModel::sessionCap)});
    text = batchWithAgent(text, model.agentName());
    warning_ = TileSheetFrame::banner(nullptr, TileTone::orange, text, "inbox-batch-cap-warning", this);
    column_->insertWidget(1, warning_);
  }
  std::weak_ptr<ReviewInboxBatchModel> weak = model_;
  auto* picker = new SegmentedPicker(
      TileLook::qs(localized("Store")),
      Binding<QVariant>{[weak] {
                          auto strong = weak.lock();
                          return QVariant(TileLook::qs(strong ? strong->platform() : std::string("android")));
                        },
                        [this](const QVariant& value) {
                          // The picker is rebuilt by the change: the switch waits for its click to end.
                          const std::string platform = value.toString().toStdString();
                          QMetaObject::invokeMethod(this, [this, platform] { model_->selectPlatform(platform); },
                                                    Qt::QueuedConnection);
                        }},
      {{TileLook::qs(localized("Android")), QStringLiteral("android")}, {TileLook::qs(localized("iOS")), QStringLiteral("ios")}},
      this);
  ControlEnvironment::setLabelsHidden(picker, true);
  store_ = picker;
  store_->setObjectName(QStringLiteral("inbox-batch-store"));
  store_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  store_->setEnabled(!busy);
  store_->setToolTip(busy ? TileLook::qs(localized("Cancel the running fetch/draft to switch stores")) : QString());
  column_->insertWidget(warning_ ? 2 : 1, store_, 0, Qt::AlignLeft);
  if (!rows_) rows_ = buildRows();
  updateRows();
  column_->insertWidget(warning_ ? 3 : 2, rows_, 1);
  footer_ = buildFooter();
  column_->addWidget(footer_);
}

QWidget* ReviewInboxBatchModal::buildRows() {
  const ReviewInboxBatchModel& model = *model_;
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("inbox-batch-list"));
  scroll->setWidgetResizable(true);
  QColor border = TileLook::color(TileTone::secondary);
  border.setAlphaF(0.25);
  scroll->setStyleSheet(QStringLiteral("QScrollArea#inbox-batch-list { border: 1px solid %1; border-radius: 4px; }")
                            .arg(Theme::cssColor(border)));
  auto* body = new QWidget(scroll);
  auto* stack = new QVBoxLayout(body);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  if (model.apps().empty()) {
    auto* empty = TileLook::label(localized("No apps with unanswered reviews."), TileLook::callout(), TileTone::tertiary, body);
    empty->setObjectName(QStringLiteral("inbox-batch-empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setContentsMargins(12, 12, 12, 12);
    stack->addWidget(empty);
  }
  for (const AppReviewBucket& app : model.apps()) {
    auto* row = new QWidget(body);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(10);
    auto* box = new TWCheckbox(TileLook::qs(app.appId), row);
    box->setObjectName(TileLook::qs("inbox-batch-app-" + AXID::slug(app.appId)));
    box->setFont(TileLook::callout());
    box->setChecked(model.checked().count(app.appId) != 0);
    const std::string appId = app.appId;
    connect(box, &QAbstractButton::toggled, this, [this, appId](bool on) {
      // Re-rendering inside the box's own signal would delete it mid-call.
      QMetaObject::invokeMethod(this, [this, appId, on] { model_->setChecked(appId, on); }, Qt::QueuedConnection);
    });
    line->addWidget(box);
    line->addStretch(1);
    appRows_[app.appId] = AppRow{box, line, nullptr};
    stack->addWidget(row);
    stack->addWidget(TileSheetFrame::divider(body));
  }
  stack->addStretch(1);
  scroll->setWidget(body);
  return scroll;
}

void ReviewInboxBatchModal::updateRows() {
  const ReviewInboxBatchModel& model = *model_;
  const std::string agent = model.agentName();
  for (const AppReviewBucket& app : model.apps()) {
    AppRow& entry = appRows_[app.appId];
    if (!entry.box) continue;
    const bool on = model.checked().count(app.appId) != 0;
    if (entry.box->isChecked() != on) entry.box->setChecked(on);
    if (entry.status) {
      entry.line->removeWidget(entry.status);
      entry.status->hide();
      entry.status->setParent(nullptr);
      entry.status->deleteLater();
    }
    QWidget* row = entry.line->parentWidget();
    const std::string appId = app.appId;
    auto* holder = new QWidget(row);
    auto* cell = new QHBoxLayout(holder);
    cell->setContentsMargins(0, 0, 0, 0);
    cell->setSpacing(6);
    const auto place = [cell](QWidget* widget) { cell->addWidget(widget); };
    row = holder;
    const auto draft = model.draftResults().find(app.appId);
    const auto fetched = model.fetchResults().find(app.appId);
    if (draft != model.draftResults().end() && draft->second.ok) {
      auto* done = new QLabel(row);
      done->setPixmap(Theme::tintedSymbol("checkmark", TileLook::color(TileTone::green), 12));
      place(done);
      auto* open = new QPushButton(TileLook::qs(localized("Open panel")), row);
      open->setObjectName(TileLook::qs("inbox-batch-open-panel-" + AXID::slug(app.appId)));
      open->setFlat(true);
      open->setFont(TileLook::caption());
      open->setAutoDefault(false);
      open->setToolTip(TileLook::qs(batchWithAgent(localized("Open this app's %@ panel to review the drafts"), agent)));
      connect(open, &QPushButton::clicked, this, [this, appId] { model_->openAgentPanel(appId); });
      place(open);
    } else if (draft != model.draftResults().end()) {
      auto* failed = batchStatus(localized("draft failed"), TileTone::red, row);
      failed->setToolTip(plainToolTip(draft->second.error.value_or(std::string())));
      place(failed);
    } else if (fetched != model.fetchResults().end() && fetched->second.ok) {
      place(batchStatus(localizedFormat("%lld pending", {static_cast<long long>(fetched->second.pendingCount)}),
                                  fetched->second.pendingCount <= 0 ? TileTone::secondary : TileTone::accent, row));
    } else if (fetched != model.fetchResults().end()) {
      auto* failed = batchStatus(localized("error"), TileTone::red, row);  // Batch reply row status: the fetch failed
      failed->setToolTip(plainToolTip(fetched->second.error.value_or(std::string())));
      place(failed);
    } else if (model.isFetching()) {
      place(batchStatus("\u2026", TileTone::tertiary, row));
    } else {
      place(batchStatus(
          localizedFormat("%lld unanswered", {static_cast<long long>(app.android.size() + app.ios.size())}),
          TileTone::tertiary, row));
    }
    entry.status = holder;
    entry.line->addWidget(holder);
  }
}

QWidget* ReviewInboxBatchModal::buildFooter() {
  const ReviewInboxBatchModel& model = *model_;
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const bool busy = model.isFetching() || model.isDrafting();
  if (busy) {
    auto* progress = new QProgressBar(footer);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(16, 6);
    row->addWidget(progress);
    row->addWidget(TileLook::label(model.isFetching() ? localized("fetching…") : localized("drafting…"),
                                   TileLook::callout(), TileTone::secondary, footer));
    auto* cancel = new QPushButton(TileLook::qs(localized("Cancel")), footer);
    cancel->setObjectName(QStringLiteral("inbox-batch-cancel"));
    cancel->setAutoDefault(false);
    cancel->setToolTip(TileLook::qs(model.isDrafting() ? localized("Stops after the app currently being drafted")
                                                       : localized("Stops the fetch")));
    connect(cancel, &QPushButton::clicked, this, [this] { model_->cancel(); });
    row->addWidget(cancel);
  } else if (!model.draftResults().empty()) {
    auto* doneText = TileLook::label(
        batchWithAgent(localized("Done \u2014 open each app's %@ panel to review the drafts."), model.agentName()),
        TileLook::callout(), TileTone::tertiary, footer);
    doneText->setObjectName(QStringLiteral("inbox-batch-done"));
    doneText->setWordWrap(true);
    row->addWidget(doneText, 1);
  } else if (!model.fetchResults().empty() && !model.draftableAppIds().empty()) {
    const auto count = static_cast<long long>(model.draftableAppIds().size());
    auto* draft = new QPushButton(
        TileLook::qs(localizedFormat(count == 1 ? "Draft replies for %lld app" : "Draft replies for %lld apps", {count})),
        footer);
    draft->setObjectName(QStringLiteral("inbox-batch-draft"));
    Theme::styleButton(draft, Theme::ButtonKind::primary);
    draft->setAutoDefault(false);
    connect(draft, &QPushButton::clicked, this, [this] { model_->draftReplies(); });
    row->addWidget(draft);
  }
  if (!busy) {
    auto* fetch = new QPushButton(TileLook::qs(localized("Fetch latest counts")), footer);
    fetch->setObjectName(QStringLiteral("inbox-batch-fetch"));
    fetch->setAutoDefault(false);
    fetch->setEnabled(!model.checkedAppIds().empty());
    connect(fetch, &QPushButton::clicked, this, [this] { model_->fetchCounts(); });
    row->addWidget(fetch);
  }
  row->addStretch(1);
  row->addWidget(TileSheetFrame::closeButton(this, footer));
  return footer;
}

}  // namespace tw
