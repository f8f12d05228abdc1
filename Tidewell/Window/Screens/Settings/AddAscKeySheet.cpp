#include "Tidewell/Window/Screens/Settings/AddAscKeySheet.hpp"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/AddAscKeyModel.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"

namespace tw {

namespace {

std::optional<std::string> chooseP8File(QWidget* parent) {
  const QString file = QFileDialog::getOpenFileName(
      parent, settingsText("Choose the AuthKey_….p8 you downloaded from App Store Connect"), QString(),
      settingsText("App Store Connect key (*.p8 *.P8);;All files (*)"));
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

QWidget* fieldBlock(const QString& title, QLineEdit* field, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new PlainLabel(title, block));
  column->addWidget(field);
  return block;
}

}  // namespace

AddAscKeySheet::AddAscKeySheet(WindowContext context, const std::optional<std::string>& initialP8Path,
                               std::function<void()> onSaved, QWidget* parent, P8Chooser chooser)
    : QDialog(parent), context_(std::move(context)), onSaved_(std::move(onSaved)), chooser_(std::move(chooser)) {
  if (!chooser_) chooser_ = chooseP8File;
  setObjectName("credentials-add-asc-key-sheet");
  setWindowModality(Qt::WindowModal);
  setWindowTitle(settingsText("Add an App Store Connect API key"));
  setFixedWidth(520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addWidget(new SheetTitleBar(localized("Add an App Store Connect API key"),
                                      localized("Turns the .p8 you downloaded into a key Tidewell can use."),
                                      "key.fill", Theme::toneColor(Theme::Tone::info), nullptr, this));
  auto* instructions = new PlainLabel(
      settingsText("In App Store Connect → Users and Access → Integrations → App Store Connect API → Team Keys, "
                   "generate a key with the Admin role and download it (AuthKey_….p8 — Apple lets you download it "
                   "only once). The Key ID is on the key’s row; the Issuer ID is shown above the key list."),
      this);
  instructions->setWordWrap(true);
  instructions->setFont(Theme::calloutFont());
  instructions->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(instructions);

  auto* card = new QWidget(this);
  Theme::applyCardLook(card, 12);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(12, 12, 12, 12);
  cardColumn->setSpacing(12);
  auto* fileRow = new QHBoxLayout;
  fileRow->setSpacing(12);
  fileIcon_ = new QLabel(card);
  fileRow->addWidget(fileIcon_);
  fileName_ = new PlainLabel(card);
  fileName_->setObjectName("credentials-add-asc-key-file");
  fileName_->setMinimumWidth(0);
  fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  fileRow->addWidget(fileName_, 1);
  auto* choose = new QPushButton(settingsText("Choose .p8…"), card);
  choose->setObjectName("credentials-add-asc-key-choose-p8");
  choose->setAutoDefault(false);
  fileRow->addWidget(choose);
  cardColumn->addLayout(fileRow);
  auto* divider = new QFrame(card);
  divider->setFrameShape(QFrame::HLine);
  cardColumn->addWidget(divider);
  keyId_ = new QLineEdit(card);
  keyId_->setObjectName("credentials-add-asc-key-id");
  keyId_->setAccessibleName(settingsText("Key ID"));
  keyId_->setPlaceholderText(settingsText("10 characters, e.g. ABCDE12345"));
  keyId_->setFont(Theme::fixedPitchFont());
  cardColumn->addWidget(fieldBlock(settingsText("Key ID"), keyId_, card));
  issuerId_ = new QLineEdit(card);
  issuerId_->setObjectName("credentials-add-asc-key-issuer");
  issuerId_->setAccessibleName(settingsText("Issuer ID"));
  issuerId_->setPlaceholderText(QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"));
  issuerId_->setFont(Theme::fixedPitchFont());
  cardColumn->addWidget(fieldBlock(settingsText("Issuer ID"), issuerId_, card));
  column->addWidget(card);

  errorHolder_ = new QVBoxLayout;
  errorHolder_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(errorHolder_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(settingsText("Cancel"), this);
  cancel_->setObjectName("credentials-add-asc-key-cancel");
  cancel_->setAutoDefault(false);
  buttons->addWidget(cancel_);
  save_ = new QPushButton(settingsText("Save key"), this);
  save_->setObjectName("credentials-add-asc-key-save");
  save_->setDefault(true);
  Theme::styleButton(save_, Theme::ButtonKind::primary);
  buttons->addWidget(save_);
  column->addLayout(buttons);

  connect(choose, &QPushButton::clicked, this, [this] {
    if (auto path = chooser_(this)) setKeyFile(*path);
  });
  connect(keyId_, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString normalised = QString::fromStdString(AddAscKey::normalizedKeyId(text.toStdString()));
    if (normalised != text) keyId_->setText(normalised);
    refresh();
  });
  connect(issuerId_, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(keyId_, &QLineEdit::returnPressed, this, [this] { save(); });
  connect(issuerId_, &QLineEdit::returnPressed, this, [this] { save(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(save_, &QPushButton::clicked, this, [this] { save(); });

  if (initialP8Path) setKeyFile(*initialP8Path);
  refresh();
}

void AddAscKeySheet::reject() {
  if (!saving_) QDialog::reject();  // a running save is not abandoned halfway
}

void AddAscKeySheet::setKeyFile(const std::string& path) {
  p8Path_ = path;
  showError(std::nullopt);
  if (keyId_->text().isEmpty()) {
    if (auto keyId = P8Keystore::keyIdFromFileName(path)) keyId_->setText(QString::fromStdString(*keyId));
  }
  refresh();
}

void AddAscKeySheet::showError(const std::optional<std::string>& error) {
  if (error_) {
    errorHolder_->removeWidget(error_);
    delete error_;
    error_ = nullptr;
  }
  if (!error) return;
  error_ = new InlineNotice("xmark.octagon.fill", Theme::Tone::critical, *error, std::nullopt, nullptr, this);
  error_->setObjectName("credentials-add-asc-key-error");
  errorHolder_->addWidget(error_);
}

void AddAscKeySheet::refresh() {
  const int side = 16;
  fileIcon_->setPixmap(symbolIcon(p8Path_ ? "doc.fill" : "doc.badge.plus").pixmap(side, side));
  if (p8Path_) {
    fileName_->setText(QFileInfo(QString::fromStdString(*p8Path_)).fileName());
    fileName_->setFont(Theme::fixedPitchFont());
    fileName_->setForegroundRole(QPalette::WindowText);
  } else {
    fileName_->setText(settingsText("No .p8 file chosen"));
    fileName_->setFont(Theme::calloutFont());
    fileName_->setForegroundRole(QPalette::PlaceholderText);
  }
  const bool ready = !saving_ && p8Path_ && AddAscKey::keyIdValid(keyId_->text().toStdString()) &&
                     AddAscKey::issuerIdValid(issuerId_->text().toStdString());
  save_->setEnabled(ready);
  save_->setText(saving_ ? settingsText("Saving…") : settingsText("Save key"));
  cancel_->setEnabled(!saving_);
}

void AddAscKeySheet::save() {
  if (!save_->isEnabled() || !p8Path_) return;
  saving_ = true;
  showError(std::nullopt);
  refresh();
  auto services = context_.services;
  const std::string keyId = keyId_->text().toStdString();
  const std::string issuerId = issuerId_->text().toStdString();
  const std::string path = *p8Path_;
  OffGuiRunner::shared().run<AddAscKey::Outcome>(
      this, "save",
      [services, keyId, issuerId, path](std::stop_token) {
        AddAscKey::Deps deps;
        deps.keysFolder = [services] { return services->ascKeysFolder(); };
        deps.configuredGlob = [services]() -> std::optional<std::string> {
          const auto config = services->config();
          if (!config) return std::nullopt;
          return config->apple.ascApiKeyJsonGlob;
        };
        deps.saveCredentials = [services](const CredentialsPatch& patch) { return services->saveCredentials(patch); };
        return AddAscKey::save(keyId, issuerId, path, deps);
      },
      [this](AddAscKey::Outcome outcome) {
        if (outcome.error) {
          saving_ = false;
          showError(outcome.error);
          refresh();
          return;
        }
        context_.toasts->show(ToastTone::ok, localized("App Store Connect key saved"),
                              CredentialPath::abbreviated(outcome.writtenPath));
        if (onSaved_) onSaved_();
        saving_ = false;
        accept();
      });
}

}  // namespace tw
