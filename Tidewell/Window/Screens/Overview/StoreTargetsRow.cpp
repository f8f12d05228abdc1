#include "Tidewell/Window/Screens/Overview/StoreTargetsRow.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {

namespace {

constexpr StoreTargets choices[] = {StoreTargets::both, StoreTargets::androidOnly, StoreTargets::iosOnly};

QString rowText(const std::string& value) { return QString::fromStdString(value); }

// What a save hands back: the whole map, or why it failed.
struct Saved {
  std::optional<std::map<std::string, StoreTargets>> targets;
  std::string error;
};

}  // namespace

std::string StoreTargetsRow::label(StoreTargets targets) {
  switch (targets) {
    case StoreTargets::both: return localized("Android + iOS");
    case StoreTargets::androidOnly: return localized("Android only");
    case StoreTargets::iosOnly: return localized("iOS only");
  }
  return {};
}

StoreTargetsRow::StoreTargetsRow(WindowContext context, std::string appId, StoreTargets targets, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), appId_(std::move(appId)), targets_(targets) {
  setObjectName(QStringLiteral("overview-store-targets-row"));
  setToolTip(plainToolTip(localized(
      "Which stores this app ships to. Choosing one store hides the other store's rows on Overview, in the platform "
      "bar and on Portfolio — deploys and tools keep working for both.")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  auto* title = new PlainLabel(rowText(localized("Ships to")), this);
  title->setStyleSheet(QStringLiteral("font-weight: 500;"));
  titles->addWidget(title);
  auto* subtitle = new PlainLabel(rowText(localized("Which stores this app is released on.")), this);
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  titles->addWidget(subtitle);
  row->addLayout(titles);
  row->addStretch(1);
  picker_ = new QComboBox(this);
  picker_->setObjectName(QStringLiteral("overview-store-targets"));
  picker_->setAccessibleName(rowText(localized("Ships to")));
  for (StoreTargets choice : choices) picker_->addItem(rowText(label(choice)));
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < 3) choose(choices[index]);
    render();
  });
  row->addWidget(picker_);
  column->addLayout(row);
  hint_ = new PlainLabel(this);
  hint_->setObjectName(QStringLiteral("overview-store-targets-hint"));
  hint_->setWordWrap(true);
  hint_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(hint_);
  render();
}

void StoreTargetsRow::setTargets(StoreTargets targets) {
  targets_ = targets;
  render();
}

void StoreTargetsRow::choose(StoreTargets choice) {
  if (choice == targets_ || pending_) return;
  pending_ = choice;
  render();
  auto services = context_.services;
  OffGuiRunner::shared().run<Saved>(
      this, "save",
      [services, choice, appId = appId_](std::stop_token) {
        try {
          return Saved{services->storeTargetsStore.set(choice, appId), {}};
        } catch (const std::exception& failure) {
          return Saved{std::nullopt, failure.what()};
        }
      },
      [this, services](Saved saved) {
        if (saved.targets) {
          services->setStoreTargets(*saved.targets);
        } else {
          context_.toasts->show(ToastTone::err, localized("Couldn't save \"ships to\""), saved.error);
        }
        pending_.reset();
        render();
      });
}

void StoreTargetsRow::render() {
  const StoreTargets current = shown();
  for (int i = 0; i < 3; ++i) {
    if (choices[i] == current) picker_->setCurrentIndex(i);
  }
  picker_->setEnabled(!pending_);
  switch (current) {
    case StoreTargets::both: hint_->clear(); break;
    case StoreTargets::androidOnly:
      hint_->setText(rowText(localized("iOS rows are hidden. Choose Android + iOS to see them again (and Ship to iOS).")));
      break;
    case StoreTargets::iosOnly:
      hint_->setText(rowText(localized("Android rows are hidden. Choose Android + iOS to see them again.")));
      break;
  }
  hint_->setVisible(current != StoreTargets::both);
}

}  // namespace tw
