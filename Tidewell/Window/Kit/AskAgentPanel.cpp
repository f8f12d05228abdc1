#include "Tidewell/Window/Kit/AskAgentPanel.hpp"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Kit/WrapsVertically.hpp"

namespace tw {

namespace {

AskAgentPanel::Hook& installedHook() {
  static AskAgentPanel::Hook hook;
  return hook;
}

}  // namespace

void AskAgentPanel::installHook(Hook hook) { installedHook() = std::move(hook); }

std::string AskAgentPanel::messageFor(SetupTask task, const std::optional<AppSummary>& app) {
  std::optional<SetupTasks::PromptApp> promptApp;
  if (app) promptApp = SetupTasks::PromptApp{app->id, app->name};
  return SetupTasks::agentPrompt(task, promptApp);
}

std::string AskAgentPanel::genericHint() {
  return localized("Paste this into your AI agent. It does the steps for you and tells you exactly when it needs you.");
}

std::string AskAgentPanel::hintFor(const std::string& hostDisplayName) {
  return localized("Paste this into ") + hostDisplayName +
         localized(". It does the steps for you and tells you exactly when it needs you.");
}

AskAgentPanel::AskAgentPanel(SetupTask task, std::optional<AppSummary> app, std::string place,
                             std::function<void()> onLeave, QWidget* parent)
    : QWidget(parent), task_(task), app_(std::move(app)), place_(std::move(place)), onLeave_(std::move(onLeave)) {
  setObjectName(QStringLiteral("ask-agent-panel"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);

  hint_ = new PlainLabel(QString::fromStdString(genericHint()), this);
  hint_->setObjectName(QStringLiteral("ask-agent-hint"));
  hint_->setFont(Theme::calloutFont());
  hint_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  column_->addWidget(wrapsVertically(hint_, this));

  auto* messagePanel = new TintedPanel(std::nullopt, 8, this);
  message_ = new PlainLabel(QString::fromStdString(message()), messagePanel);
  message_->setObjectName(QStringLiteral("ask-agent-message"));
  message_->setFont(Theme::calloutFont());
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  messagePanel->content()->addWidget(wrapsVertically(message_, messagePanel));
  column_->addWidget(messagePanel);

  row_ = new QHBoxLayout();
  row_->setSpacing(8);
  copy_ = new CopyButton([this] { return QString::fromStdString(message()); }, this);
  copy_->setObjectName(QString::fromStdString(AXID::askAgentCopy(place_, SetupTasks::rawValue(task_))));
  copy_->setTitles(QString::fromStdString(localized("Copy Message")), QString::fromStdString(localized("Copied")));
  copy_->setFlash(copiedFor);
  Theme::styleButton(copy_, Theme::ButtonKind::primary);
  row_->addWidget(copy_);
  row_->addStretch(1);
  column_->addLayout(row_);
}

std::string AskAgentPanel::message() const { return messageFor(task_, app_); }

void AskAgentPanel::setHint(const std::string& hint) { hint_->setText(QString::fromStdString(hint)); }

void AskAgentPanel::setAgentButton(QWidget* button) {
  if (agentButton_.data() == button) return;
  delete agentButton_.data();
  agentButton_ = button;
  if (!button) return;
  row_->insertWidget(1, button);
  // A hook fills a panel that is already on screen: show the new part at once, not on the next turn.
  if (isVisible()) button->show();
}

void AskAgentPanel::setNotice(QWidget* notice) {
  if (notice_.data() == notice) return;
  delete notice_.data();
  notice_ = notice;
  if (!notice) return;
  column_->addWidget(notice);
  if (isVisible()) notice->show();
}

void AskAgentPanel::copyMessage() { copy_->click(); }

void AskAgentPanel::leave() {
  if (onLeave_) onLeave_();
}

void AskAgentPanel::setCopyScheduler(WindowScheduler scheduler) { copy_->setScheduler(std::move(scheduler)); }

void AskAgentPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  message_->setText(QString::fromStdString(message()));
  if (const Hook& hook = installedHook()) hook(*this);
}

}  // namespace tw
