#include "Tidewell/Window/Screens/Signing/SigningIosSkillModal.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Handoffs/SkillPrefill.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/Controls/MenuPicker.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Signing/SigningSheetParts.hpp"
#include "Tidewell/Window/Screens/Signing/SkillStepViews.hpp"

namespace tw {

using namespace SigningSheetParts;

namespace {

struct LabelledField {
  QWidget* column;
  QLineEdit* field;
  QLabel* hint;
};

// The label, the field and (hidden until needed) the red hint under it.
LabelledField labelledField(const std::string& label, const std::string& placeholder, const char* identifier,
                            QWidget* parent, int width = 0) {
  auto* column = new QWidget(parent);
  if (width > 0) column->setFixedWidth(width);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(new PlainLabel(qs(label), column));
  auto* field = new QLineEdit(column);
  field->setObjectName(QString::fromLatin1(identifier));
  field->setPlaceholderText(qs(placeholder));
  field->setAccessibleName(qs(label));
  field->setFont(monoCallout());
  layout->addWidget(field);
  auto* hint = new PlainLabel(QString(), column);
  hint->setObjectName(QString::fromLatin1(identifier) + QStringLiteral("-hint"));
  hint->setFont(Theme::captionFont());
  hint->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
  hint->hide();
  layout->addWidget(hint);
  return {column, field, hint};
}

void showHint(QLabel* hint, const std::string& label, const std::optional<std::string>& text) {
  hint->setVisible(text.has_value());
  hint->setText(qs(text.value_or("")));
  hint->setAccessibleName(qs(label + ": " + text.value_or("")));
}

void syncText(QLineEdit* field, const std::string& value) {
  if (field->text().toStdString() != value) field->setText(qs(value));
}

std::optional<std::string> chooseP8(QWidget* parent) {
  const QString chosen = QFileDialog::getOpenFileName(
      parent, qs(localized("Choose the AuthKey_….p8 you downloaded from App Store Connect")), QString(),
      QStringLiteral("App Store Connect keys (*.p8)"));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

std::optional<std::string> firstLocalFile(const QMimeData* data) {
  if (!data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
  return std::nullopt;
}

}  // namespace

// ---- The key editor ----

KeyTextEditor::KeyTextEditor(std::function<void(const std::string&)> dropped, QWidget* parent)
    : QPlainTextEdit(parent), dropped_(std::move(dropped)) {}

void KeyTextEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (firstLocalFile(event->mimeData())) {
    event->acceptProposedAction();
  } else if (event->mimeData()->hasText() && !event->mimeData()->hasUrls()) {
    QPlainTextEdit::dragEnterEvent(event);
  } else {
    event->ignore();
  }
}

void KeyTextEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (firstLocalFile(event->mimeData())) {
    event->acceptProposedAction();
  } else if (event->mimeData()->hasText() && !event->mimeData()->hasUrls()) {
    QPlainTextEdit::dragMoveEvent(event);
  } else {
    event->ignore();
  }
}

void KeyTextEditor::dropEvent(QDropEvent* event) {
  if (const auto file = firstLocalFile(event->mimeData())) {
    event->acceptProposedAction();
    dropped_(*file);
  } else if (event->mimeData()->hasText() && !event->mimeData()->hasUrls()) {
    QPlainTextEdit::dropEvent(event);
  } else {
    event->ignore();
  }
}

// ---- Opening ----

SigningIosSkillModel::Deps SigningIosSkillModal::liveDeps(const WindowContext& context, QObject* receiver) {
  SigningIosSkillModel::Deps deps;
  deps.services = context.services;
  deps.backend = SigningIosSkillBackend::live(context.services);
  auto counter = std::make_shared<std::uint64_t>(0);
  QPointer<QObject> guard(receiver);
  deps.offGui = [guard, counter](std::function<std::function<void()>(std::stop_token)> work) {
    if (!guard) return;
    OffGuiRunner::shared().run<std::function<void()>>(guard.data(), "signing-ios-" + std::to_string(++*counter),
                                                      std::move(work), [](std::function<void()> then) {
                                                        if (then) then();
                                                      });
  };
  deps.toGui = [](std::function<void()> task) {
    if (QCoreApplication* application = QCoreApplication::instance())
      QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
  };
  deps.background = [](std::function<void()> work) {
    OffGuiRunner::shared().post([work = std::move(work)](std::stop_token) { work(); });
  };
  return deps;
}

SigningIosSkillModal* SigningIosSkillModal::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                                 std::function<void()> onClose) {
  QObject* receiver = parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(QCoreApplication::instance());
  auto model = std::make_shared<SigningIosSkillModel>(liveDeps(context, receiver), app);
  auto* sheet = new SigningIosSkillModal(std::move(model), std::move(onClose), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

// ---- Layout ----

SigningIosSkillModal::SigningIosSkillModal(std::shared_ptr<SigningIosSkillModel> model, std::function<void()> onClose,
                                           QWidget* parent, KeyFileChooser chooser)
    : QDialog(parent),
      model_(std::move(model)),
      onClose_(std::move(onClose)),
      chooser_(chooser ? std::move(chooser) : KeyFileChooser(chooseP8)) {
  setObjectName(QStringLiteral("wire-ios"));
  setWindowTitle(qs(localized("Wire iOS Signing")));
  setWindowModality(Qt::WindowModal);
  setFixedSize(760, 580);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = new SheetTitleBar(localized("Wire iOS Signing — ") + model_->app().name,
                                  localized("Appfile, bundle ID registration and the fastlane files — in one Apply."),
                                  "signature", QColor(0x0A, 0x84, 0xFF), makeDeterministicBadge(nullptr), this);
  title->setContentsMargins(18, 14, 18, 14);
  column->addWidget(title);
  column->addWidget(divider(this));

  auto* form = new QWidget;
  auto* rows = new QVBoxLayout(form);
  rows->setContentsMargins(18, 18, 18, 18);
  rows->setSpacing(12);
  rows->addWidget(explanation(
      localized("Writes ios/fastlane/Appfile, registers the bundle id with App Store Connect (idempotent when it already "
                "exists), then renders ios/fastlane/Fastfile + ios/Gemfile from ") +
          "Tidewell" +
          localized("'s templates. Each step runs on its own — a failed registration never blocks the scaffold. The .p8 "
                    "stays on disk in the configured keystore folder — never sent to the AI agent."),
      form));
  rows->addWidget(makeSheetSectionTitle(upperFirst(localized("apple identity")), form));
  rows->addWidget(buildIdentity(form));
  rows->addWidget(caption(localized("Bundle ID is read from ios/Runner.xcodeproj; Team ID is the 10-character developer ID."),
                          form));
  rows->addWidget(makeSheetSectionTitle(localized("App Store Connect API key"), form));
  keySection_ = new QWidget(form);
  auto* keyLayout = new QVBoxLayout(keySection_);
  keyLayout->setContentsMargins(0, 0, 0, 0);
  keyLayout->setSpacing(6);
  rows->addWidget(keySection_);
  pasteLink_ = new QPushButton(form);
  pasteLink_->setObjectName(QStringLiteral("wire-ios-toggle-paste-key"));
  pasteLink_->setFlat(true);
  pasteLink_->setFont(Theme::calloutFont());
  pasteLink_->setStyleSheet(QStringLiteral("color: %1; text-align: left;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::accent))));
  connect(pasteLink_, &QPushButton::clicked, this, [this] { model_->setShowPasteKey(!model_->showPasteKey()); });
  rows->addWidget(pasteLink_, 0, Qt::AlignLeft);
  pasteForm_ = buildPasteForm(form);
  rows->addWidget(pasteForm_);
  rows->addWidget(makeSheetSectionTitle(upperFirst(localized("actions")), form));
  register_ = new QCheckBox(form);
  register_->setObjectName(QStringLiteral("wire-ios-register-bundle-now"));
  connect(register_, &QCheckBox::toggled, this, [this](bool on) { model_->setRegisterBundleNow(on); });
  rows->addWidget(register_);
  registeredNote_ = caption("", form);
  registeredNote_->setObjectName(QStringLiteral("wire-ios-registered-note"));
  rows->addWidget(registeredNote_);
  progress_ = new QWidget(form);
  progress_->setObjectName(QStringLiteral("wire-ios-progress"));
  auto* progressLayout = new QVBoxLayout(progress_);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  progressLayout->setSpacing(12);
  rows->addWidget(progress_);
  rows->addStretch(1);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidget(form);
  column->addWidget(scroll, 1);
  column->addWidget(divider(this));
  column->addWidget(buildFooter());
  observer_ = model_->addObserver([this] { render(); });
  render();
}

SigningIosSkillModal::~SigningIosSkillModal() { model_->removeObserver(observer_); }

QWidget* SigningIosSkillModal::buildIdentity(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  auto team = labelledField(localized("Apple Team ID"), "ABCDE12345", "wire-ios-team-id", box, 160);
  auto itc = labelledField(localized("iTunes Connect Team ID (optional)"), localized("(defaults to Team ID)"),
                           "wire-ios-itc-team-id", box, 220);
  first->addWidget(team.column, 0, Qt::AlignTop);
  first->addWidget(itc.column, 0, Qt::AlignTop);
  first->addStretch(1);
  layout->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(8);
  auto bundle = labelledField(localized("Bundle ID"), "com.example.myapp", "wire-ios-bundle-id", box);
  auto apple = labelledField(localized("Apple ID email"), "you@example.com", "wire-ios-apple-id", box);
  second->addWidget(bundle.column, 1, Qt::AlignTop);
  second->addWidget(apple.column, 1, Qt::AlignTop);
  layout->addLayout(second);
  teamId_ = team.field;
  teamHint_ = team.hint;
  itcTeamId_ = itc.field;
  itcHint_ = itc.hint;
  bundleId_ = bundle.field;
  appleId_ = apple.field;
  appleHint_ = apple.hint;
  // The two team fields keep only what a team id can hold.
  connect(teamId_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_->setTeamId(SigningIosSkillModel::normalizedTenCharacterId(text.toStdString()));
  });
  connect(itcTeamId_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_->setItcTeamId(SigningIosSkillModel::normalizedTenCharacterId(text.toStdString()));
  });
  connect(bundleId_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setBundleId(text.toStdString()); });
  connect(appleId_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setAppleId(text.toStdString()); });
  return box;
}

QWidget* SigningIosSkillModal::buildPasteForm(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("wire-ios-paste-form"));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* ids = new QHBoxLayout;
  ids->setSpacing(8);
  auto keyId = labelledField(localized("Key ID"), "ABC1234567", "wire-ios-key-id", box, 150);
  auto issuer = labelledField(localized("Issuer ID"), localized("UUID-shaped string from ASC"), "wire-ios-issuer-id", box);
  ids->addWidget(keyId.column, 0, Qt::AlignTop);
  ids->addWidget(issuer.column, 1, Qt::AlignTop);
  layout->addLayout(ids);
  keyId_ = keyId.field;
  keyIdHint_ = keyId.hint;
  issuerId_ = issuer.field;
  connect(keyId_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_->setPasteKeyId(SigningIosSkillModel::normalizedTenCharacterId(text.toStdString()));
  });
  connect(issuerId_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setPasteIssuerId(text.toStdString()); });

  auto* pemColumn = new QVBoxLayout;
  pemColumn->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new PlainLabel(qs(localized(".p8 PEM contents")), box));
  header->addStretch(1);
  auto* choose = new QPushButton(qs(localized("Choose .p8 File…")), box);
  choose->setObjectName(QStringLiteral("wire-ios-choose-p8"));
  choose->setToolTip(plainToolTip(localized("Load the AuthKey_….p8 from disk — its Key ID is read from the file name")));
  connect(choose, &QPushButton::clicked, this, [this] {
    if (const auto path = chooser_(this)) model_->loadKeyFile(*path);
  });
  header->addWidget(choose);
  pemColumn->addLayout(header);
  pem_ = new KeyTextEditor([this](const std::string& path) { model_->loadKeyFile(path); }, box);
  pem_->setObjectName(QStringLiteral("wire-ios-paste-pem"));
  pem_->setAccessibleName(qs(localized(".p8 PEM contents")));
  pem_->setFont(monoCaption());
  pem_->setFixedHeight(90);
  connect(pem_, &QPlainTextEdit::textChanged, this, [this] {
    const std::string text = pem_->toPlainText().toStdString();
    if (text != model_->pastePem()) model_->setPastePem(text);
  });
  pemColumn->addWidget(pem_);
  pemColumn->addWidget(caption(localized("Choose or drop the downloaded AuthKey_….p8, or paste its full BEGIN/END PRIVATE "
                                         "KEY block. The file stays on disk only."),
                               box));
  layout->addLayout(pemColumn);
  keyErrorHolder_ = new QVBoxLayout;
  layout->addLayout(keyErrorHolder_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* cancel = new QPushButton(qs(localized("Cancel")), box);
  cancel->setObjectName(QStringLiteral("wire-ios-paste-cancel"));
  connect(cancel, &QPushButton::clicked, this, [this] { model_->setShowPasteKey(false); });
  buttons->addWidget(cancel);
  saveKey_ = new QPushButton(box);
  saveKey_->setObjectName(QStringLiteral("wire-ios-save-pasted-key"));
  connect(saveKey_, &QPushButton::clicked, this, [this] { model_->savePastedKey(); });
  buttons->addWidget(saveKey_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  return box;
}

QWidget* SigningIosSkillModal::buildFooter() {
  const SkillFooter made = skillFooter(this, "wire-ios-apply", [this] { model_->apply(); });
  close_ = made.close;
  apply_ = made.apply;
  return made.footer;
}

// ---- Drawing from the model ----

std::string SigningIosSkillModal::applyTitle() const {
  if (model_->appfileStep() == SkillStepStatus::running) return localized("Writing Appfile…");
  if (model_->bundleIdStep() == SkillStepStatus::running) return localized("Registering bundle id…");
  if (model_->scaffoldStep() == SkillStepStatus::running) return localized("Scaffolding…");
  if (model_->hasFailedSteps()) return localized("Retry failed steps");
  return TW_L("Apply", "Button: run the signing steps");
}

bool SigningIosSkillModal::busy() const { return model_->applying() || model_->savingKey(); }

void SigningIosSkillModal::render() {
  auto& model = *model_;
  // Whatever set them, the team fields hold only what a team id can.
  if (const auto team = SigningIosSkillModel::normalizedTenCharacterId(model.teamId()); team != model.teamId())
    model.setTeamId(team);
  if (const auto itc = SigningIosSkillModel::normalizedTenCharacterId(model.itcTeamId()); itc != model.itcTeamId())
    model.setItcTeamId(itc);
  if (const auto key = SigningIosSkillModel::normalizedTenCharacterId(model.pasteKeyId()); key != model.pasteKeyId())
    model.setPasteKeyId(key);
  syncText(teamId_, model.teamId());
  syncText(itcTeamId_, model.itcTeamId());
  syncText(bundleId_, model.bundleId());
  syncText(appleId_, model.appleId());
  const std::string hint = SigningIosSkillModel::teamIdHint();
  showHint(teamHint_, localized("Apple Team ID"),
           !model.teamId().empty() && !model.teamIdValid() ? std::optional<std::string>(hint) : std::nullopt);
  showHint(itcHint_, localized("iTunes Connect Team ID (optional)"),
           !model.itcTeamIdValid() ? std::optional<std::string>(hint) : std::nullopt);
  showHint(appleHint_, localized("Apple ID email"),
           !model.appleId().empty() && !SkillPrefill::isValidEmail(model.appleId())
               ? std::optional<std::string>(SigningIosSkillModel::appleIdHint())
               : std::nullopt);
  renderKeySection();

  pasteLink_->setText(qs(model.showPasteKey() ? localized("▾ hide the add-key form")
                                              : localized("▸ add a new .p8 key (saves into the configured keystore folder)")));
  pasteForm_->setVisible(model.showPasteKey());
  syncText(keyId_, model.pasteKeyId());
  syncText(issuerId_, model.pasteIssuerId());
  if (pem_->toPlainText().toStdString() != model.pastePem()) pem_->setPlainText(qs(model.pastePem()));
  showHint(keyIdHint_, localized("Key ID"),
           !model.pasteKeyId().empty() && !model.pasteKeyIdValid() ? std::optional<std::string>(hint) : std::nullopt);
  const std::string keyError = model.keyError().value_or("");
  if (keyError != shownKeyError_) {
    shownKeyError_ = keyError;
    clearLayout(keyErrorHolder_);
    if (!keyError.empty()) {
      auto* notice = makeStepErrorNotice(keyError, pasteForm_);
      notice->setObjectName(QStringLiteral("wire-ios-key-error"));
      keyErrorHolder_->addWidget(notice);
    }
  }
  saveKey_->setText(qs(model.savingKey() ? localized("Saving…") : localized("Save .p8 wrapper")));
  saveKey_->setEnabled(model.canSavePastedKey());

  const std::string bundleText = model.bundleId().empty() ? localized("<bundle id>") : model.bundleId();
  register_->setText(qs(model.ascKeyPath() ? localized("Also register ") + bundleText + localized(" with App Store Connect")
                                           : localized("Also register ") + bundleText +
                                                 localized(" with App Store Connect (needs an ASC key)")));
  {
    const QSignalBlocker blocker(register_);
    register_->setChecked(model.registerBundleNow());
  }
  register_->setEnabled(model.ascKeyPath().has_value());
  registeredNote_->setVisible(model.registeredAscAppId().has_value());
  registeredNote_->setText(qs(localized("already registered on App Store Connect (app ") +
                              model.registeredAscAppId().value_or("") +
                              localized(") — ticking it is harmless: registration is idempotent.")));
  renderProgress();
  close_->setEnabled(!busy());
  apply_->setText(qs(applyTitle()));
  apply_->setEnabled(model.canApply());
}

void SigningIosSkillModal::renderKeySection() {
  const auto& model = *model_;
  const auto& status = model.status();
  std::string state = !model.statusLoaded() ? "loading" : (status && !status->ascKeys.empty()) ? "keys" : "none";
  if (state == "keys") {
    for (const auto& key : status->ascKeys) state += "|" + key.path + "|" + key.keyId + "|" + key.issuerId;
    state += "#" + model.ascKeyPath().value_or("") + "#" + model.selectedKeyIssuerId().value_or("~");
  }
  if (state == keyState_) return;
  keyState_ = state;
  auto* layout = static_cast<QVBoxLayout*>(keySection_->layout());
  clearLayout(layout);
  if (!model.statusLoaded()) {
    auto* skeleton = new QWidget(keySection_);
    skeleton->setObjectName(QStringLiteral("wire-ios-key-skeleton"));
    auto* column = new QVBoxLayout(skeleton);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(makeSkeletonBar(96, 9, skeleton));
    row->addWidget(makeSkeletonBar(180, 20, skeleton));
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(makeSkeletonBar(250, 8, skeleton));
    column->addWidget(makeSkeletonBar(210, 7, skeleton));
    applySkeletonLook(skeleton, qs(localized("Looking for ASC API keys")));
    layout->addWidget(skeleton);
    return;
  }
  if (!status || status->ascKeys.empty()) {
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 2, 0, 0);
    row->addWidget(new AskAgentButton(AskAgentTarget{SetupTask::ascKey, std::nullopt, "wire-ios", true},
                                      localized("Ask Your Agent"), actions));
    row->addStretch(1);
    auto* notice = new InlineNotice(
        "key", Theme::Tone::caution,
        localized("No App Store Connect API key yet. Your AI agent can create it for you — or in App Store Connect → Users "
                  "and Access → Integrations → App Store Connect API, create a key (Admin role), download its "
                  "AuthKey_….p8, then add it below."),
        std::nullopt, actions, keySection_);
    notice->setObjectName(QStringLiteral("wire-ios-no-key"));
    layout->addWidget(notice);
    return;
  }
  std::vector<PickerOption> options{{qs(localized("(none — paste a key below)")), QString()}};
  for (const auto& key : status->ascKeys)
    options.push_back({qs(key.keyId + " — " + key.issuerId.substr(0, 8) + "…"), qs(key.path)});
  auto* picker = new MenuPicker(
      qs(localized("ASC API Key file")),
      Binding<QVariant>{[this] { return QVariant(qs(model_->ascKeyPath().value_or(""))); },
                        [this](const QVariant& value) {
                          const std::string path = value.toString().toStdString();
                          model_->setAscKeyPath(path.empty() ? std::nullopt : std::optional<std::string>(path));
                        }},
      options, keySection_);
  picker->setObjectName(QStringLiteral("wire-ios-asc-key"));
  layout->addWidget(picker, 0, Qt::AlignLeft);
  if (const auto issuer = model.selectedKeyIssuerId()) {
    auto* line = new PlainLabel(qs(localized("Issuer: ") + *issuer), keySection_);
    line->setObjectName(QStringLiteral("wire-ios-issuer"));
    line->setFont(monoCaption());
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    layout->addWidget(line);
  }
  layout->addWidget(caption(localized("Used for bundle-ID register + every fastlane lane."), keySection_));
}

void SigningIosSkillModal::renderProgress() {
  const auto& model = *model_;
  const auto opt = [](const std::optional<std::string>& text) { return text.value_or("~"); };
  const std::string state =
      std::to_string(static_cast<int>(model.appfileStep())) + std::to_string(static_cast<int>(model.bundleIdStep())) +
      std::to_string(static_cast<int>(model.scaffoldStep())) + "|" + (model.summary() ? model.summary()->text : "") + "|" +
      opt(model.bundleSkipReason()) + "|" + opt(model.writeError()) + "|" + opt(model.bundleError()) + "|" +
      opt(model.scaffoldError()) + "|" + opt(model.appfileConflict()) + std::to_string(model.allowOverwrite()) +
      std::to_string(model.forceScaffold()) + "|" +
      (model.registerResult() ? model.registerResult()->bundleIdResourceId + std::to_string(model.registerResult()->alreadyExists)
                              : "") +
      "|" + (model.scaffoldResult() ? model.scaffoldResult()->toJSON().encoded() : "");
  if (state == progressState_) return;
  progressState_ = state;
  auto* layout = static_cast<QVBoxLayout*>(progress_->layout());
  clearLayout(layout);
  layout->addWidget(new PlainLabel(qs(localized("Progress")), progress_));
  auto* pills = new QHBoxLayout;
  pills->setSpacing(8);
  auto* appfile = makeSkillStepPill("Appfile", model.appfileStep(), progress_);
  appfile->setObjectName(QStringLiteral("wire-ios-step-appfile"));
  pills->addWidget(appfile);
  const std::string bundleLabel =
      model.bundleIdStep() == SkillStepStatus::skip
          ? localized("bundle-id (") + model.bundleSkipReason().value_or(TW_L("skipped", "Signing step skipped")) + ")"
          : localized("bundle-id register");
  auto* bundle = makeSkillStepPill(bundleLabel, model.bundleIdStep(), progress_);
  bundle->setObjectName(QStringLiteral("wire-ios-step-bundle-id"));
  pills->addWidget(bundle);
  auto* scaffold = makeSkillStepPill(model.scaffoldStep() == SkillStepStatus::skip ? localized("fastlane scaffold (skipped)")
                                                                                    : localized("fastlane scaffold"),
                                     model.scaffoldStep(), progress_);
  scaffold->setObjectName(QStringLiteral("wire-ios-step-scaffold"));
  pills->addWidget(scaffold);
  pills->addStretch(1);
  layout->addLayout(pills);
  if (model.summary()) layout->addWidget(makeSkillRunSummaryView(*model.summary(), progress_));
  if (model.writeError()) {
    auto* notice = makeStepErrorNotice("Appfile: " + *model.writeError(), progress_);
    notice->setObjectName(QStringLiteral("wire-ios-appfile-error"));
    layout->addWidget(notice);
  }
  if (model.appfileConflict()) {
    // An Appfile on disk with other values is replaced only once this is ticked.
    auto* actions = new QWidget;
    auto* actionLayout = new QVBoxLayout(actions);
    actionLayout->setContentsMargins(0, 2, 0, 0);
    auto* overwrite = new QCheckBox(qs(localized("overwrite it")), actions);
    overwrite->setObjectName(QStringLiteral("wire-ios-allow-overwrite"));
    overwrite->setChecked(model.allowOverwrite());
    connect(overwrite, &QCheckBox::toggled, this, [this](bool on) { model_->setAllowOverwrite(on); });
    actionLayout->addWidget(overwrite);
    auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution,
                                    localized("An Appfile already exists at ") + *model.appfileConflict() +
                                        localized(" with different values. Tick “overwrite it” and press Apply again."),
                                    std::nullopt, actions, progress_);
    notice->setObjectName(QStringLiteral("wire-ios-appfile-conflict"));
    notice->titleLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(notice);
  }
  if (model.bundleError()) {
    auto* notice = makeStepErrorNotice(localized("bundle id: ") + *model.bundleError(), progress_);
    notice->setObjectName(QStringLiteral("wire-ios-bundle-error"));
    notice->titleLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(notice);
  }
  if (model.scaffoldError()) {
    auto* notice = makeStepErrorNotice(localized("scaffold: ") + *model.scaffoldError(), progress_);
    notice->setObjectName(QStringLiteral("wire-ios-scaffold-error"));
    layout->addWidget(notice);
  }
  if (const auto& result = model.registerResult()) {
    auto* notice = new InlineNotice("checkmark.circle.fill", Theme::Tone::positive,
                                    localized("ASC bundle id ") + result->bundleIdResourceId +
                                        (result->alreadyExists ? localized(" — already registered (idempotent)")
                                                               : localized(" — registered")),
                                    std::nullopt, nullptr, progress_);
    notice->setObjectName(QStringLiteral("wire-ios-register-result"));
    layout->addWidget(notice);
  }
  if (const auto& scaffoldResult = model.scaffoldResult()) {
    layout->addWidget(makeScaffoldFileList(scaffoldResult->files, scaffoldResult->fullyScaffolded, progress_));
    if (model.scaffoldConflictCount() > 0)
      layout->addWidget(makeScaffoldConflictBanner(model.scaffoldConflictCount(), model.forceScaffold(),
                                                   [this](bool on) { model_->setForceScaffold(on); }, progress_));
  }
}

// ---- Closing ----

void SigningIosSkillModal::closeNow() {
  if (onClose_) {
    auto onClose = std::move(onClose_);
    onClose_ = nullptr;
    onClose();
  }
}

void SigningIosSkillModal::reject() {
  if (busy()) return;
  QDialog::reject();
  closeNow();
}

void SigningIosSkillModal::closeEvent(QCloseEvent* event) {
  if (busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
  closeNow();
}

}  // namespace tw
