#include "Tidewell/Window/Screens/Metadata/PullClusterView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Popover.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Metadata/PullPillView.hpp"

namespace tw {

PullClusterView::PullClusterView(Texts texts, std::string locale, QWidget* parent)
    : QWidget(parent), texts_(texts), locale_(std::move(locale)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const std::string store = texts.store;
  pull_ = new QPushButton(symbolIcon("arrow.down.circle"), QString::fromStdString(localized(texts.pullLabel)), this);
  pull_->setObjectName(QString::fromStdString("pull-from-" + store));
  options_ = new QPushButton(symbolIcon("chevron.down"), QString(), this);
  options_->setObjectName(QString::fromStdString("pull-" + store + "-options"));
  options_->setToolTip(plainToolTip(localized("Options")));
  options_->setAccessibleName(QString::fromStdString(localized("Pull options")));
  choose_ = new QPushButton(symbolIcon("ellipsis"), QString(), this);
  choose_->setObjectName(QString::fromStdString("pull-" + store + "-choose"));
  choose_->setToolTip(plainToolTip(localized(texts.chooseTip)));
  choose_->setAccessibleName(QString::fromStdString(localized("Choose fields to pull")));
  for (QPushButton* button : {pull_, options_, choose_}) {
    Theme::styleButton(button, Theme::ButtonKind::secondary);
    row->addWidget(button);
  }
  pill_ = new PullPillView(this);
  row->addWidget(pill_);
  connect(pull_, &QPushButton::clicked, this, &PullClusterView::requestPull);
  connect(options_, &QPushButton::clicked, this, &PullClusterView::toggleOptions);
  connect(choose_, &QPushButton::clicked, this, [this] { pressChoose(); });
}

void PullClusterView::requestPull() {
  if (localeScope_ == PullLocaleScope::current) return pressPull();
  std::string message = localized("The live %@ listing replaces the listing files of every locale in this project. "
                                  "Restore on the notice undoes it.");
  if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, texts_.storeName);
  std::string title = localized("Pull every locale from %@?");
  if (const auto at = title.find("%@"); at != std::string::npos) title.replace(at, 2, texts_.storeName);
  auto* dialog = new ConfirmDialog({title, message, localized("Pull All Locales"), true},
                                   QStringLiteral("pull-confirm-all"), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this] { pressPull(); });
  dialog->open();
}

void PullClusterView::toggleOptions() {
  if (popover_ && popover_->isVisible()) {
    popover_->close();
    return;
  }
  auto* content = buildPopoverContent();
  content->setMinimumWidth(240);
  popover_ = new Popover(content, options_);
  // A click on the chevron while the popover is open only closes it.
  popover_->setAttribute(Qt::WA_NoMouseReplay);
  popover_->open();
  loadOptions();
}

void PullClusterView::showState(bool pulling, bool optionsLoading, std::int64_t queueTotal, const std::string& pullTip) {
  const QString label = QString::fromStdString(localized(pulling ? "Pulling…" : texts_.pullLabel));
  pull_->setText(label);
  pull_->setAccessibleName(label);
  pull_->setToolTip(plainToolTip(pullTip));
  pull_->setEnabled(!pulling && !optionsLoading);
  // Never squeezed below its text by a narrow toolbar.
  pull_->setMinimumWidth(pull_->sizeHint().width());
  pill_->setTotal(queueTotal);
  if (popover_) refreshPopover();
}

void PullClusterView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  appear();
}

void PullClusterView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  disappear();
}

}  // namespace tw
