#include "Tidewell/Window/Screens/AppDetail/AndroidSigningModal.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <filesystem>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {

namespace {

QString sheetText(const std::string& value) { return QString::fromStdString(value); }

// Field labels are written in lower case and shown with a capital.
std::string sheetCapital(std::string value) {
  if (!value.empty()) value[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  return value;
}

}  // namespace

std::pair<std::string, std::string> AndroidSigningModal::conflictTexts(const std::string& path) {
  const std::filesystem::path location(path);
  if (path.size() >= 14 && path.compare(path.size() - 14, 14, "key.properties") == 0) {
    return {localized("android/key.properties already exists with a different keystore or password."),
            localized("replace key.properties (the current one is kept beside it as a key.properties.bak- copy)")};
  }
  return {localized("A keystore named ") + location.filename().string() + localized(" already exists in ") +
              location.parent_path().string() +
              localized(". Change the filename to keep it, or tick “replace it”."),
          localized("replace it (the existing keystore is first moved aside to a timestamped .bak- file in the same "
                    "folder)")};
}

AndroidSigningModel::OffGui AndroidSigningModal::offGui(QObject* receiver) {
  return [receiver = QPointer<QObject>(receiver), counter = std::make_shared<std::uint64_t>(0)](
             std::function<std::function<void()>()> work) {
    if (!receiver) return;
    // Every job has its own key: a folder save must not supersede the load or a submission.
    OffGuiRunner::shared().run<std::function<void()>>(
        receiver.data(), "signing-" + std::to_string(++*counter),
        [work = std::move(work)](std::stop_token) { return work(); },
        [](std::function<void()> continuation) {
          if (continuation) continuation();
        });
  };
}

std::string AndroidSigningModal::successDetail(const SigningService::SigningSetupResponse& response) {
  std::string detail = localized("keystore at ") + response.keystorePath;
  if (response.keystoreBackupPath) detail += " · " + localized("previous keystore kept at ") + *response.keystoreBackupPath;
  if (response.keyPropertiesBackupPath) detail += " · " + localized("its passwords kept in ") + *response.keyPropertiesBackupPath;
  return detail;
}

AndroidSigningModal::AndroidSigningModal(WindowContext context, std::shared_ptr<AndroidSigningModel> model,
                                         std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), model_(std::move(model)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("android-keystore-sheet"));
  setWindowModality(Qt::WindowModal);
  resize(640, 560);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* badge = new StatusBadge(sheetText(sheetCapital(localized("local only"))), Theme::Tone::info, std::string("lock.fill"));
  auto* titleBar = new SheetTitleBar(localized("Set up release signing for ") + model_->app().name,
                                     localized("Creates the upload keystore and wires it into the Android build."),
                                     "signature", QColor(52, 199, 89), badge, this);
  titleBar->setContentsMargins(18, 14, 18, 14);
  outer->addWidget(titleBar);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* form = new QWidget(scroll);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  intro_ = new PlainLabel(form);
  intro_->setObjectName(QStringLiteral("android-keystore-intro"));
  intro_->setWordWrap(true);
  column->addWidget(intro_);

  folderNotice_ = new QWidget(form);
  auto* folderRow = new QHBoxLayout(folderNotice_);
  folderRow->setContentsMargins(0, 0, 0, 0);
  folderProblem_ = new PlainLabel(folderNotice_);
  folderProblem_->setObjectName(QStringLiteral("android-keystore-dir-problem"));
  folderProblem_->setWordWrap(true);
  folderRow->addWidget(folderProblem_, 1);
  auto* choose = new QPushButton(sheetText(localized("Choose folder…")), folderNotice_);
  choose->setObjectName(QStringLiteral("android-keystore-choose-dir"));
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(
        this, sheetText(localized("Choose a folder OUTSIDE your projects to keep release keystores in")));
    if (!folder.isEmpty()) model_->useKeystoreDir(folder.toStdString());
  });
  folderRow->addWidget(choose);
  column->addWidget(folderNotice_);

  column->addWidget(makeSheetSectionTitle(sheetCapital(localized("certificate identity")), form));
  auto* help = new PlainLabel(sheetText(localized("Who owns this key — stored inside the signing certificate, never shown to "
                                             "users. Your name (or company) and a 2-letter country code are enough.")),
                              form);
  help->setWordWrap(true);
  column->addWidget(help);
  auto* identity = new QHBoxLayout();
  field("name (CN) *", "Jane Doe", "android-keystore-cn", &AndroidSigningModel::cn, identity);
  field("organization (O) *", "Example Inc", "android-keystore-organization", &AndroidSigningModel::o, identity);
  QLineEdit* country = field("country (C) *", "KR", "android-keystore-country", &AndroidSigningModel::c, identity, 90);
  connect(country, &QLineEdit::textEdited, this, [this, country](const QString& typed) {
    const QString kept = typed.left(2).toUpper();
    if (kept != typed) country->setText(kept);
    model_->c = kept.toStdString();
    model_->changed();
  });
  column->addLayout(identity);
  auto* identityTwo = new QHBoxLayout();
  field("org unit (OU)", "", "android-keystore-org-unit", &AndroidSigningModel::ou, identityTwo);
  field("city (L)", "", "android-keystore-city", &AndroidSigningModel::l, identityTwo);
  field("state (ST)", "", "android-keystore-state", &AndroidSigningModel::st, identityTwo);
  column->addLayout(identityTwo);

  column->addWidget(makeSheetSectionTitle(sheetCapital(localized("password")), form));
  auto* passwords = new QHBoxLayout();
  QLineEdit* store = field("keystore password * (≥ 6 chars)", "", "android-keystore-store-password",
                           &AndroidSigningModel::storePassword, passwords);
  store->setEchoMode(QLineEdit::Password);
  keyPassword_ = field("key password (= keystore)", "", "android-keystore-key-password", &AndroidSigningModel::keyPassword,
                       passwords);
  keyPassword_->setEchoMode(QLineEdit::Password);
  keyPasswordLabel_ = keyPassword_->parentWidget()->findChild<QLabel*>();
  column->addLayout(passwords);
  passwordMessage_ = new PlainLabel(form);
  passwordMessage_->setObjectName(QStringLiteral("android-keystore-password-problem"));
  passwordMessage_->setStyleSheet(QStringLiteral("color: #ff9500;"));
  column->addWidget(passwordMessage_);
  auto* same = new QCheckBox(sheetText(localized("use the same password for keystore and key")), form);
  same->setObjectName(QStringLiteral("android-keystore-same-password"));
  same->setChecked(model_->samePassword);
  connect(same, &QCheckBox::toggled, this, [this](bool on) {
    model_->samePassword = on;
    model_->changed();
  });
  column->addWidget(same);

  column->addWidget(makeSheetSectionTitle(sheetCapital(localized("keystore")), form));
  auto* keystore = new QHBoxLayout();
  filename_ = field("filename (inside the keystore dir)", "", "android-keystore-filename", nullptr, keystore);
  filename_->setText(sheetText(model_->keystoreFilename()));
  filenameLabel_ = filename_->parentWidget()->findChild<QLabel*>();
  connect(filename_, &QLineEdit::textEdited, this, [this](const QString& typed) { model_->setKeystoreFilename(typed.toStdString()); });
  field("alias", "", "android-keystore-alias", &AndroidSigningModel::alias, keystore);
  auto* validityBox = new QWidget(form);
  auto* validityColumn = new QVBoxLayout(validityBox);
  validityColumn->setContentsMargins(0, 0, 0, 0);
  validityColumn->setSpacing(4);
  validityColumn->addWidget(makeSheetFieldLabel("Validity (days)", validityBox));
  auto* validity = new QSpinBox(validityBox);
  validity->setObjectName(QStringLiteral("android-keystore-validity"));
  validity->setRange(0, 99999);
  validity->setGroupSeparatorShown(false);
  validity->setValue(static_cast<int>(model_->validityDays));
  validity->setFixedWidth(90);
  connect(validity, &QSpinBox::valueChanged, this, [this](int days) {
    model_->validityDays = days;
    model_->changed();
  });
  validityColumn->addWidget(validity);
  keystore->addWidget(validityBox);
  column->addLayout(keystore);

  conflictPanel_ = new QWidget(form);
  conflictPanel_->setObjectName(QStringLiteral("android-keystore-conflict"));
  conflictPanel_->setStyleSheet(QStringLiteral("#android-keystore-conflict { background: rgba(255,149,0,0.12); border-radius: 8px; }"));
  auto* conflictColumn = new QVBoxLayout(conflictPanel_);
  conflictColumn->setContentsMargins(12, 12, 12, 12);
  conflictMessage_ = new PlainLabel(conflictPanel_);
  conflictMessage_->setWordWrap(true);
  conflictMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  conflictColumn->addWidget(conflictMessage_);
  allowOverwrite_ = new QCheckBox(conflictPanel_);
  allowOverwrite_->setObjectName(QStringLiteral("android-keystore-allow-overwrite"));
  connect(allowOverwrite_, &QCheckBox::toggled, this, [this](bool on) {
    model_->allowOverwrite = on;
    model_->changed();
  });
  conflictColumn->addWidget(allowOverwrite_);
  column->addWidget(conflictPanel_);
  error_ = new PlainLabel(form);
  error_->setObjectName(QStringLiteral("android-keystore-error"));
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color: #ff3b30;"));
  column->addWidget(error_);
  column->addStretch(1);
  scroll->setWidget(form);
  outer->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(18, 12, 18, 12);
  footer->setSpacing(12);
  auto* warning = new PlainLabel(
      sheetText(localized("back up the .jks + passwords — losing them means you can never ship an update to this app")), this);
  warning->setWordWrap(true);
  warning->setMaximumWidth(300);
  footer->addWidget(warning);
  footer->addStretch(1);
  cancel_ = new QPushButton(sheetText(localized("Cancel")), this);
  cancel_->setObjectName(QStringLiteral("sheet-cancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  footer->addWidget(cancel_);
  generate_ = new QPushButton(symbolIcon("key.fill"), sheetText(localized("Create Keystore")), this);
  generate_->setObjectName(QStringLiteral("android-keystore-generate"));
  Theme::styleButton(generate_, Theme::ButtonKind::primary);
  connect(generate_, &QPushButton::clicked, this, [this] {
    model_->submit([toasts = context_.toasts, name = model_->app().name, close = onClose_](
                       const SigningService::SigningSetupResponse& response) {
      toasts->show(ToastTone::ok, localized("Android signing wired — ") + name, successDetail(response));
      if (close) close();
    });
  });
  footer->addWidget(generate_);
  outer->addLayout(footer);

  observer_ = model_->addObserver([this] { render(); });
  render();
}

AndroidSigningModal::~AndroidSigningModal() { model_->removeObserver(observer_); }

QLineEdit* AndroidSigningModal::field(const char* label, const char* placeholder, const char* identifier,
                                      std::string AndroidSigningModel::*member, QLayout* row, int width) {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(makeSheetFieldLabel(sheetCapital(localized(label)), box));
  auto* edit = new QLineEdit(box);
  edit->setObjectName(QString::fromLatin1(identifier));
  edit->setPlaceholderText(QString::fromUtf8(placeholder));
  if (member) {
    edit->setText(sheetText((*model_).*member));
    connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& typed) {
      (*model_).*member = typed.toStdString();
      model_->changed();
    });
  }
  if (width > 0) box->setFixedWidth(width);
  column->addWidget(edit);
  row->addWidget(box);
  return edit;
}

void AndroidSigningModal::render() {
  const AndroidSigningModel& model = *model_;
  const std::string target =
      model.keystoreDir() ? *model.keystoreDir() + "/" + model.keystoreFilename() : model.keystoreFilename();
  intro_->setText(sheetText(localized("Creates ") + target + localized(" and wires it into android/app/build.gradle. Passwords stay in the ") +
                       std::string(Brand::displayName) + localized(" process — they never leave your machine.")));
  const auto folderProblem = model.keystoreDirProblem();
  folderNotice_->setVisible(folderProblem.has_value());
  folderProblem_->setText(sheetText(folderProblem.value_or("")));
  // While one password serves both, the key field shows the store password and takes no input.
  keyPassword_->parentWidget()->setEnabled(!model.samePassword);
  if (model.samePassword) keyPassword_->setText(sheetText(model.storePassword));
  if (keyPasswordLabel_) {
    keyPasswordLabel_->setText(sheetText(sheetCapital(localized(model.samePassword ? "key password (= keystore)" : "key password * (≥ 6 chars)"))));
  }
  const auto passwordProblem = model.storePasswordProblem() ? model.storePasswordProblem() : model.keyPasswordProblem();
  passwordMessage_->setVisible(passwordProblem.has_value());
  passwordMessage_->setText(sheetText(passwordProblem.value_or("")));
  if (filenameLabel_) {
    filenameLabel_->setText(sheetText(model.keystoreDir() ? sheetCapital(localized("filename (inside ")) + *model.keystoreDir() + ")"
                                                     : sheetCapital(localized("filename (inside the keystore dir)"))));
  }
  conflictPanel_->setVisible(model.conflict().has_value());
  if (model.conflict()) {
    const auto [message, toggle] = conflictTexts(model.conflict()->keystorePath);
    conflictMessage_->setText(sheetText(message));
    allowOverwrite_->setText(sheetText(toggle));
    allowOverwrite_->setChecked(model.allowOverwrite);
  }
  error_->setVisible(model.errorDetail().has_value());
  error_->setText(sheetText(model.errorDetail().value_or("")));
  cancel_->setEnabled(!model.submitting());
  generate_->setText(sheetText(localized(model.submitting() ? "Generating…" : "Create Keystore")));
  generate_->setEnabled(model.canSubmit() && (!model.conflict() || model.allowOverwrite));
}

// Escape and the close button end the sheet unless a submission runs.
void AndroidSigningModal::reject() {
  if (model_->submitting()) return;
  QDialog::reject();
  if (onClose_) onClose_();
}

}  // namespace tw
