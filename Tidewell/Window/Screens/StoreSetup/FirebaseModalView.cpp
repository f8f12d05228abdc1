#include "Tidewell/Window/Screens/StoreSetup/FirebaseModalView.hpp"

#include <algorithm>

#include <QApplication>
#include <QSignalBlocker>
#include <QVariant>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/StoreSetup/DiscardWidget.hpp"
#include "Tidewell/Window/Kit/Controls/MenuPicker.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/NeedsReauthView.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/StoreSetup/FirebaseRunPane.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {
namespace {

using fvField = FirebaseModalModel::Field;
using fvMode = FirebaseModalModel::Mode;

QString fvQs(const std::string& text) { return QString::fromStdString(text); }
QString fvLoc(const char* english) { return fvQs(localized(english)); }

// A fixed badge word with its first character upper-cased: Present, Missing, Ok.
QString fvBadgeWord(const char* key) {
  QString word = fvLoc(key);
  if (!word.isEmpty()) word[0] = word[0].toUpper();
  return word;
}

// A row's button may be the one whose click rebuilt the form: its widgets go once that returned.
void fvClearForm(QFormLayout* form) {
  while (form->rowCount() > 0) {
    const auto row = form->takeRow(0);
    for (QLayoutItem* item : {row.labelItem, row.fieldItem}) {
      if (!item) continue;
      if (auto* widget = item->widget()) discardWidget(widget);
      delete item;
    }
  }
}

QFormLayout* fvAddSection(QVBoxLayout* column, const char* title) {
  auto* box = new QGroupBox(title ? fvLoc(title) : QString());
  auto* form = new QFormLayout(box);
  form->setLabelAlignment(Qt::AlignLeft);
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  column->addWidget(box);
  return form;
}

// A loading value: a bar of the given width in a row 16 points high, read out as what is checked.
QWidget* fvStatusPlaceholder(int width, const std::string& label) {
  auto* holder = new QWidget;
  holder->setFixedHeight(16);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* bar = makeSkeletonBar(width, 9, holder);
  applySkeletonLook(bar, fvLoc("Checking ") + fvQs(label));
  bar->setObjectName(QStringLiteral("firebase-placeholder"));
  row->addWidget(bar);
  row->addStretch();
  return holder;
}

QWidget* fvPickerPlaceholder() {
  auto* block = new SkeletonShape(220, 20, 5);
  applySkeletonLook(block, fvLoc("Loading options"));
  block->setObjectName(QStringLiteral("firebase-picker-placeholder"));
  return block;
}

QLabel* fvRedLine(const QString& text, const char* name) {
  auto* label = new PlainLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
  return label;
}

// The red footer line with its symbol.
QLabel* fvFooterError(const char* name) {
  auto* label = fvRedLine({}, name);
  label->setWordWrap(false);
  return label;
}

QWidget* fvFooterErrorRow(QLabel* label) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* icon = new QLabel(row);
  icon->setPixmap(symbolIcon("xmark.octagon.fill").pixmap(14, 14));
  layout->addWidget(icon);
  layout->addWidget(label, 1);
  return row;
}

QCheckBox* fvToggle(const char* text, const char* name) {
  auto* box = new QCheckBox(fvLoc(text));
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

}  // namespace

void FirebaseModalView::addThreadHops(FirebaseModalBackend& backend) {
  backend.background = [](std::function<void(std::stop_token)> work) { OffGuiRunner::shared().post(std::move(work)); };
  backend.toMain = [](std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  };
}

FirebaseModalView* FirebaseModalView::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                           std::function<void()> onClose) {
  auto backend = FirebaseModalBackend::over(context.services);
  addThreadHops(backend);
  auto model = FirebaseModalModel::make(std::move(backend), app);
  auto reauth = [services = context.services](const std::optional<std::string>& detail,
                                              const std::optional<std::string>& message) -> QWidget* {
    return new NeedsReauthView(NeedsReauthView::Deps::live(services), detail, message);
  };
  auto* sheet = new FirebaseModalView(std::move(model), std::move(reauth), std::move(onClose), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

FirebaseModalView::FirebaseModalView(std::shared_ptr<FirebaseModalModel> model, NeedsReauthFactory needsReauth,
                                     std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), needsReauth_(std::move(needsReauth)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("firebase-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(720, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  column->addWidget(new SheetTitleBar(localized("Firebase: Analytics + Crashlytics"),
                                      localized("Connects the app to a Firebase project with flutterfire and wires it "
                                                "into the code."),
                                      "flame.fill", QColor(255, 149, 0), nullptr, this));
  pages_ = new QStackedWidget(this);
  pages_->addWidget(buildSelectPage());
  pages_->addWidget(buildCreatePage());
  column->addWidget(pages_, 1);
  observer_ = model_->addObserver([this](fvField field) { modelChanged(field); });
  showWired();
  showPrereqs();
  showProjects();
  showAccounts();
  syncChoices();
  syncErrors();
  modelChanged(fvField::mode);
}

FirebaseModalView::~FirebaseModalView() { model_->removeObserver(observer_); }

void FirebaseModalView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (loaded_) return;
  loaded_ = true;
  model_->load();
}

QWidget* FirebaseModalView::buildSelectPage() {
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 6, 0);
  wired_ = fvAddSection(column, "Already wired");
  prereqs_ = fvAddSection(column, "Prereqs");
  project_ = fvAddSection(column, "Project");
  auto* wire = fvAddSection(column, "Wire");
  android_ = fvToggle("Android", "firebase-platform-android");
  ios_ = fvToggle("iOS", "firebase-platform-ios");
  pubspec_ = fvToggle("Add firebase deps to pubspec.yaml", "firebase-wire-pubspec");
  mainDart_ = fvToggle("Wire Firebase.initializeApp into main.dart", "firebase-wire-main-dart");
  for (auto* box : {android_, ios_, pubspec_, mainDart_}) wire->addRow(box);
  connect(android_, &QCheckBox::toggled, this, [this](bool on) { model_->setPlatformAndroid(on); });
  connect(ios_, &QCheckBox::toggled, this, [this](bool on) { model_->setPlatformIos(on); });
  connect(pubspec_, &QCheckBox::toggled, this, [this](bool on) { model_->setWirePubspec(on); });
  connect(mainDart_, &QCheckBox::toggled, this, [this](bool on) { model_->setWireMainDart(on); });
  column->addStretch();
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout;
  selectError_ = fvFooterError("firebase-error");
  footer->addWidget(fvFooterErrorRow(selectError_));
  footer->addStretch(1);
  auto* cancel = new QPushButton(fvLoc("Cancel"), page);
  cancel->setObjectName(QStringLiteral("sheet-cancel"));
  connect(cancel, &QPushButton::clicked, this, [this] { closeSheet(); });
  footer->addWidget(cancel);
  provision_ = new QPushButton(fvLoc("Provision"), page);
  provision_->setObjectName(QStringLiteral("firebase-provision"));
  Theme::styleButton(provision_, Theme::ButtonKind::primary);
  connect(provision_, &QPushButton::clicked, this,
          [this] { model_->provision(model_->selectedProjectID(), false); });
  footer->addWidget(provision_);
  outer->addLayout(footer);
  return page;
}

QWidget* FirebaseModalView::buildCreatePage() {
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* form = fvAddSection(outer, nullptr);
  newID_ = new QLineEdit;
  newID_->setObjectName(QStringLiteral("firebase-new-project-id"));
  newID_->setPlaceholderText(fvLoc("Project ID (6-30, lowercase/digits/hyphens)"));
  newID_->setFont(Theme::fixedPitchFont());
  newName_ = new QLineEdit;
  newName_->setObjectName(QStringLiteral("firebase-new-display-name"));
  newName_->setPlaceholderText(fvLoc("Display name (4-30; no underscores)"));
  addAnalytics_ = fvToggle("Link Google Analytics (GA4)", "firebase-add-analytics");
  form->addRow(newID_);
  form->addRow(newName_);
  form->addRow(addAnalytics_);
  connect(newID_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setNewProjectID(text.toStdString()); });
  connect(newName_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_->setNewDisplayName(text.toStdString()); });
  connect(addAnalytics_, &QCheckBox::toggled, this, [this](bool on) { model_->setAddAnalytics(on); });
  accountPart_ = new QWidget;
  accounts_ = new QFormLayout(accountPart_);
  accounts_->setContentsMargins(0, 0, 0, 0);
  form->addRow(accountPart_);
  outer->addStretch();

  auto* footer = new QHBoxLayout;
  createError_ = fvFooterError("firebase-create-error");
  footer->addWidget(fvFooterErrorRow(createError_));
  footer->addStretch(1);
  auto* back = new QPushButton(fvLoc("Back"), page);
  back->setObjectName(QStringLiteral("firebase-back"));
  connect(back, &QPushButton::clicked, this, [this] {
    model_->setTerminalError(std::nullopt);
    model_->setMode(fvMode::select);
  });
  footer->addWidget(back);
  create_ = new QPushButton(fvLoc("Create project"), page);
  create_->setObjectName(QStringLiteral("firebase-create-project"));
  Theme::styleButton(create_, Theme::ButtonKind::primary);
  connect(create_, &QPushButton::clicked, this, [this] { model_->createProject(); });
  footer->addWidget(create_);
  outer->addLayout(footer);
  return page;
}

void FirebaseModalView::modelChanged(fvField field) {
  switch (field) {
    case fvField::state: showWired(); syncChoices(); break;
    case fvField::cliStatus: showPrereqs(); break;
    case fvField::projects: showProjects(); break;
    case fvField::accounts: showAccounts(); break;
    case fvField::choices: syncChoices(); break;
    case fvField::terminalError: syncErrors(); break;
    case fvField::mode:
      if (model_->mode() == fvMode::run && !runPane_) {
        runPane_ = new FirebaseRunPane(model_, [this] { closeSheet(); }, pages_);
        pages_->addWidget(runPane_);
      }
      pages_->setCurrentIndex(model_->mode() == fvMode::select ? 0 : model_->mode() == fvMode::create ? 1 : 2);
      break;
    default: break;
  }
  if (runPane_) runPane_->modelChanged(field);
}

void FirebaseModalView::showWired() {
  fvClearForm(wired_);
  const std::pair<const char*, const char*> rows[] = {
      {"firebase project", "firebase-wired-project"},
      {"android config (google-services.json)", "firebase-wired-android"},
      {"ios config (GoogleService-Info.plist)", "firebase-wired-ios"},
      {"pubspec deps", "firebase-wired-pubspec"},
      {"main.dart init", "firebase-wired-main-dart"},
  };
  const auto& state = model_->state();
  for (std::size_t index = 0; index < std::size(rows); ++index) {
    const auto label = localized(rows[index].first);
    QWidget* value = nullptr;
    if (!state) {
      value = fvStatusPlaceholder(52, label);
    } else if (index == 0) {
      auto* text = new PlainLabel(fvQs(state->firebaseProjectId.value_or("—")));
      text->setFont(Theme::fixedPitchFont());
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      value = text;
    } else {
      const bool flags[] = {state->hasAndroidConfig, state->hasIosConfig, state->hasFirebasePubspecDeps,
                            state->hasMainDartFirebaseInit};
      const bool present = flags[index - 1];
      value = new StatusBadge(fvBadgeWord(present ? "present" : "missing"),
                              present ? Theme::Tone::positive : Theme::Tone::neutral);
    }
    value->setObjectName(QString::fromLatin1(rows[index].second));
    wired_->addRow(fvQs(label), value);
  }
}

void FirebaseModalView::showPrereqs() {
  fvClearForm(prereqs_);
  prereqsShownWithIos_ = model_->platformIos();
  const auto& status = model_->cliStatus();
  const auto addRow = [this](const std::string& label, const char* name, bool ready,
                             const std::optional<std::string>& hint) {
    auto* value = new QWidget;
    value->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(value);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!ready && hint && !hint->empty()) {
      auto* text = new PlainLabel(fvQs(*hint), value);
      text->setObjectName(QStringLiteral("firebase-prereq-hint"));
      QFont mono = Theme::fixedPitchFont();
      mono.setPointSizeF(mono.pointSizeF() * 0.85);
      text->setFont(mono);
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      text->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
      row->addWidget(text);
    }
    row->addWidget(new StatusBadge(fvBadgeWord(ready ? "ok" : "missing"),
                                   ready ? Theme::Tone::positive : Theme::Tone::critical, std::nullopt, value));
    row->addStretch();
    prereqs_->addRow(fvQs(label), value);
  };
  if (!status) {
    std::vector<const char*> labels{"firebase CLI", "flutter CLI", "flutterfire CLI"};
    if (model_->platformIos()) labels.insert(labels.end(), {"xcodeproj gem", "CocoaPods"});
    for (const char* label : labels) prereqs_->addRow(fvLoc(label), fvStatusPlaceholder(22, localized(label)));
    return;
  }
  addRow(localized("firebase CLI"), "firebase-prereq-firebase", status->firebase.has_value(),
         std::string("npm install -g firebase-tools"));
  addRow(localized("flutter CLI"), "firebase-prereq-flutter", status->flutter.has_value(), localized("install Flutter"));
  addRow(localized("flutterfire CLI (") + status->flutterfire.status + ")", "firebase-prereq-flutterfire",
         status->flutterfire.status == "ok", status->flutterfire.fixCommand);
  if (status->flutterfire.status == "stale") {
    auto* fix = new QPushButton(fvLoc("Fix it for me (re-activate flutterfire)"));
    fix->setObjectName(QStringLiteral("firebase-reactivate"));
    connect(fix, &QPushButton::clicked, this, [this] { model_->reactivateFlutterfire(); });
    prereqs_->addRow(fix);
  }
  if (model_->platformIos()) {
    addRow(localized("xcodeproj gem (") + status->xcodeproj.status + ")", "firebase-prereq-xcodeproj",
           status->xcodeproj.status == "ok", status->xcodeproj.fixCommand);
    addRow(localized("CocoaPods (") + status->pod.status + ")", "firebase-prereq-pod", status->pod.status == "ok",
           status->pod.fixCommand);
  }
}

void FirebaseModalView::showProjects() {
  fvClearForm(project_);
  projectPicker_ = nullptr;
  const auto& projects = model_->projects();
  if (!projects) {
    project_->addRow(fvLoc("Firebase project"), fvPickerPlaceholder());
  } else if (projects->status == FirebaseListStatus::ok) {
    std::vector<PickerOption> options{{QStringLiteral("—"), QString()}};
    for (const auto& project : projects->projects)
      options.push_back({fvQs(project.displayName + " (" + project.projectID + ")"), fvQs(project.projectID)});
    projectPicker_ = new MenuPicker(
        fvLoc("Firebase project"),
        Binding<QVariant>{[this] { return QVariant(fvQs(model_->selectedProjectID())); },
                          [this](const QVariant& value) { model_->setSelectedProjectID(value.toString().toStdString()); }},
        std::move(options));
    projectPicker_->setObjectName(QStringLiteral("firebase-project"));
    project_->addRow(projectPicker_);
  } else if (projects->status == FirebaseListStatus::needsReauth) {
    auto* panel = needsReauth_ ? needsReauth_(projects->detail, std::nullopt) : new QWidget;
    panel->setObjectName(QStringLiteral("firebase-projects-reauth"));
    project_->addRow(panel);
  } else {
    project_->addRow(fvRedLine(fvQs(projects->detail.value_or(localized("Unknown error"))), "firebase-projects-error"));
  }
  auto* create = new QPushButton(fvLoc("Create a new Firebase project…"));
  create->setObjectName(QStringLiteral("firebase-new-project"));
  connect(create, &QPushButton::clicked, this, [this] {
    model_->setMode(fvMode::create);
    model_->loadAccounts(false);
  });
  project_->addRow(create);
}

void FirebaseModalView::showAccounts() {
  fvClearForm(accounts_);
  accountPicker_ = nullptr;
  const auto& accounts = model_->accounts();
  const auto reload = [this] {
    auto* button = new QPushButton(fvLoc("Reload accounts"));
    button->setObjectName(QStringLiteral("firebase-reload-accounts"));
    connect(button, &QPushButton::clicked, this, [this] { model_->loadAccounts(true); });
    return button;
  };
  if (!accounts) {
    accounts_->addRow(fvLoc("Analytics account"), fvPickerPlaceholder());
  } else if (accounts->status == FirebaseListStatus::ok) {
    std::vector<PickerOption> options{{QStringLiteral("—"), QString()}};
    for (const auto& account : accounts->accounts)
      options.push_back({fvQs(account.displayName + " (" + account.accountID + ")"), fvQs(account.accountID)});
    accountPicker_ = new MenuPicker(
        fvLoc("Analytics account"),
        Binding<QVariant>{[this] { return QVariant(fvQs(model_->analyticsAccountID())); },
                          [this](const QVariant& value) { model_->setAnalyticsAccountID(value.toString().toStdString()); }},
        std::move(options));
    accountPicker_->setObjectName(QStringLiteral("firebase-analytics-account"));
    accounts_->addRow(accountPicker_);
  } else if (accounts->status == FirebaseListStatus::needsReauth) {
    auto* panel = needsReauth_ ? needsReauth_(accounts->detail, localized("Google sign-in needed to list Analytics accounts"))
                               : new QWidget;
    panel->setObjectName(QStringLiteral("firebase-accounts-reauth"));
    accounts_->addRow(panel);
    accounts_->addRow(reload());
  } else {
    accounts_->addRow(fvRedLine(fvQs(accounts->detail.value_or(localized("Unknown error"))), "firebase-accounts-error"));
    accounts_->addRow(reload());
  }
}

// Puts the model's choices into the controls (without echoing back) and the enabling rules.
void FirebaseModalView::syncChoices() {
  const auto& state = model_->state();
  const auto has = [&](const char* platform) {
    return state && std::find(state->platforms.begin(), state->platforms.end(), platform) != state->platforms.end();
  };
  const std::pair<QCheckBox*, bool> boxes[] = {{android_, model_->platformAndroid()},
                                               {ios_, model_->platformIos()},
                                               {pubspec_, model_->wirePubspec()},
                                               {mainDart_, model_->wireMainDart()},
                                               {addAnalytics_, model_->addAnalytics()}};
  for (const auto& [box, on] : boxes) {
    if (box->isChecked() == on) continue;
    const QSignalBlocker quiet(box);
    box->setChecked(on);
  }
  android_->setEnabled(has("android"));
  ios_->setEnabled(has("ios"));
  if (newID_->text() != fvQs(model_->newProjectID())) newID_->setText(fvQs(model_->newProjectID()));
  if (newName_->text() != fvQs(model_->newDisplayName())) newName_->setText(fvQs(model_->newDisplayName()));
  if (projectPicker_) projectPicker_->refresh();
  if (accountPicker_) accountPicker_->refresh();
  provision_->setEnabled(!model_->selectedProjectID().empty());
  accountPart_->setVisible(model_->addAnalytics());
  const bool needsAccount = model_->addAnalytics() && model_->analyticsAccountID().empty();
  create_->setEnabled(!model_->newProjectID().empty() && !model_->newDisplayName().empty() && !needsAccount);
  create_->setToolTip(needsAccount ? fvLoc("Pick a Google Analytics account, or untick “Link Google Analytics”")
                                   : fvLoc("Create the Firebase project, then set it up for this app"));
  if (prereqsShownWithIos_ != model_->platformIos()) showPrereqs();
}

void FirebaseModalView::syncErrors() {
  const auto& error = model_->terminalError();
  for (auto* label : {selectError_, createError_}) {
    label->setText(fvQs(error.value_or("")));
    label->parentWidget()->setVisible(error.has_value());
  }
}

void FirebaseModalView::closeSheet() {
  if (closed_) return;
  closed_ = true;
  QDialog::reject();
  if (onClose_) onClose_();
}

// Escape and the window's close button: refused while a run is followed.
void FirebaseModalView::reject() {
  if (model_->running()) return;
  closeSheet();
}

}  // namespace tw
