#include "Tidewell/Window/Screens/StoreSetup/RegisterAscBundleModal.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/StoreSetup/DiscardWidget.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {
namespace {

using rbField = RegisterAscBundleModel::Field;

QString rbQs(const std::string& text) { return QString::fromStdString(text); }
QString rbLoc(const char* english) { return rbQs(localized(english)); }
QString rbCapitalised(const char* key) {
  QString word = rbLoc(key);
  if (!word.isEmpty()) word[0] = word[0].toUpper();
  return word;
}
constexpr const char* rbAscAppsPage = "https://appstoreconnect.apple.com/apps";

QLabel* rbCallout(const QString& text, bool secondary = true) {
  auto* label = new PlainLabel(text);
  label->setWordWrap(true);
  if (secondary) label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  return label;
}

}  // namespace

void RegisterAscBundleModal::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                  std::function<void()> onClose, std::function<void()> onCreateInChrome) {
  auto backend = RegisterAscBundleModel::Backend::over(context.services);
  backend.background = [](std::function<void(std::stop_token)> work) { OffGuiRunner::shared().post(std::move(work)); };
  backend.toMain = [](std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  };
  QPointer<QWidget> host(parent);
  // The project and the key are read once, off the GUI thread, before the sheet shows them.
  OffGuiRunner::shared().post([backend, app, host, onClose = std::move(onClose),
                               onCreateInChrome = std::move(onCreateInChrome)](std::stop_token) mutable {
    auto facts = RegisterAscBundleModel::Backend::readFacts(backend, app);
    auto toMain = backend.toMain;
    toMain([backend = std::move(backend), app, facts, host, onClose, onCreateInChrome]() mutable {
      if (!host) return;
      auto model = std::make_shared<RegisterAscBundleModel>(std::move(backend), app, facts);
      auto* sheet = new RegisterAscBundleModal(model, onClose, onCreateInChrome,
                                               [](const std::string& url) { openWebPageInBackground(url); }, host);
      sheet->setAttribute(Qt::WA_DeleteOnClose);
      sheet->show();
    });
  });
}

RegisterAscBundleModal::RegisterAscBundleModal(std::shared_ptr<RegisterAscBundleModel> model,
                                               std::function<void()> onClose, std::function<void()> onCreateInChrome,
                                               std::function<void(const std::string&)> openWebPage, QWidget* parent)
    : QDialog(parent),
      model_(std::move(model)),
      onClose_(std::move(onClose)),
      onCreateInChrome_(std::move(onCreateInChrome)),
      openWebPage_(std::move(openWebPage)) {
  setObjectName(QStringLiteral("register-bundle-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(580, 420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* badge = new StatusBadge(rbCapitalised("via ASC API"), Theme::Tone::info);
  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(18, 14, 18, 14);
  headerLayout->addWidget(new SheetTitleBar(localized("Register on App Store Connect — ") + model_->app().name,
                                            std::nullopt, "app.badge.checkmark", Theme::toneColor(Theme::Tone::info),
                                            badge, header));
  column->addWidget(header);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  pages_ = new QStackedWidget;
  pages_->addWidget(buildForm());
  resultPage_ = new QWidget;
  resultSlot_ = new QVBoxLayout(resultPage_);
  resultSlot_->setContentsMargins(18, 18, 18, 18);
  resultSlot_->setSpacing(10);
  pages_->addWidget(resultPage_);
  scroll->setWidget(pages_);
  column->addWidget(scroll, 1);

  formBar_ = new QWidget(this);
  auto* formRow = new QHBoxLayout(formBar_);
  formRow->setContentsMargins(18, 12, 18, 12);
  cancel_ = new QPushButton(rbLoc("Cancel"), formBar_);
  cancel_->setObjectName(QStringLiteral("sheet-cancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] { closeSheet(); });
  formRow->addWidget(cancel_);
  formRow->addStretch();
  submit_ = new QPushButton(symbolIcon("checkmark"), QString(), formBar_);
  submit_->setObjectName(QStringLiteral("register-bundle-submit"));
  Theme::styleButton(submit_, Theme::ButtonKind::primary);
  connect(submit_, &QPushButton::clicked, this, [this] { model_->registerBundle(); });
  formRow->addWidget(submit_);
  column->addWidget(formBar_);
  resultBar_ = new QWidget(this);
  new QHBoxLayout(resultBar_);
  resultBar_->layout()->setContentsMargins(18, 12, 18, 12);
  column->addWidget(resultBar_);

  observer_ = model_->addObserver([this](rbField field) { modelChanged(field); });
  refresh();
}

RegisterAscBundleModal::~RegisterAscBundleModal() { model_->removeObserver(observer_); }

QWidget* RegisterAscBundleModal::buildForm() {
  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  auto* intro = rbCallout(rbLoc("Registers ") + rbQs(model_->displayBundleId().value_or("—")) +
                        rbLoc(" in the Apple Developer portal so fastlane / TestFlight can use it."));
  intro->setObjectName(QStringLiteral("register-bundle-intro"));
  column->addWidget(intro);
  if (const auto mismatch = model_->bundleIdMismatch()) {
    auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution,
                                    localized("The Appfile says ") + mismatch->first +
                                        localized(" but Runner.xcodeproj builds ") + mismatch->second +
                                        localized(". Registration uses the Appfile id — re-run iOS signing setup if "
                                                  "the Xcode value is the one you want."));
    notice->setObjectName(QStringLiteral("register-bundle-mismatch"));
    notice->titleLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(notice);
  }
  auto* headsUp = new TintedPanel(Theme::toneColor(Theme::Tone::info), 12, form);
  auto* headsUpRow = new QHBoxLayout;
  headsUp->content()->addLayout(headsUpRow);
  auto* icon = new QLabel(headsUp);
  icon->setPixmap(symbolIcon("info.circle.fill").pixmap(14, 14));
  headsUpRow->addWidget(icon, 0, Qt::AlignTop);
  headsUpRow->addWidget(rbCallout(rbLoc("Heads up: Apple's public ASC API does not allow creating the App Store listing "
                                    "itself (the resource is read-only). After this step you'll click through to App "
                                    "Store Connect to create the listing tied to this bundle id — we'll deep-link you "
                                    "there with the bundle id ready to paste.")),
                        1);
  column->addWidget(headsUp);
  if (const auto blocker = model_->blocker()) {
    auto* notice = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical, *blocker);
    notice->setObjectName(QStringLiteral("register-bundle-blocker"));
    column->addWidget(notice);
  }
  column->addWidget(makeSheetFieldLabel(localized("Bundle ID label * (≤80 chars, shown in the Developer portal)"), form));
  auto* field = new QWidget(form);
  auto* fieldRow = new QHBoxLayout(field);
  fieldRow->setContentsMargins(0, 0, 0, 0);
  name_ = new QLineEdit(rbQs(model_->bundleIdName()), field);
  name_->setObjectName(QStringLiteral("register-bundle-name"));
  name_->setFont(Theme::fixedPitchFont());
  fieldRow->addWidget(name_, 1);
  counter_ = new QLabel(field);
  counter_->setObjectName(QStringLiteral("register-bundle-counter"));
  fieldRow->addWidget(counter_);
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setBundleIdName(text.toStdString()); });
  connect(name_, &QLineEdit::returnPressed, this, [this] {
    if (model_->canRegister()) model_->registerBundle();
  });
  column->addWidget(field);
  errorSlot_ = new QVBoxLayout;
  column->addLayout(errorSlot_);
  column->addStretch();
  return form;
}

QWidget* RegisterAscBundleModal::buildResult() {
  const auto& result = *model_->result();
  const bool existed = result.bundleIdAlreadyExisted;
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* registered = new StatusBadge(rbCapitalised(existed ? "already registered" : "registered"),
                                     existed ? Theme::Tone::info : Theme::Tone::positive, std::string("checkmark"), panel);
  registered->setObjectName(QStringLiteral("register-bundle-registered"));
  column->addWidget(registered, 0, Qt::AlignLeft);
  column->addWidget(rbCallout(rbLoc(existed ? "Bundle ID was already registered."
                                        : "Bundle ID registered in the Apple Developer portal."),
                            false));
  auto* listing = new StatusBadge(rbCapitalised(result.ascAppId ? "asc listing exists" : "asc listing missing"),
                                  result.ascAppId ? Theme::Tone::positive : Theme::Tone::caution, std::nullopt, panel);
  listing->setObjectName(QStringLiteral("register-bundle-listing"));
  column->addSpacing(4);
  column->addWidget(listing, 0, Qt::AlignLeft);
  column->addWidget(result.ascAppId
                        ? rbCallout(rbLoc("App Store Connect listing already exists (id ") + rbQs(*result.ascAppId) +
                                      rbLoc("). Nothing else to do here."),
                                  false)
                        : rbCallout(rbLoc("No App Store Connect listing exists for this bundle id yet — Apple's API can't "
                                      "create one. Click Open ASC New App to finish on the web (use the + button, paste "
                                      "the bundle id, choose iOS).")));
  auto* record = rbCallout(rbLoc("bundle id record id: ") + rbQs(result.bundleIdRecordId));
  record->setFont(Theme::fixedPitchFont());
  record->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(record);
  column->addStretch();
  return panel;
}

void RegisterAscBundleModal::modelChanged(rbField field) {
  if (field == rbField::result && model_->result()) {
    resultSlot_->addWidget(buildResult());
    pages_->setCurrentWidget(resultPage_);
    // The result's buttons.
    auto* row = static_cast<QHBoxLayout*>(resultBar_->layout());
    const bool missing = !model_->result()->ascAppId;
    auto* copy = new QPushButton(symbolIcon("doc.on.doc"), rbLoc("Copy bundle id"), resultBar_);
    copy->setObjectName(QStringLiteral("register-bundle-copy-bundle-id"));
    connect(copy, &QPushButton::clicked, this, [this] {
      QApplication::clipboard()->clear();
      QApplication::clipboard()->setText(rbQs(model_->displayBundleId().value_or("")));
    });
    row->addWidget(copy);
    auto* openAsc = new QPushButton(symbolIcon("arrow.up.right.square"), rbLoc("Open ASC New App"), resultBar_);
    openAsc->setObjectName(QStringLiteral("register-bundle-open-asc-new-app"));
    openAsc->setToolTip(rbLoc("Opens App Store Connect — click + to add a new app and paste the bundle id"));
    connect(openAsc, &QPushButton::clicked, this, [this] {
      if (openWebPage_) openWebPage_(rbAscAppsPage);
    });
    row->addWidget(openAsc);
    if (missing && onCreateInChrome_) {
      auto* chrome = new QPushButton(symbolIcon("play.fill"), rbLoc("Create It in Chrome…"), resultBar_);
      chrome->setObjectName(QStringLiteral("overview-register-asc-chrome"));
      chrome->setToolTip(rbLoc("Tidewell's coding agent creates the App Store Connect record in your Chrome"));
      connect(chrome, &QPushButton::clicked, this, [this] {
        closed_ = true;
        QDialog::reject();
        if (onCreateInChrome_) onCreateInChrome_();
      });
      row->addWidget(chrome);
    }
    row->addStretch();
    if (missing) {
      auto* ask = new AskAgentButton(AskAgentTarget{SetupTask::iosStoreRecord, model_->app(), "register-bundle", true},
                                     localized("Ask Your Agent"), resultBar_);
      row->addWidget(ask);
    }
    auto* done = new QPushButton(symbolIcon("checkmark"), rbLoc("Done"), resultBar_);
    done->setObjectName(QStringLiteral("sheet-done"));
    done->setDefault(true);
    Theme::styleButton(done, missing ? Theme::ButtonKind::secondary : Theme::ButtonKind::primary);
    done->setProperty("primary", !missing);
    connect(done, &QPushButton::clicked, this, [this] {
      model_->announceResult();
      closeSheet();
    });
    row->addWidget(done);
  }
  refresh();
}

void RegisterAscBundleModal::refresh() {
  const bool hasResult = model_->result().has_value();
  formBar_->setVisible(!hasResult);
  resultBar_->setVisible(hasResult);
  const auto count = RegisterAscBundleModel::characterCount(model_->bundleIdName());
  counter_->setText(QStringLiteral("%1/%2").arg(count).arg(RegisterAscBundleModel::labelLimit));
  counter_->setStyleSheet(count > RegisterAscBundleModel::labelLimit
                              ? QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical)))
                              : QStringLiteral("color: palette(placeholder-text);"));
  counter_->setProperty("over", count > RegisterAscBundleModel::labelLimit);
  cancel_->setEnabled(!model_->registering());
  submit_->setText(rbLoc(model_->registering() ? "Registering…" : "Register bundle id"));
  submit_->setEnabled(model_->canRegister());
  if (error_) {
    discardWidget(error_);
    error_ = nullptr;
  }
  if (const auto& detail = model_->errorDetail()) {
    error_ = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical, *detail);
    error_->setObjectName(QStringLiteral("register-bundle-error"));
    errorSlot_->addWidget(error_);
  }
}

void RegisterAscBundleModal::closeSheet() {
  if (closed_) return;
  closed_ = true;
  QDialog::reject();
  if (onClose_) onClose_();
}

// Escape: refused while the registration is in flight.
void RegisterAscBundleModal::reject() {
  if (model_->registering()) return;
  closeSheet();
}

}  // namespace tw
