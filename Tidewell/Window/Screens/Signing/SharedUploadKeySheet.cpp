#include "Tidewell/Window/Screens/Signing/SharedUploadKeySheet.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/FilePanels.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/RevealableSecureField.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Signing/SigningSheetParts.hpp"

namespace tw {

namespace {

using SigningSheetParts::monoCallout;
using SigningSheetParts::qs;
using SigningSheetParts::orange;

QWidget* warningLine(const char* symbol, const std::string& text, QWidget* parent, QLabel** label = nullptr) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new QLabel(row);
  icon->setPixmap(Theme::tintedSymbol(symbol, orange(), 14));
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto* text_ = new PlainLabel(qs(text), row);
  text_->setFont(Theme::calloutFont());
  text_->setWordWrap(true);
  text_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(orange())));
  layout->addWidget(text_, 1);
  if (label) *label = text_;
  return row;
}

QWidget* labelled(const std::string& label, QWidget* field, QWidget* parent, int width = 0) {
  auto* column = new QWidget(parent);
  if (width > 0) column->setFixedWidth(width);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(makeSheetFieldLabel(label, column));
  field->setParent(column);
  layout->addWidget(field);
  return column;
}

QLineEdit* monoField(const char* id, const std::string& placeholder, const std::string& accessible, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(id));
  field->setPlaceholderText(qs(placeholder));
  field->setAccessibleName(qs(accessible));
  field->setFont(monoCallout());
  return field;
}

std::optional<std::string> chooseSharedKeystoreWithPanel(QWidget* parent, SharedUploadKeyForm::Mode mode, const std::string& startFolder,
                                           const std::string& proposedName) {
  QString chosen;
  if (mode == SharedUploadKeyForm::Mode::adopt) {
    chosen = QFileDialog::getOpenFileName(parent, qs(localized("Choose the upload keystore every app should use")),
                                          qs(startFolder), QStringLiteral("Keystores (*.jks *.keystore *.p12)"));
  } else {
    chosen = QFileDialog::getSaveFileName(
        parent,
        qs(localized("Choose where to save the shared upload keystore — outside your apps folder, somewhere you back up")),
        qs(startFolder.empty() ? proposedName : startFolder + "/" + proposedName), QStringLiteral("Keystores (*.jks)"));
  }
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

}  // namespace

SharedUploadKeyForm::Deps SharedUploadKeySheet::liveDeps(const WindowContext& context, QObject* receiver) {
  SharedUploadKeyForm::Deps deps;
  deps.services = context.services;
  auto counter = std::make_shared<std::uint64_t>(0);
  QPointer<QObject> guard(receiver);
  deps.offGui = [guard, counter](std::function<std::function<void()>(std::stop_token)> work) {
    if (!guard) return;
    OffGuiRunner::shared().run<std::function<void()>>(guard.data(), "shared-upload-key-" + std::to_string(++*counter),
                                                      std::move(work), [](std::function<void()> then) {
                                                        if (then) then();
                                                      });
  };
  return deps;
}

SharedUploadKeySheet* SharedUploadKeySheet::open(const WindowContext& context, QWidget* parent, Mode mode,
                                                 std::function<void(const SharedUploadKey&)> onSaved) {
  auto holder = std::make_shared<QPointer<QObject>>();
  auto* anchor = new QObject(QCoreApplication::instance());  // replaced by the sheet below
  *holder = anchor;
  auto form = std::make_shared<SharedUploadKeyForm>(liveDeps(context, anchor), mode);
  auto* sheet = new SharedUploadKeySheet(form, std::move(onSaved), parent);
  // The form's work is delivered while its sheet lives (the sheet can't close while it works).
  anchor->setParent(sheet);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  form->hydrate();
  return sheet;
}

SharedUploadKeySheet::SharedUploadKeySheet(std::shared_ptr<SharedUploadKeyForm> form,
                                           std::function<void(const SharedUploadKey&)> onSaved, QWidget* parent,
                                           PathChooser chooser)
    : QDialog(parent),
      form_(std::move(form)),
      onSaved_(std::move(onSaved)),
      chooser_(chooser ? std::move(chooser) : PathChooser(chooseSharedKeystoreWithPanel)) {
  setObjectName(QStringLiteral("shared-key-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  titleHolder_ = new QVBoxLayout;
  column->addLayout(titleHolder_);

  mode_ = new SegmentedPicker(
      qs(localized("Key")),
      Binding<QVariant>{[this] { return QVariant(static_cast<int>(form_->mode())); },
                        [this](const QVariant& value) { form_->setMode(static_cast<Mode>(value.toInt())); }},
      {{qs(localized("Create a new key")), static_cast<int>(Mode::create)},
       {qs(localized("I already have one")), static_cast<int>(Mode::adopt)}},
      this);
  mode_->setObjectName(QStringLiteral("shared-key-mode"));
  mode_->setAccessibleName(qs(localized("Create a new key or use an existing one")));
  ControlEnvironment::setLabelsHidden(mode_, true);
  column->addWidget(mode_, 0, Qt::AlignLeft);

  auto* intro = new PlainLabel(
      qs(localized("Google Play signs each app with its own app-signing key and only checks that uploads come from your "
                   "upload key, so every app can share one upload key. If it is ever lost, Play Console can reset it.")),
      this);
  intro->setFont(Theme::calloutFont());
  intro->setWordWrap(true);
  intro->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  column->addWidget(intro);

  fields_ = new QStackedWidget(this);
  fields_->addWidget(buildCreateFields());
  fields_->addWidget(buildAdoptFields());
  column->addWidget(fields_);

  errorHolder_ = new QVBoxLayout;
  column->addLayout(errorHolder_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(qs(localized("Cancel")), this);
  cancel_->setObjectName(QStringLiteral("shared-key-cancel"));
  Theme::styleButton(cancel_, Theme::ButtonKind::secondary);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  buttons->addWidget(cancel_);
  submit_ = new QPushButton(this);
  submit_->setObjectName(QStringLiteral("shared-key-save"));
  submit_->setDefault(true);
  Theme::styleButton(submit_, Theme::ButtonKind::primary);
  connect(submit_, &QPushButton::clicked, this, [this] {
    QPointer<SharedUploadKeySheet> self(this);
    form_->submit([self](const SharedUploadKey& key) {
      if (!self) return;
      if (self->onSaved_) self->onSaved_(key);
      self->onSaved_ = nullptr;
      self->accept();
    });
  });
  buttons->addWidget(submit_);
  column->addLayout(buttons);

  observer_ = form_->addObserver([this] { render(); });
  render();
}

SharedUploadKeySheet::~SharedUploadKeySheet() { form_->removeObserver(observer_); }

QWidget* SharedUploadKeySheet::buildCreateFields() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* pathGroup = new QVBoxLayout;
  pathGroup->setSpacing(4);
  pathGroup->addWidget(makeSheetFieldLabel(localized("Save the keystore to"), page));
  auto* pathRow = new QHBoxLayout;
  pathRow->setSpacing(8);
  createPath_ = monoField("shared-key-path", "~/Keystores/upload-keystore.jks", localized("Keystore location"), page);
  connect(createPath_, &QLineEdit::textEdited, this, [this](const QString& text) { form_->setKeystorePath(text.toStdString()); });
  pathRow->addWidget(createPath_, 1);
  auto* choose = new QPushButton(qs(localized("Choose…")), page);
  choose->setObjectName(QStringLiteral("shared-key-choose-path"));
  connect(choose, &QPushButton::clicked, this, [this] { choosePath(); });
  pathRow->addWidget(choose);
  pathGroup->addLayout(pathRow);
  layout->addLayout(pathGroup);

  auto* names = new QHBoxLayout;
  names->setSpacing(12);
  createAlias_ = monoField("shared-key-alias", "upload", localized("Key alias"), nullptr);
  connect(createAlias_, &QLineEdit::textEdited, this, [this](const QString& text) { form_->setAlias(text.toStdString()); });
  names->addWidget(labelled(localized("Key alias"), createAlias_, page, 160), 0, Qt::AlignTop);
  holder_ = new QLineEdit;
  holder_->setObjectName(QStringLiteral("shared-key-holder"));
  holder_->setPlaceholderText(qs(localized("Your name or company")));
  holder_->setAccessibleName(qs(localized("Name on the certificate")));
  connect(holder_, &QLineEdit::textEdited, this, [this](const QString& text) { form_->setHolderName(text.toStdString()); });
  names->addWidget(labelled(localized("Name on the certificate"), holder_, page), 1, Qt::AlignTop);
  layout->addLayout(names);

  auto* passwords = new QHBoxLayout;
  passwords->setSpacing(12);
  createPassword_ = new RevealableSecureField(qs(localized("At least 6 characters")), qs(localized("Keystore password")));
  createPassword_->field()->setObjectName(QStringLiteral("shared-key-password"));
  connect(createPassword_->field(), &QLineEdit::textEdited, this,
          [this](const QString& text) { form_->setPassword(text.toStdString()); });
  passwords->addWidget(labelled(localized("Password"), createPassword_, page), 1, Qt::AlignTop);
  confirm_ = new RevealableSecureField(qs(localized("Same password")), qs(localized("Confirm keystore password")));
  confirm_->field()->setObjectName(QStringLiteral("shared-key-confirm"));
  connect(confirm_->field(), &QLineEdit::textEdited, this, [this](const QString& text) { form_->setConfirm(text.toStdString()); });
  passwords->addWidget(labelled(localized("Type it again"), confirm_, page), 1, Qt::AlignTop);
  layout->addLayout(passwords);

  problem_ = warningLine("exclamationmark.circle.fill", "", page, &problemText_);
  problem_->setObjectName(QStringLiteral("shared-key-problem"));
  layout->addWidget(problem_);
  layout->addWidget(warningLine(
      "exclamationmark.shield.fill",
      localized("Choose a password you will remember and save it in a password manager. You need the keystore file and "
                "this password to update your apps — keep a backup of both. ") +
          "Tidewell" + localized(" also remembers the password and can show it again in Settings → Android signing."),
      page));
  saved_ = new QCheckBox(qs(localized("I saved this password somewhere safe")), page);
  saved_->setObjectName(QStringLiteral("shared-key-saved-password"));
  connect(saved_, &QCheckBox::toggled, this, [this](bool on) { form_->setSavedPassword(on); });
  layout->addWidget(saved_);
  return page;
}

QWidget* SharedUploadKeySheet::buildAdoptFields() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* pathGroup = new QVBoxLayout;
  pathGroup->setSpacing(4);
  pathGroup->addWidget(makeSheetFieldLabel(localized("Keystore file"), page));
  auto* pathRow = new QHBoxLayout;
  pathRow->setSpacing(8);
  adoptPath_ = monoField("shared-key-path", "~/Keystores/upload-keystore.jks", localized("Keystore file"), page);
  connect(adoptPath_, &QLineEdit::textEdited, this, [this](const QString& text) { form_->setKeystorePath(text.toStdString()); });
  pathRow->addWidget(adoptPath_, 1);
  auto* choose = new QPushButton(qs(localized("Choose…")), page);
  choose->setObjectName(QStringLiteral("shared-key-choose-path"));
  connect(choose, &QPushButton::clicked, this, [this] { choosePath(); });
  pathRow->addWidget(choose);
  pathGroup->addLayout(pathRow);
  layout->addLayout(pathGroup);
  adoptAlias_ = monoField("shared-key-alias", "upload", localized("Key alias"), nullptr);
  connect(adoptAlias_, &QLineEdit::textEdited, this, [this](const QString& text) { form_->setAlias(text.toStdString()); });
  layout->addWidget(labelled(localized("Key alias"), adoptAlias_, page, 200));
  auto* passwords = new QHBoxLayout;
  passwords->setSpacing(12);
  adoptPassword_ = new RevealableSecureField(qs(localized("The keystore's password")), qs(localized("Keystore password")));
  adoptPassword_->field()->setObjectName(QStringLiteral("shared-key-password"));
  connect(adoptPassword_->field(), &QLineEdit::textEdited, this,
          [this](const QString& text) { form_->setPassword(text.toStdString()); });
  passwords->addWidget(labelled(localized("Keystore password"), adoptPassword_, page), 1, Qt::AlignTop);
  keyPassword_ = new RevealableSecureField(qs(localized("Leave empty if the same")), qs(localized("Key password")));
  keyPassword_->field()->setObjectName(QStringLiteral("shared-key-confirm"));
  connect(keyPassword_->field(), &QLineEdit::textEdited, this,
          [this](const QString& text) { form_->setKeyPassword(text.toStdString()); });
  passwords->addWidget(labelled(localized("Key password (only if different)"), keyPassword_, page), 1, Qt::AlignTop);
  layout->addLayout(passwords);
  auto* note = new PlainLabel(qs("Tidewell" + localized(" checks that the password opens the keystore. Apps already wired to "
                                                       "this keystore keep working unchanged.")),
                              page);
  note->setFont(Theme::captionFont());
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  layout->addWidget(note);
  return page;
}

void SharedUploadKeySheet::render() {
  const SharedUploadKeyForm& form = *form_;
  const bool create = form.mode() == Mode::create;
  if (shownMode_ != static_cast<int>(form.mode())) {
    shownMode_ = static_cast<int>(form.mode());
    SigningSheetParts::clearLayout(titleHolder_);
    titleHolder_->addWidget(new SheetTitleBar(
        create ? localized("Create your shared upload key") : localized("Use an existing keystore for all apps"),
        localized("One Android upload key for every app: one file and one password to keep safe."), "key.horizontal.fill",
        QColor(0x34, 0xC7, 0x59), nullptr, this));
    fields_->setCurrentIndex(create ? 0 : 1);
    mode_->refresh();
  }
  mode_->setEnabled(!form.working());
  const auto sync = [](QLineEdit* field, const std::string& value) {
    if (field->text().toStdString() != value) field->setText(qs(value));
  };
  sync(create ? createPath_ : adoptPath_, form.keystorePath());
  sync(create ? createAlias_ : adoptAlias_, form.alias());
  sync(holder_, form.holderName());
  sync((create ? createPassword_ : adoptPassword_)->field(), form.password());
  const bool showProblem = create && form.showsProblem();
  problem_->setVisible(showProblem);
  problemText_->setText(qs(showProblem ? *form.createProblem() : std::string()));
  {
    const QSignalBlocker blocker(saved_);
    saved_->setChecked(form.savedPassword());
  }
  const std::string error = form.error().value_or("");
  if (error != shownError_) {
    shownError_ = error;
    SigningSheetParts::clearLayout(errorHolder_);
    if (!error.empty()) {
      auto* notice = new InlineNotice("xmark.octagon.fill", Theme::Tone::critical, error, std::nullopt, nullptr, this);
      notice->setObjectName(QStringLiteral("shared-key-error"));
      errorHolder_->addWidget(notice);
    }
  }
  cancel_->setEnabled(!form.working());
  submit_->setText(qs(form.primaryTitle()));
  submit_->setEnabled(form.canSubmit());
  adjustSize();
}

void SharedUploadKeySheet::choosePath() {
  const std::string start = nearestExistingDirectory(form_->keystorePath()).value_or("");
  std::string name = std::filesystem::path(normalizedTypedPath(form_->keystorePath())).filename().string();
  if (name.empty()) name = SharedUploadKeyService::defaultFileName;
  if (const auto chosen = chooser_(this, form_->mode(), start, name)) form_->setKeystorePath(*chosen);
}

void SharedUploadKeySheet::reject() {
  if (form_->working()) return;
  QDialog::reject();
}

void SharedUploadKeySheet::closeEvent(QCloseEvent* event) {
  if (form_->working()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace tw
