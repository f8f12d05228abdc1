#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModal.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/FilePanels.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/RevealableSecureField.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeySheet.hpp"
#include "Tidewell/Window/Screens/Signing/SigningSheetParts.hpp"
#include "Tidewell/Window/Screens/Signing/SkillStepViews.hpp"

namespace tw {

namespace {

using namespace SigningSheetParts;

std::optional<std::string> chooseKeystoreWithPanel(QWidget* parent, bool existing, const std::string& startFolder,
                                           const std::string& proposedName) {
  QString chosen;
  if (existing) {
    chosen = QFileDialog::getOpenFileName(parent, qs(localized("Choose this app's existing upload keystore")),
                                          qs(startFolder), QStringLiteral("Keystores (*.jks *.keystore *.p12)"));
  } else {
    const std::string start = startFolder.empty() ? proposedName : startFolder + "/" + proposedName;
    chosen = QFileDialog::getSaveFileName(
        parent, qs(localized("Choose where to generate the new keystore — outside your apps folder, so it is never committed")),
        qs(start), QStringLiteral("Keystores (*.jks)"));
  }
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

}  // namespace

// ---- The path field ----

KeystorePathField::KeystorePathField(std::function<void(const std::string&)> dropped, QWidget* parent)
    : QLineEdit(parent), dropped_(std::move(dropped)) {
  setAcceptDrops(true);
}

std::optional<std::string> KeystorePathField::firstLocalFile(const QList<QUrl>& urls) {
  for (const QUrl& url : urls)
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
  return std::nullopt;
}

void KeystorePathField::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && firstLocalFile(event->mimeData()->urls())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void KeystorePathField::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls() && firstLocalFile(event->mimeData()->urls())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void KeystorePathField::dropEvent(QDropEvent* event) {
  const auto file = event->mimeData()->hasUrls() ? firstLocalFile(event->mimeData()->urls()) : std::nullopt;
  if (!file) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  dropped_(*file);
}

// ---- Opening ----

SigningAndroidSkillModel::Deps SigningAndroidSkillModal::liveDeps(const WindowContext& context, QObject* receiver) {
  SigningAndroidSkillModel::Deps deps;
  deps.services = context.services;
  deps.backend = SigningAndroidSkillBackend::live();
  auto counter = std::make_shared<std::uint64_t>(0);
  QPointer<QObject> guard(receiver);
  deps.offGui = [guard, counter](std::function<std::function<void()>(std::stop_token)> work) {
    if (!guard) return;
    OffGuiRunner::shared().run<std::function<void()>>(guard.data(), "signing-android-" + std::to_string(++*counter),
                                                      std::move(work), [](std::function<void()> then) {
                                                        if (then) then();
                                                      });
  };
  deps.toGui = [](std::function<void()> task) {
    if (QCoreApplication* application = QCoreApplication::instance())
      QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
  };
  return deps;
}

SigningAndroidSkillModal* SigningAndroidSkillModal::open(const WindowContext& context, QWidget* parent,
                                                         const AppSummary& app, std::function<void()> onClose) {
  // The model's work is delivered while the presenting screen lives, so a run outlives its sheet.
  QObject* receiver = parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(QCoreApplication::instance());
  auto model = std::make_shared<SigningAndroidSkillModel>(liveDeps(context, receiver), app);
  auto* sheet = new SigningAndroidSkillModal(context, std::move(model), std::move(onClose), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

// ---- Layout ----

SigningAndroidSkillModal::SigningAndroidSkillModal(WindowContext context, std::shared_ptr<SigningAndroidSkillModel> model,
                                                   std::function<void()> onClose, QWidget* parent, KeystoreChooser chooser)
    : QDialog(parent),
      context_(std::move(context)),
      model_(std::move(model)),
      onClose_(std::move(onClose)),
      chooser_(chooser ? std::move(chooser) : KeystoreChooser(chooseKeystoreWithPanel)) {
  setObjectName(QStringLiteral("wire-android"));
  setWindowTitle(qs(localized("Wire Android Signing")));
  setWindowModality(Qt::WindowModal);
  setFixedSize(720, 580);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* title = new SheetTitleBar(localized("Wire Android Signing — ") + model_->app().name,
                                  localized("Keystore, key.properties, Gradle signing and the fastlane files — in one Apply."),
                                  "signature", QColor(0x34, 0xC7, 0x59), makeDeterministicBadge(nullptr), this);
  title->setContentsMargins(18, 14, 18, 14);
  column->addWidget(title);
  column->addWidget(divider(this));

  auto* body = new QWidget;
  auto* items = new QVBoxLayout(body);
  items->setContentsMargins(18, 18, 18, 18);
  items->setSpacing(12);
  auto* explanation = new PlainLabel(
      qs(localized("Wires Android release signing end to end: generates the .jks if it doesn't exist yet (an existing "
                   "keystore is reused, never overwritten), writes android/key.properties, wires Gradle's release "
                   "signingConfig, then renders android/fastlane/{Appfile,Fastfile} + android/Gemfile from ") +
         "Tidewell" +
         localized("'s templates. Passwords stay in this process — they never leave your machine and never reach the AI "
                   "agent.")),
      body);
  explanation->setFont(Theme::calloutFont());
  explanation->setWordWrap(true);
  explanation->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  items->addWidget(explanation);
  items->addWidget(makeSheetSectionTitle(upperFirst(localized("upload key")), body));

  using KeySource = SigningAndroidSkillModel::KeySource;
  keySource_ = new SegmentedPicker(
      qs(localized("Upload key")),
      Binding<QVariant>{[this] { return QVariant(static_cast<int>(model_->keySource())); },
                        [this](const QVariant& value) { model_->setKeySource(static_cast<KeySource>(value.toInt())); }},
      {{qs(localized("Shared upload key (recommended)")), static_cast<int>(KeySource::shared)},
       {qs(localized("This app's own keystore")), static_cast<int>(KeySource::own)}},
      body);
  keySource_->setObjectName(QStringLiteral("wire-android-key-source"));
  keySource_->setAccessibleName(qs(localized("Upload key")));
  ControlEnvironment::setLabelsHidden(keySource_, true);
  items->addWidget(keySource_, 0, Qt::AlignLeft);

  sharedSection_ = new QWidget(body);
  auto* sharedLayout = new QVBoxLayout(sharedSection_);
  sharedLayout->setContentsMargins(0, 0, 0, 0);
  sharedLayout->setSpacing(4);
  items->addWidget(sharedSection_);
  ownSection_ = buildOwnSection(body);
  items->addWidget(ownSection_);

  progress_ = new QWidget(body);
  progress_->setObjectName(QStringLiteral("wire-android-progress"));
  auto* progressLayout = new QVBoxLayout(progress_);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  progressLayout->setSpacing(8);
  items->addWidget(progress_);
  items->addStretch(1);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  column->addWidget(divider(this));
  column->addWidget(buildFooter());

  observer_ = model_->addObserver([this] { render(); });
  render();
}

SigningAndroidSkillModal::~SigningAndroidSkillModal() { model_->removeObserver(observer_); }

QWidget* SigningAndroidSkillModal::buildOwnSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  ownCaption_ = caption(localized("This app already signs with its own keystore. Keep it: an app that is already on Google "
                                  "Play can only switch upload keys through an upload-key reset in Play Console."),
                        section);
  ownCaption_->setObjectName(QStringLiteral("wire-android-own-caption"));
  layout->addWidget(ownCaption_);
  layout->addWidget(makeSheetSectionTitle(upperFirst(localized("keystore reference")), section));

  auto* pathGroup = new QVBoxLayout;
  pathGroup->setSpacing(4);
  pathGroup->addWidget(makeSheetFieldLabel(localized("Keystore path"), section));
  pathRow_ = new QWidget(section);
  auto* row = new QHBoxLayout(pathRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  path_ = new KeystorePathField([this](const std::string& file) { model_->setKeystorePath(file); }, pathRow_);
  path_->setObjectName(QStringLiteral("wire-android-keystore-path"));
  path_->setAccessibleName(qs(localized("Keystore path")));
  path_->setPlaceholderText(QStringLiteral("~/…/Keystores/<app>.jks"));
  path_->setFont(monoCallout());
  connect(path_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setKeystorePath(text.toStdString()); });
  row->addWidget(path_, 1);
  auto* choose = new QPushButton(qs(localized("Choose…")), pathRow_);
  choose->setObjectName(QStringLiteral("wire-android-choose-keystore"));
  choose->setToolTip(plainToolTip(localized("Browse to this app's existing keystore (.jks)")));
  connect(choose, &QPushButton::clicked, this, [this] { chooseKeystore(true); });
  row->addWidget(choose);
  auto* fresh = new QPushButton(qs(localized("New…")), pathRow_);
  fresh->setObjectName(QStringLiteral("wire-android-new-keystore"));
  fresh->setToolTip(plainToolTip(localized("Pick the folder and file name for a new keystore — Apply generates it there")));
  connect(fresh, &QPushButton::clicked, this, [this] { chooseKeystore(false); });
  row->addWidget(fresh);
  pathGroup->addWidget(pathRow_);
  pathStatus_ = new QWidget(section);
  auto* statusLayout = new QHBoxLayout(pathStatus_);
  statusLayout->setContentsMargins(0, 0, 0, 0);
  statusLayout->setSpacing(8);
  pathGroup->addWidget(pathStatus_);
  QWidget* warning = symbolLine("exclamationmark.circle.fill", "", orange(), Theme::calloutFont(), section, &pathWarning_);
  warning->setObjectName(QStringLiteral("wire-android-path-warning"));
  pathGroup->addWidget(warning);
  layout->addLayout(pathGroup);

  auto* aliasGroup = new QWidget(section);
  aliasGroup->setFixedWidth(240);
  auto* aliasLayout = new QVBoxLayout(aliasGroup);
  aliasLayout->setContentsMargins(0, 0, 0, 0);
  aliasLayout->setSpacing(4);
  aliasLayout->addWidget(makeSheetFieldLabel(upperFirst(localized("key alias")), aliasGroup));
  alias_ = new QLineEdit(aliasGroup);
  alias_->setObjectName(QStringLiteral("field-key-alias"));
  alias_->setAccessibleName(qs(localized("key alias")));
  alias_->setFont(monoCallout());
  connect(alias_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setAlias(text.toStdString()); });
  aliasLayout->addWidget(alias_);
  layout->addWidget(aliasGroup);

  layout->addWidget(makeSheetSectionTitle(upperFirst(localized("passwords")), section));
  auto* passwords = new QHBoxLayout;
  passwords->setSpacing(8);
  const auto passwordColumn = [&](const std::string& label, RevealableSecureField* field) {
    auto* box = new QWidget(section);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(4);
    boxLayout->addWidget(makeSheetFieldLabel(label, box));
    field->setParent(box);
    boxLayout->addWidget(field);
    return box;
  };
  storePassword_ = new RevealableSecureField(QStringLiteral("≥ 6 chars"), qs(localized("Keystore password")));
  storePassword_->field()->setObjectName(QStringLiteral("wire-android-store-password"));
  connect(storePassword_->field(), &QLineEdit::textEdited, this,
          [this](const QString& text) { model_->setStorePassword(text.toStdString()); });
  passwords->addWidget(passwordColumn(localized("Keystore password"), storePassword_), 0, Qt::AlignBottom);
  confirmPassword_ = new RevealableSecureField(qs(localized("Same password")), qs(localized("Confirm keystore password")));
  confirmPassword_->field()->setObjectName(QStringLiteral("wire-android-confirm-password"));
  connect(confirmPassword_->field(), &QLineEdit::textEdited, this,
          [this](const QString& text) { model_->setConfirmPassword(text.toStdString()); });
  confirmColumn_ = passwordColumn(localized("Type it again"), confirmPassword_);
  passwords->addWidget(confirmColumn_, 0, Qt::AlignBottom);
  passwords->addStretch(1);
  layout->addLayout(passwords);
  QWidget* mismatch = symbolLine("exclamationmark.circle.fill", localized("The two passwords don't match."), orange(),
                                 Theme::captionFont(), section, &mismatch_);
  mismatch->setObjectName(QStringLiteral("wire-android-password-mismatch"));
  layout->addWidget(mismatch);
  passwordHint_ = caption("", section);
  passwordHint_->setObjectName(QStringLiteral("wire-android-password-hint"));
  layout->addWidget(passwordHint_);
  layout->addWidget(symbolLine("exclamationmark.shield.fill",
                               localized("Back up the .jks and this password (a password manager is fine) — without both "
                                         "you can never ship an update to this app."),
                               orange(), Theme::calloutFont(), section));
  samePassword_ = new QCheckBox(qs(localized("Use the same password for the key (recommended)")), section);
  samePassword_->setObjectName(QStringLiteral("wire-android-same-key-password"));
  connect(samePassword_, &QCheckBox::toggled, this, [this](bool on) { model_->setSameKeyPassword(on); });
  layout->addWidget(samePassword_);
  keyPassword_ = new RevealableSecureField(QStringLiteral("≥ 6 chars"), qs(localized("Key password")));
  keyPassword_->field()->setObjectName(QStringLiteral("wire-android-key-password"));
  keyPassword_->setFixedWidth(270);
  connect(keyPassword_->field(), &QLineEdit::textEdited, this,
          [this](const QString& text) { model_->setKeyPassword(text.toStdString()); });
  keyPasswordColumn_ = passwordColumn(localized("Key password"), keyPassword_);
  layout->addWidget(keyPasswordColumn_);

  pathPlaceholder_ = makePrefillPlaceholder(260, path_);
  aliasPlaceholder_ = makePrefillPlaceholder(70, alias_);
  return section;
}

QWidget* SigningAndroidSkillModal::buildFooter() {
  const SkillFooter made = skillFooter(this, "wire-android-apply", [this] { model_->apply(); });
  close_ = made.close;
  apply_ = made.apply;
  return made.footer;
}

// ---- Drawing from the model ----

std::string SigningAndroidSkillModal::applyTitle() const {
  if (model_->keyPropsStep() == SkillStepStatus::running) return localized("Wiring signing…");
  if (model_->scaffoldStep() == SkillStepStatus::running) return localized("Scaffolding…");
  if (model_->canRetry()) return localized("Retry failed steps");
  return TW_L("Apply", "Button: run the signing steps");
}

void SigningAndroidSkillModal::render() {
  using KeySource = SigningAndroidSkillModel::KeySource;
  const auto& model = *model_;
  const bool applying = model.applying();
  keySource_->refresh();
  keySource_->setEnabled(!applying);
  const bool own = model.keySource() == KeySource::own;
  sharedSection_->setVisible(!own);
  ownSection_->setVisible(own);
  renderSharedSection();

  ownCaption_->setVisible(model.usage().kind == SharedUploadKeyService::Usage::Kind::own);
  if (path_->text().toStdString() != model.keystorePath()) path_->setText(qs(model.keystorePath()));
  if (alias_->text().toStdString() != model.alias()) alias_->setText(qs(model.alias()));
  if (storePassword_->field()->text().toStdString() != model.storePassword())
    storePassword_->field()->setText(qs(model.storePassword()));
  pathRow_->setEnabled(!applying);
  pathPlaceholder_->setVisible(!model.hydrated());
  aliasPlaceholder_->setVisible(!model.hydrated());
  renderPathStatus();
  const auto problem = model.keystorePathProblem();
  pathWarning_->parentWidget()->setVisible(problem.has_value());
  pathWarning_->setText(qs(problem.value_or("")));
  const bool fileExists = model.keystoreFileExists().value_or(false);
  confirmColumn_->setVisible(!fileExists);
  mismatch_->parentWidget()->setVisible(model.passwordMismatch());
  passwordHint_->setText(qs(
      fileExists ? localized("The password you chose when this keystore was created. Written to android/key.properties "
                             "(.gitignored).")
                 : localized("Choose a password you will remember — you need it whenever you build this app on another "
                             "computer. Written to android/key.properties (.gitignored). Min 6 chars.")));
  {
    const QSignalBlocker blocker(samePassword_);
    samePassword_->setChecked(model.sameKeyPassword());
  }
  keyPasswordColumn_->setVisible(!model.sameKeyPassword());

  renderProgress();
  close_->setEnabled(!applying);
  apply_->setText(qs(applyTitle()));
  apply_->setEnabled(model.canApply());
}

void SigningAndroidSkillModal::renderSharedSection() {
  const auto& model = *model_;
  const auto& key = model.sharedKey();
  const bool usageOwn = model.usage().kind == SharedUploadKeyService::Usage::Kind::own;
  const std::string state = (key ? key->displayPath() + "|" + key->alias + "|" + std::to_string(model.sharedKeystoreExists())
                                 : std::string("none")) +
                            "|" + model.keyringProblem().value_or("") + "|" + std::to_string(usageOwn);
  if (state == sharedKey_) return;
  sharedKey_ = state;
  auto* layout = static_cast<QVBoxLayout*>(sharedSection_->layout());
  clearLayout(layout);
  if (model.keyringProblem()) {
    // The record exists but its passwords can't be read: creating or adopting another is refused.
    auto* notice = new InlineNotice("lock.fill", Theme::Tone::critical, localized("keyring unavailable"),
                                    *model.keyringProblem(), nullptr, sharedSection_);
    notice->setObjectName(QStringLiteral("wire-android-keyring-unavailable"));
    layout->addWidget(notice);
    return;
  }
  if (!key) {
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(8);
    auto* create = new QPushButton(qs(localized("Create shared upload key…")), actions);
    create->setObjectName(QStringLiteral("wire-android-create-shared"));
    Theme::styleButton(create, Theme::ButtonKind::primary);
    connect(create, &QPushButton::clicked, this, [this] { openSharedSheet(true); });
    auto* adopt = new QPushButton(qs(localized("Use an existing keystore…")), actions);
    adopt->setObjectName(QStringLiteral("wire-android-adopt-shared"));
    Theme::styleButton(adopt, Theme::ButtonKind::secondary);
    connect(adopt, &QPushButton::clicked, this, [this] { openSharedSheet(false); });
    row->addWidget(create);
    row->addWidget(adopt);
    row->addStretch(1);
    auto* notice = new InlineNotice(
        "key.horizontal.fill", Theme::Tone::info,
        localized("You don't have a shared upload key yet. Create one now and every app — this one and the next — can use "
                  "it: one file and one password to back up."),
        std::nullopt, actions, sharedSection_);
    notice->setObjectName(QStringLiteral("wire-android-no-shared-key"));
    layout->addWidget(notice);
    return;
  }
  const bool exists = model.sharedKeystoreExists();
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  QLabel* pathText = nullptr;
  QWidget* pathLine = symbolLine(exists ? "checkmark.circle.fill" : "xmark.octagon.fill", key->displayPath(),
                                 exists ? Theme::toneColor(Theme::Tone::positive) : Theme::toneColor(Theme::Tone::critical),
                                 monoCallout(), sharedSection_, &pathText);
  pathText->setWordWrap(false);
  pathText->setStyleSheet(QString());
  pathLine->setObjectName(QStringLiteral("wire-android-shared-path"));
  row->addWidget(pathLine);
  auto* alias = new PlainLabel(qs("· " + key->alias), sharedSection_);
  alias->setFont(monoCallout());
  alias->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  row->addWidget(alias);
  row->addStretch(1);
  layout->addLayout(row);
  auto* note = caption(exists ? localized("Apply points this app's key.properties at the shared keystore. The password "
                                          "comes from Settings → Android signing, so there is nothing to type.")
                              : localized("The shared keystore file is missing. Put your backup back at this path, or "
                                          "choose its new location in Settings → Android signing."),
                       sharedSection_);
  note->setObjectName(QStringLiteral("wire-android-shared-caption"));
  layout->addWidget(note);
  if (usageOwn) {
    auto* caution = new InlineNotice(
        "exclamationmark.triangle.fill", Theme::Tone::caution,
        localized("This app already signs with its own keystore. Switch only if the app is not on Google Play yet, or "
                  "after Play Console has reset its upload key to the shared one."),
        std::nullopt, nullptr, sharedSection_);
    caution->setObjectName(QStringLiteral("wire-android-own-caution"));
    layout->addWidget(caution);
  }
}

void SigningAndroidSkillModal::renderPathStatus() {
  const auto& model = *model_;
  const bool empty = normalizedTypedPath(model.keystorePath()).empty();
  const auto exists = model.keystoreFileExists();
  const std::string state = empty ? "empty" : !exists ? "unknown" : *exists ? "exists" : "new";
  if (state == statusKey_) return;
  statusKey_ = state;
  auto* layout = static_cast<QHBoxLayout*>(pathStatus_->layout());
  clearLayout(layout);
  QWidget* line = nullptr;
  if (empty) {
    line = caption(localized("Choose your existing .jks, or pick where ") + "Tidewell" +
                       localized(" should generate a new one."),
                   pathStatus_);
  } else if (state == "exists") {
    line = symbolLine("checkmark.circle.fill", localized("Existing keystore — it is reused, never overwritten."),
                      Theme::toneColor(Theme::Tone::positive), Theme::captionFont(), pathStatus_);
    layout->addWidget(line);
    auto* reveal = new QPushButton(qs(localized("Show in Files")), pathStatus_);
    reveal->setObjectName(QStringLiteral("wire-android-reveal-keystore"));
    reveal->setFlat(true);
    reveal->setFont(Theme::captionFont());
    connect(reveal, &QPushButton::clicked, this,
            [this] { revealInFileManager(*context_.services, model_->keystorePath()); });
    layout->addWidget(reveal);
    layout->addStretch(1);
    pathStatus_->setObjectName(QStringLiteral("wire-android-path-status-existing"));
    return;
  } else if (state == "new") {
    line = symbolLine("plus.circle", localized("No file here yet — Apply generates a new keystore at this path."),
                      Theme::secondaryText(), Theme::captionFont(), pathStatus_);
  }
  pathStatus_->setObjectName(qs("wire-android-path-status-" + state));
  if (line) layout->addWidget(line, 1);
}

void SigningAndroidSkillModal::renderProgress() {
  const auto& model = *model_;
  std::string state = std::to_string(static_cast<int>(model.keyPropsStep())) + "|" +
                      std::to_string(static_cast<int>(model.scaffoldStep())) + "|" +
                      (model.summary() ? model.summary()->text : "") + "|" + model.keyPropsConflict().value_or("~") + "|" +
                      std::to_string(model.forceKeyProps()) + std::to_string(model.forceScaffold()) + "|" +
                      (model.keyPropsResult() ? model.keyPropsResult()->toJSON().encoded() : "") + "|" +
                      model.keyPropsError().value_or("~") + "|" + model.scaffoldError().value_or("~") + "|" +
                      (model.scaffoldResult() ? model.scaffoldResult()->toJSON().encoded() : "");
  if (state == progressKey_) return;
  progressKey_ = state;
  auto* layout = static_cast<QVBoxLayout*>(progress_->layout());
  clearLayout(layout);
  layout->addWidget(makeSheetSectionTitle(localized("Progress"), progress_));
  auto* pills = new QHBoxLayout;
  pills->setSpacing(8);
  auto* first = makeSkillStepPill("key.properties", model.keyPropsStep(), progress_);
  first->setObjectName(QStringLiteral("wire-android-step-key-properties"));
  pills->addWidget(first);
  auto* second = makeSkillStepPill(model.scaffoldStep() == SkillStepStatus::skip ? localized("fastlane scaffold (skipped)")
                                                                                  : localized("fastlane scaffold"),
                                   model.scaffoldStep(), progress_);
  second->setObjectName(QStringLiteral("wire-android-step-scaffold"));
  pills->addWidget(second);
  pills->addStretch(1);
  layout->addLayout(pills);
  if (model.summary()) layout->addWidget(makeSkillRunSummaryView(*model.summary(), progress_));
  if (model.keyPropsConflict()) {
    auto* actions = new QWidget;
    auto* actionLayout = new QVBoxLayout(actions);
    actionLayout->setContentsMargins(0, 2, 0, 0);
    auto* replace = new QCheckBox(
        qs(localized("Replace key.properties (the current file is kept beside it as a timestamped .bak- copy)")), actions);
    replace->setObjectName(QStringLiteral("wire-android-force-key-properties"));
    replace->setChecked(model.forceKeyProps());
    connect(replace, &QCheckBox::toggled, this, [this](bool on) { model_->setForceKeyProps(on); });
    actionLayout->addWidget(replace);
    auto* notice = new InlineNotice(
        "exclamationmark.triangle.fill", Theme::Tone::caution,
        *model.keyPropsConflict() + localized(" This app is already wired to another keystore or alias; replacing the file "
                                              "switches its release signing identity."),
        std::nullopt, actions, progress_);
    notice->setObjectName(QStringLiteral("wire-android-key-properties-conflict"));
    layout->addWidget(notice);
  }
  if (const auto& result = model.keyPropsResult()) {
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(new StatusBadge(qs(result->keystoreGenerated ? localized("✓ keystore generated")
                                                                    : localized("✓ keystore reused")),
                                      Theme::Tone::positive, std::nullopt, progress_));
    if (result->keyPropertiesBackupPath) {
      auto* backup = new StatusBadge(qs(localized("previous key.properties backed up")), Theme::Tone::caution, std::nullopt,
                                     progress_);
      backup->setObjectName(QStringLiteral("wire-android-backup-badge"));
      backup->setToolTip(plainToolTip(*result->keyPropertiesBackupPath));
      badges->addWidget(backup);
    }
    if (result->gradleWired) {
      const std::string variant = result->gradleVariant ? SigningSetup::toString(*result->gradleVariant) : "?";
      badges->addWidget(new StatusBadge(qs(localized("✓ gradle wired (") + variant + ")"), Theme::Tone::positive,
                                        std::nullopt, progress_));
    } else {
      badges->addWidget(new StatusBadge(qs(localized("· gradle not wired")), Theme::Tone::neutral, std::nullopt, progress_));
    }
    badges->addStretch(1);
    auto* holder = new QWidget(progress_);
    holder->setObjectName(QStringLiteral("wire-android-key-properties-facts"));
    holder->setLayout(badges);
    badges->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder);
  }
  if (model.keyPropsError()) {
    auto* notice = makeStepErrorNotice("key.properties: " + *model.keyPropsError(), progress_);
    notice->setObjectName(QStringLiteral("wire-android-key-properties-error"));
    layout->addWidget(notice);
  }
  if (model.scaffoldError()) {
    auto* notice = makeStepErrorNotice(localized("scaffold: ") + *model.scaffoldError(), progress_);
    notice->setObjectName(QStringLiteral("wire-android-scaffold-error"));
    layout->addWidget(notice);
  }
  if (const auto& scaffold = model.scaffoldResult()) {
    layout->addWidget(makeScaffoldFileList(scaffold->files, scaffold->fullyScaffolded, progress_));
    if (model.scaffoldConflictCount() > 0)
      layout->addWidget(makeScaffoldConflictBanner(model.scaffoldConflictCount(), model.forceScaffold(),
                                                   [this](bool on) { model_->setForceScaffold(on); }, progress_));
  }
}

// ---- Actions ----

void SigningAndroidSkillModal::chooseKeystore(bool existing) {
  const std::string start = nearestExistingDirectory(model_->keystorePath()).value_or("");
  std::string name = std::filesystem::path(normalizedTypedPath(model_->keystorePath())).filename().string();
  if (name.empty()) name = model_->app().id + ".jks";
  if (const auto chosen = chooser_(this, existing, start, name)) model_->setKeystorePath(*chosen);
}

void SigningAndroidSkillModal::openSharedSheet(bool create) {
  if (sharedSheet_) return;
  QPointer<SigningAndroidSkillModal> self(this);
  auto* sheet = SharedUploadKeySheet::open(
      context_, this, create ? SharedUploadKeySheet::Mode::create : SharedUploadKeySheet::Mode::adopt,
      [self](const SharedUploadKey&) {
        if (!self) return;
        // The key as now stored, then this app's use of it, then the shared source.
        self->model_->reloadSharedKey([self] {
          if (self) self->model_->setKeySource(SigningAndroidSkillModel::KeySource::shared);
        });
      });
  sharedSheet_ = sheet;
}

void SigningAndroidSkillModal::reject() {
  // A run can't be interrupted: the sheet stays until it has ended.
  if (model_->applying()) return;
  QDialog::reject();
  if (onClose_) {
    auto onClose = std::move(onClose_);
    onClose_ = nullptr;
    onClose();
  }
}

void SigningAndroidSkillModal::closeEvent(QCloseEvent* event) {
  if (model_->applying()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
  if (onClose_) {
    auto onClose = std::move(onClose_);
    onClose_ = nullptr;
    onClose();
  }
}

}  // namespace tw
