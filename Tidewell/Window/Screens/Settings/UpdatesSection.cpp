#include "Tidewell/Window/Screens/Settings/UpdatesSection.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateTexts.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateWatch.hpp"

namespace tw {

namespace {

QString updatesQText(const std::string& value) { return QString::fromStdString(value); }

QWidget* updatesLabelledRow(const QString& title, QWidget* value, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(new PlainLabel(title, row));
  line->addStretch(1);
  value->setParent(row);
  line->addWidget(value);
  return row;
}

// "5 minutes ago", "in 2 hours": the relative form with wide units.
std::string relativeText(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
  const long long magnitude = seconds < 0 ? -seconds : seconds;
  const auto phrase = [&](long long count, const char* one, const char* many) {
    return count == 1 ? localized(one) : localizedFormat(many, {count});
  };
  std::string amount;
  if (magnitude < 60) return localized("now");
  if (magnitude < 3600) amount = phrase(magnitude / 60, "1 minute", "%lld minutes");
  else if (magnitude < 86400) amount = phrase(magnitude / 3600, "1 hour", "%lld hours");
  else amount = phrase(magnitude / 86400, "1 day", "%lld days");
  return seconds < 0 ? localized("in ") + amount : amount + localized(" ago");
}

}  // namespace

UpdatesSection::UpdatesSection(UpdateWatch& watch, QWidget* parent) : QWidget(parent), watch_(watch) {
  setObjectName(QStringLiteral("updates"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  card_ = new SettingsSectionCard(settingsText("Updates"), QString(), this);
  layout->addWidget(card_);

  copy_ = new PlainLabel();
  copy_->setObjectName(QStringLiteral("settings-updates-copy"));
  copy_->setFont(Theme::codeValueFont());
  copy_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  card_->addRow(updatesLabelledRow(settingsText("This copy"), copy_, this));
  latest_ = new StatusBadge(QString(), Theme::Tone::positive);
  latest_->setObjectName(QStringLiteral("settings-updates-latest"));
  card_->addRow(updatesLabelledRow(settingsText("Latest"), latest_, this));
  lastChecked_ = new PlainLabel();
  lastChecked_->setObjectName(QStringLiteral("settings-updates-last-checked"));
  lastChecked_->setToolTip(plainToolTip(
      localized("Tidewell asks for news every few minutes while it runs, and whenever it comes to the front.")));
  lastCheckedRow_ = updatesLabelledRow(settingsText("Last checked"), lastChecked_, this);
  card_->addRow(lastCheckedRow_);

  auto* actions = new QWidget(this);
  auto* line = new QHBoxLayout(actions);
  line->setContentsMargins(0, 0, 0, 0);
  check_ = new QPushButton(actions);
  check_->setObjectName(QStringLiteral("settings-updates-check"));
  check_->setAccessibleName(settingsText("Check for updates now"));
  Theme::styleButton(check_, Theme::ButtonKind::secondary);
  connect(check_, &QPushButton::clicked, this, [this] { checkNow(); });
  line->addWidget(check_);
  line->addStretch(1);
  open_ = new QPushButton(settingsText("Update…"), actions);
  open_->setObjectName(QStringLiteral("settings-updates-open"));
  Theme::styleButton(open_, Theme::ButtonKind::primary);
  connect(open_, &QPushButton::clicked, this, [this] { watch_.setSheetOpen(true); });
  line->addWidget(open_);
  card_->addRow(actions);

  observer_ = watch_.addObserver([this] { render(); });
  render();
}

UpdatesSection::~UpdatesSection() { watch_.removeObserver(observer_); }

void UpdatesSection::checkNow() {
  if (checking_) return;
  checking_ = true;
  render();
  QPointer<UpdatesSection> guarded(this);
  auto check = watch_.actions().checkNow;
  OffGuiRunner::shared().run<bool>(
      this, "updates-check",
      [check](std::stop_token) {
        if (check) check();
        return true;
      },
      [this](bool) {
        checking_ = false;
        watch_.refresh();
        render();
      });
}

void UpdatesSection::render() {
  const UpdateSnapshot& state = watch_.snapshot();
  copy_->setText(updatesQText(UpdateTexts::versionWithBuild(state.installed.version, state.installed.build)));
  if (state.pending) {
    latest_->setContent(updatesQText(state.pending->version + localized(" available")),
                        state.pending->critical ? Theme::Tone::caution : Theme::Tone::accent, "arrow.down.circle.fill");
  } else if (state.blocked) {
    latest_->setContent(updatesQText(state.blocked->version + localized(" needs a newer macOS")), Theme::Tone::caution,
                        "exclamationmark.triangle.fill");
  } else if (state.phase.kind == AppUpdater::Phase::Kind::ready) {
    latest_->setContent(settingsText("Ready to install"), Theme::Tone::positive, "checkmark.seal.fill");
  } else {
    latest_->setContent(settingsText("Up to date"), Theme::Tone::positive, "checkmark.circle.fill");
  }
  card_->setRowVisible(lastCheckedRow_, state.releaseCheckedAt.has_value());
  if (state.releaseCheckedAt)
    lastChecked_->setText(updatesQText(relativeText(*state.releaseCheckedAt, std::chrono::system_clock::now())));
  check_->setEnabled(!checking_);
  check_->setText(checking_ ? settingsText("Checking…") : settingsText("Check Now"));
  open_->setVisible(state.pending.has_value() || state.phase.kind == AppUpdater::Phase::Kind::ready);
}

}  // namespace tw
