#include "Tidewell/Window/Screens/Settings/SettingsTextRow.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Settings/SaveBarStatusText.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSaveLane.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

SettingsTextRow::SettingsTextRow(WindowContext context, Definition definition, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), definition_(std::move(definition)), model_(storedValue(), definition_.rule) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  column->addLayout(line);

  line->addWidget(new PlainLabel(definition_.label, this));
  field_ = new QLineEdit(QString::fromStdString(model_.draft()), this);
  field_->setObjectName(QString::fromStdString("settings-field-" + definition_.key));
  field_->setPlaceholderText(definition_.prompt);
  field_->setAccessibleName(definition_.label);
  line->addWidget(field_, 1);
  if (definition_.browse) {
    browse_ = new QPushButton(definition_.browse->title, this);
    browse_->setObjectName(definition_.browse->id);
    browse_->setToolTip(plainToolTip(definition_.browse->help));
    line->addWidget(browse_);
    connect(browse_, &QPushButton::clicked, this, [this] {
      auto picked = definition_.browse->pick();
      if (!picked) return;
      if (!definition_.browse->resolve) {
        takePick(*picked);
        return;
      }
      OffGuiRunner::shared().run<std::optional<std::string>>(
          this, "browse", [resolve = definition_.browse->resolve, picked = *picked](std::stop_token) { return resolve(picked); },
          [this](std::optional<std::string> value) {
            if (value) takePick(*value);
          });
    });
  }
  badge_ = new SaveBarStatusText(this);
  line->addWidget(badge_);
  revert_ = new QPushButton(QString::fromStdString(TW_L("Revert", "Settings row button")), this);
  revert_->setObjectName(QString::fromStdString("settings-revert-" + definition_.key));
  line->addWidget(revert_);
  save_ = new QPushButton(QString::fromStdString(TW_L("Save", "Settings row button")), this);
  save_->setObjectName(QString::fromStdString("settings-save-" + definition_.key));
  line->addWidget(save_);

  problem_ = new PlainLabel(this);
  problem_->setObjectName(QString::fromStdString("settings-problem-" + definition_.key));
  problem_->setFont(Theme::calloutFont());
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #d70015;"));
  column->addWidget(problem_);

  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.setDraft(text.toStdString());
    refresh();
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(revert_, &QPushButton::clicked, this, [this] {
    model_.revert();
    field_->setText(QString::fromStdString(model_.draft()));
    refresh();
  });
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property != static_cast<int>(AppServices::Property::config)) return;
      model_.storedValueChanged(storedValue());
      refresh();
    });
  }
  refresh();
}

std::string SettingsTextRow::storedValue() const {
  const auto config = context_.services->config();
  return config ? definition_.savedValue(*config) : std::string();
}

void SettingsTextRow::submit() {
  if (model_.canSave()) save();
}

void SettingsTextRow::save() {
  if (!model_.canSave()) return;
  model_.status.saving = true;
  refresh();
  const GeneralPatch patch = definition_.makePatch(model_.trimmedDraft());
  // The configuration holds the patched value while the file is written, and the stored one
  // after: the draft follows both, so a failed save of a plainly typed value shows the file again.
  std::optional<std::string> patched;
  if (auto config = context_.services->config()) {
    patch.applyTo(*config);
    patched = definition_.savedValue(config->normalized());
  }
  // The file is written off the GUI thread, after the saves asked for before this one.
  SettingsSaveLane::shared().run(
      this, [services = context_.services, patch] { return services->saveGeneral(patch); },
      [this, patched](bool stored) {
        model_.status.saving = false;
        if (stored) model_.status.savedAt = std::chrono::system_clock::now();
        if (patched) model_.storedValueChanged(*patched);
        model_.storedValueChanged(storedValue());
        refresh();
      });
}

void SettingsTextRow::refresh() {
  if (field_->text().toStdString() != model_.draft()) field_->setText(QString::fromStdString(model_.draft()));
  const bool dirty = model_.dirty();
  const auto problem = model_.problem();
  badge_->display(model_.status, dirty);
  revert_->setVisible(dirty);
  save_->setEnabled(model_.canSave());
  save_->setToolTip(plainToolTip(model_.saveHelp()));
  if (browse_) browse_->setEnabled(!model_.status.saving);
  problem_->setText(problem ? QString::fromStdString(*problem) : QString());
  problem_->setVisible(problem.has_value());
}

void SettingsTextRow::takePick(const std::string& value) {
  model_.setDraft(value);
  field_->setText(QString::fromStdString(value));
  submit();
}

}  // namespace tw
