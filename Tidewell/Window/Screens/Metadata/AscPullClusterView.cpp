#include "Tidewell/Window/Screens/Metadata/AscPullClusterView.hpp"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Metadata/AscPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/PullRadioGroup.hpp"
#include "Tidewell/Window/Screens/Metadata/PullRefreshButton.hpp"

namespace tw {

AscPullClusterView::AscPullClusterView(AscPullUIModel& model, std::string locale,
                                       std::function<void(AscPullModalState)> onOpenModal, QWidget* parent)
    : PullClusterView({"asc", "App Store Connect", "Pull from ASC", "Choose specific fields / device classes"}, std::move(locale), parent),
      model_(model),
      onOpenModal_(std::move(onOpenModal)) {
  connect(&model_, &AscPullUIModel::changed, this, &AscPullClusterView::refresh);
  refresh();
}

std::string AscPullClusterView::sourceNote(const std::string& source) {
  return source == "live" ? localized("Live = the version on sale. A live pull falls back to the editable version when "
                                      "nothing is live yet.")
                          : localized("Editable = the draft / in-review version.");
}

void AscPullClusterView::refresh() {
  std::string tip = localized("Pull metadata + screenshots from App Store Connect (%@ version)");
  if (const auto at = tip.find("%@"); at != std::string::npos)
    tip.replace(at, 2, AscPullUIModel::sourceLabel(model_.source()));
  showState(model_.pulling(), model_.optionsLoading(), model_.queueTotal(), tip);
}

void AscPullClusterView::appear() {
  onScreen_ = true;
  QPointer<AscPullClusterView> self(this);
  model_.seedSource([self] {
    if (!self || !self->onScreen_) return;
    self->model_.loadOptions([self] {
      if (self && self->onScreen_) self->model_.startQueuePoll();
    });
  });
}

void AscPullClusterView::disappear() {
  onScreen_ = false;
  model_.stopQueuePoll();
}

void AscPullClusterView::pressPull() { model_.pull(model_.fullSpec(locale(), localeScope(), model_.source())); }

void AscPullClusterView::pressChoose() {
  if (onOpenModal_) onOpenModal_(AscPullModalState{newPullModalID(), model_.source(), localeScope()});
}

void AscPullClusterView::loadOptions() { model_.loadOptions(); }

QWidget* AscPullClusterView::buildPopoverContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  sourceGroup_ = new PullRadioGroup("asc-source", TW_L("Source", "App Store Connect pull: which version to read"),
                                    PullRadioGroup::sourceOptions(),
                                    {[this] { return model_.source(); },
                                     [this](const std::string& value) { model_.setSource(value); }},
                                    content);
  column->addWidget(sourceGroup_);
  sourceNote_ = new PlainLabel(content);
  sourceNote_->setObjectName(QStringLiteral("pull-asc-source-note"));
  sourceNote_->setWordWrap(true);
  sourceNote_->setMaximumWidth(260);
  sourceNote_->setFont(Theme::captionFont());
  sourceNote_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  column->addWidget(sourceNote_);
  column->addWidget(new PullRadioGroup(
      "asc-locales", localized("Locales"), PullRadioGroup::localeOptions(locale(), "All ASC locales"),
      {[this] { return std::string(rawValue(localeScope())); },
       [this](const std::string& raw) { setLocaleScope(pullLocaleScopeFromRaw(raw).value_or(localeScope())); }},
      content));
  refreshButton_ = new PullRefreshButton("ASC", [this] { model_.refreshOptions(); },
                                         [] { return std::chrono::system_clock::now(); }, content);
  column->addWidget(refreshButton_, 0, Qt::AlignLeft);
  refreshPopover();
  return content;
}

void AscPullClusterView::refreshPopover() {
  if (sourceGroup_) sourceGroup_->refresh();
  if (sourceNote_) sourceNote_->setText(QString::fromStdString(sourceNote(model_.source())));
  if (refreshButton_) refreshButton_->setState(model_.refreshAvailableAt(), model_.refreshing());
}

}  // namespace tw
