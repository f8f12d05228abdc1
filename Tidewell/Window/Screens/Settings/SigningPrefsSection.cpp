#include "Tidewell/Window/Screens/Settings/SigningPrefsSection.hpp"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/KeystoreFolderRule.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeyCard.hpp"

namespace tw {

namespace {


// The outcome of a save: the stored folder after it, and the reason when it was refused or failed.
struct SaveOutcome {
  std::optional<std::string> stored;
  std::optional<std::string> failure;
};

}  // namespace

SigningPrefsSection::SigningPrefsSection(WindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("settings-section-signing");
  choose_ = [this]() -> std::optional<std::string> {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, settingsText("Use folder"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSectionCard(
      settingsText("Android signing"),
      settingsText("New apps are wired to the shared upload key automatically. An app with its own keystore keeps it. "
           "Keystores must live outside your apps folder so they are never committed."),
      this);
  layout->addWidget(card);
  card->addRow(new SharedUploadKeyCard(context_, card));

  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(new PlainLabel(settingsText("Default keystore folder"), row));
  line->addStretch(1);
  skeleton_ = makeSkeletonBar(180, 9, row);
  applySkeletonLook(skeleton_, settingsText("Loading the keystore folder"));
  line->addWidget(skeleton_);
  value_ = new PlainLabel(row);
  value_->setObjectName("settings-keystore-dir");
  value_->setFont(Theme::codeValueFont());
  value_->hide();
  line->addWidget(value_);
  auto* chooseButton = new QPushButton(settingsText("Choose…"), row);
  chooseButton->setObjectName("settings-keystore-dir-choose");
  chooseButton->setToolTip(plainToolTip(settingsText("Folder outside your projects where release keystores are minted")));
  line->addWidget(chooseButton);
  clear_ = new QPushButton(settingsText("Clear"), row);
  clear_->setObjectName("settings-keystore-dir-clear");
  clear_->hide();
  line->addWidget(clear_);
  card->addRow(row);

  connect(chooseButton, &QPushButton::clicked, this, [this] { choose(); });
  connect(clear_, &QPushButton::clicked, this, [this] {
    keystoreDir_.reset();
    showFolder();
    save(std::nullopt);
  });
  load();
}

void SigningPrefsSection::load() {
  OffGuiRunner::shared().run<std::optional<std::string>>(
      this, "load", [prefs = context_.services->prefsStore](std::stop_token) { return prefs->load().defaultKeystoreDir; },
      [this](std::optional<std::string> folder) {
        keystoreDir_ = std::move(folder);
        loaded_ = true;
        showFolder();
      });
}

void SigningPrefsSection::choose() {
  auto folder = choose_();
  if (!folder) return;
  keystoreDir_ = *folder;
  showFolder();
  save(folder);
}

void SigningPrefsSection::save(std::optional<std::string> folder) {
  std::vector<std::string> roots;
  if (const auto config = context_.services->config())
    for (const auto& root : config->portfolioRoots) roots.push_back(root.path);
  OffGuiRunner::shared().run<SaveOutcome>(
      this, "save",
      [prefs = context_.services->prefsStore, folder, roots](std::stop_token) {
        SaveOutcome outcome;
        if (folder) outcome.failure = KeystoreFolderRule::problem(*folder, roots);
        if (!outcome.failure) {
          try {
            prefs->update([&](TWPrefs& stored) { stored.defaultKeystoreDir = folder; });
          } catch (const std::exception& error) {
            outcome.failure = error.what();
          }
        }
        outcome.stored = prefs->load().defaultKeystoreDir;
        return outcome;
      },
      [this](SaveOutcome outcome) {
        // A refused or failed save shows what is stored, not the folder that was not kept.
        keystoreDir_ = outcome.stored;
        showFolder();
        if (outcome.failure)
          context_.toasts->show(ToastTone::err, localized("Could not save the keystore folder"), *outcome.failure);
      });
}

void SigningPrefsSection::showFolder() {
  skeleton_->setVisible(!loaded_);
  value_->setVisible(loaded_);
  clear_->setVisible(keystoreDir_.has_value());
  if (keystoreDir_) {
    const QString path = QString::fromStdString(*keystoreDir_);
    value_->setText(value_->fontMetrics().elidedText(path, Qt::ElideMiddle, 320));
    value_->setToolTip(plainToolTip(path));
  } else {
    value_->setText(settingsText("Not set"));
    value_->setToolTip({});
  }
}

}  // namespace tw
