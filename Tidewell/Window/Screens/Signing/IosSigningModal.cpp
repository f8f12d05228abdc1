#include "Tidewell/Window/Screens/Signing/IosSigningModal.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Doctor/CredentialChoice.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Signing/SigningSheetParts.hpp"
#include "Tidewell/Window/Screens/Signing/SkillRunSummary.hpp"

namespace tw {

using namespace SigningSheetParts;

namespace {

QPushButton* smallButton(const std::string& text, const char* symbol, const char* identifier, QWidget* parent) {
  auto* button = new QPushButton(symbolIcon(symbol), qs(text), parent);
  button->setObjectName(QString::fromLatin1(identifier));
  button->setFont(Theme::captionFont());
  return button;
}

QLineEdit* identityField(const std::string& label, const std::string& placeholder, const char* identifier,
                         QHBoxLayout* row, QWidget* parent, int width, QLabel** labelOut = nullptr) {
  auto* column = new QWidget(parent);
  if (width > 0) column->setFixedWidth(width);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  QLabel* title = makeSheetFieldLabel(label, column);
  layout->addWidget(title);
  auto* field = new QLineEdit(column);
  field->setObjectName(QString::fromLatin1(identifier));
  field->setPlaceholderText(qs(placeholder));
  field->setFont(monoCallout());
  layout->addWidget(field);
  row->addWidget(column, width > 0 ? 0 : 1);
  if (labelOut) *labelOut = title;
  return field;
}

// Upper-cased, at most the first ten characters.
std::string upperTen(const std::string& text) {
  std::string result = QString::fromStdString(text).toUpper().left(10).toStdString();
  return result;
}

}  // namespace

IosSigningModel::Deps IosSigningModal::liveDeps(const WindowContext& context, QObject* receiver) {
  IosSigningModel::Deps deps;
  deps.services = context.services;
  auto counter = std::make_shared<std::uint64_t>(0);
  QPointer<QObject> guard(receiver);
  deps.offGui = [guard, counter](std::function<std::function<void()>(std::stop_token)> work) {
    if (!guard) return;
    OffGuiRunner::shared().run<std::function<void()>>(guard.data(), "ios-signing-" + std::to_string(++*counter),
                                                      std::move(work), [](std::function<void()> then) {
                                                        if (then) then();
                                                      });
  };
  return deps;
}

IosSigningModal* IosSigningModal::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                       std::function<void()> onClose) {
  QObject* receiver = parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(QCoreApplication::instance());
  auto model = std::make_shared<IosSigningModel>(liveDeps(context, receiver), app);
  auto* sheet = new IosSigningModal(context, std::move(model), std::move(onClose), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

IosSigningModal::IosSigningModal(WindowContext context, std::shared_ptr<IosSigningModel> model,
                                 std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), model_(std::move(model)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("ios-signing"));
  setWindowTitle(qs(localized("Set up iOS signing")));
  setWindowModality(Qt::WindowModal);
  setFixedSize(680, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* badge = new StatusBadge(qs(upperFirst(localized("local only"))), Theme::Tone::info, std::string("lock.fill"));
  auto* title = new SheetTitleBar(localized("Set up iOS signing for ") + model_->app().name,
                                  localized("Writes the fastlane Appfile that tells uploads which Apple team and app to use."),
                                  "signature", QColor(0x0A, 0x84, 0xFF), badge, this);
  title->setContentsMargins(18, 14, 18, 14);
  column->addWidget(title);
  column->addWidget(divider(this));

  auto* body = new QWidget;
  auto* items = new QVBoxLayout(body);
  items->setContentsMargins(18, 18, 18, 18);
  items->setSpacing(12);
  const std::string agent = model_->agentName();
  items->addWidget(explanation(
      localized("Writes ios/fastlane/Appfile with your bundle ID, Team ID, and Apple ID. Xcode's Automatic signing style "
                "mints certs and profiles — we don't touch them. Running ") +
          model_->skillCommand() + localized(" in this app's ") + agent + localized(" panel (the skill ships with ") +
          "Tidewell" +
          localized(") walks you through the Apple-side setup (Team ID lookup, bundle-ID registration, ASC API key "
                    "creation) before you come back here."),
      body));
  auto* links = new QHBoxLayout;
  links->setSpacing(8);
  auto* copy = smallButton(localized("Copy ") + model_->skillCommand(), "doc.on.doc", "ios-signing-copy-skill-command", body);
  copy->setToolTip(plainToolTip(localized("Copy the skill command; paste it into this app's ") + agent + localized(" panel")));
  connect(copy, &QPushButton::clicked, this, [this] {
    const std::string command = model_->skillCommand();
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(qs(command));
    if (context_.toasts) context_.toasts->show(ToastTone::info, localized("Copied"), command);
  });
  links->addWidget(copy);
  // The button reads the host name of Apple's developer site.
  const QUrl developerPage(QStringLiteral("https://developer.apple.com/account"));
  auto* developer = smallButton(developerPage.host().toStdString(), "arrow.up.right.square",
                                "ios-signing-open-developer-portal", body);
  connect(developer, &QPushButton::clicked, this,
          [developerPage] { openWebPageInBackground(developerPage.toString().toStdString()); });
  links->addWidget(developer);
  auto* keysPage = smallButton(localized("ASC API keys"), "arrow.up.right.square", "ios-signing-open-asc-keys", body);
  connect(keysPage, &QPushButton::clicked, this,
          [] { openWebPageInBackground("https://appstoreconnect.apple.com/access/integrations/api"); });
  links->addWidget(keysPage);
  auto* xcode = smallButton(localized("Open Xcode"), "hammer", "ios-signing-open-xcode", body);
  xcode->setToolTip(plainToolTip(localized("open ios/Runner.xcworkspace (workspace, not project)")));
  connect(xcode, &QPushButton::clicked, this, [services = context_.services, path = model_->app().path] {
    // The container reports a failure as a toast.
    OffGuiRunner::shared().post([services, path](std::stop_token) { services->openInXcode(path); });
  });
  links->addWidget(xcode);
  links->addStretch(1);
  items->addLayout(links);
  statusErrorHolder_ = new QVBoxLayout;
  items->addLayout(statusErrorHolder_);
  items->addWidget(makeSheetSectionTitle(localized("Identity"), body));
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  bundleId_ = identityField(localized("Bundle ID * (from pbxproj)"), "com.example.app", "ios-signing-bundle-id", first, body, 0);
  teamId_ = identityField(localized("Team ID * (10 chars)"), "ABCD123456", "ios-signing-team-id", first, body, 160);
  items->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(8);
  appleId_ = identityField(localized("Apple ID email *"), "you@example.com", "ios-signing-apple-id", second, body, 0);
  itcTeamId_ = identityField(localized("ITC Team ID (= Team ID)"), "", "ios-signing-itc-team-id", second, body, 160, &itcLabel_);
  items->addLayout(second);
  connect(bundleId_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setBundleId(text.toStdString()); });
  connect(teamId_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_->setTeamId(upperTen(text.toStdString())); });
  connect(appleId_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setAppleId(text.toStdString()); });
  connect(itcTeamId_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_->setItcTeamId(upperTen(text.toStdString())); });
  sameItc_ = new QCheckBox(qs(localized("itc team id matches team id (usually true for individual Apple IDs)")), body);
  sameItc_->setObjectName(QStringLiteral("ios-signing-same-itc"));
  connect(sameItc_, &QCheckBox::toggled, this, [this](bool on) { model_->setSameItc(on); });
  items->addWidget(sameItc_);
  items->addWidget(makeSheetSectionTitle(localized("ASC API keys on this machine"), body));
  keys_ = new QWidget(body);
  keys_->setObjectName(QStringLiteral("ios-signing-keys"));
  auto* keysLayout = new QVBoxLayout(keys_);
  keysLayout->setContentsMargins(0, 0, 0, 0);
  keysLayout->setSpacing(4);
  items->addWidget(keys_);
  notices_ = new QVBoxLayout;
  notices_->setSpacing(12);
  items->addLayout(notices_);
  items->addStretch(1);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  column->addWidget(divider(this));

  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(12);
  auto* note = caption(localized("Appfile is non-secret and safe to commit. The ASC .p8 stays in the configured keystore "
                                 "folder."),
                       footer);
  note->setMaximumWidth(300);
  row->addWidget(note);
  row->addStretch(1);
  cancel_ = new QPushButton(qs(localized("Cancel")), footer);
  cancel_->setObjectName(QStringLiteral("sheet-cancel"));
  Theme::styleButton(cancel_, Theme::ButtonKind::secondary);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  row->addWidget(cancel_);
  write_ = new QPushButton(symbolIcon("square.and.pencil"), QString(), footer);
  write_->setObjectName(QStringLiteral("ios-signing-apply"));
  Theme::styleButton(write_, Theme::ButtonKind::primary);
  connect(write_, &QPushButton::clicked, this, [this] {
    QPointer<IosSigningModal> self(this);
    model_->submit([self, toasts = context_.toasts, name = model_->app().name](
                       const SigningService::IosSigningConfigResponse& response) {
      if (toasts) toasts->show(ToastTone::ok, localized("iOS signing wired — ") + name, localized("Appfile at ") + response.appfilePath);
      if (self) self->closeNow();
      if (self) self->QDialog::accept();
    });
  });
  row->addWidget(write_);
  column->addWidget(footer);
  observer_ = model_->addObserver([this] { render(); });
  render();
}

IosSigningModal::~IosSigningModal() { model_->removeObserver(observer_); }

void IosSigningModal::render() {
  auto& model = *model_;
  const auto sync = [](QLineEdit* field, const std::string& value) {
    if (field->text().toStdString() != value) field->setText(qs(value));
  };
  // Whatever set them, the team fields hold their upper-cased first ten characters.
  if (upperTen(model.teamId()) != model.teamId()) model.setTeamId(upperTen(model.teamId()));
  if (upperTen(model.itcTeamId()) != model.itcTeamId()) model.setItcTeamId(upperTen(model.itcTeamId()));
  sync(bundleId_, model.bundleId());
  sync(teamId_, model.teamId());
  sync(appleId_, model.appleId());
  sync(itcTeamId_, model.sameItc() ? model.teamId() : model.itcTeamId());
  itcTeamId_->setReadOnly(model.sameItc());
  itcTeamId_->setEnabled(!model.sameItc());
  itcLabel_->setText(qs(model.sameItc() ? localized("ITC Team ID (= Team ID)") : localized("ITC Team ID * (10 chars)")));
  {
    const QSignalBlocker blocker(sameItc_);
    sameItc_->setChecked(model.sameItc());
  }
  const std::string statusError = model.statusError().value_or("");
  if (statusError != statusErrorShown_) {
    statusErrorShown_ = statusError;
    clearLayout(statusErrorHolder_);
    if (!statusError.empty()) {
      auto* notice = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical, statusError, std::nullopt,
                                      nullptr, this);
      notice->setObjectName(QStringLiteral("ios-signing-status-error"));
      statusErrorHolder_->addWidget(notice);
    }
  }
  renderKeys();
  renderNotices();
  cancel_->setEnabled(!model.submitting());
  write_->setText(qs(model.submitting() ? localized("Writing…") : localized("Write Appfile")));
  write_->setEnabled(model.canSubmit());
}

void IosSigningModal::renderKeys() {
  const auto& model = *model_;
  std::string state = model.status() ? "status" : model.statusError() ? "error" : "loading";
  if (model.status())
    for (const auto& key : model.status()->ascKeys) state += "|" + key.path + key.keyId + key.issuerId;
  if (state == keysState_) return;
  keysState_ = state;
  auto* layout = static_cast<QVBoxLayout*>(keys_->layout());
  clearLayout(layout);
  if (model.statusError() && !model.status()) return;  // the notice at the top says why
  if (!model.status()) {
    auto* skeleton = new QWidget(keys_);
    skeleton->setObjectName(QStringLiteral("ios-signing-keys-skeleton"));
    auto* bars = new QVBoxLayout(skeleton);
    bars->setContentsMargins(6, 6, 6, 6);
    bars->setSpacing(4);
    bars->addWidget(makeSkeletonBar(400, 8, skeleton));
    bars->addWidget(makeSkeletonBar(310, 8, skeleton));
    applySkeletonLook(skeleton, qs(localized("Looking for ASC API keys")));
    layout->addWidget(skeleton);
    return;
  }
  if (model.status()->ascKeys.empty()) {
    auto* notice = new InlineNotice(
        "key", Theme::Tone::caution,
        localized("No App Store Connect API key yet. ") + CredentialCopy::ascKeySetup() +
            localized(" You can still write the Appfile now — TestFlight uploads just won't work until the key is added."),
        std::nullopt, nullptr, keys_);
    notice->setObjectName(QStringLiteral("ios-signing-no-key"));
    layout->addWidget(notice);
    return;
  }
  for (const auto& key : model.status()->ascKeys) {
    auto* panel = new TintedPanel(std::nullopt, 8, keys_);
    panel->setObjectName(qs("ios-signing-key-" + key.keyId));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* icon = new QLabel(panel);
    icon->setPixmap(Theme::tintedSymbol("key.fill", Theme::secondaryText(), 14));
    row->addWidget(icon);
    auto* text = new PlainLabel(qs("key " + key.keyId + " · issuer " + key.issuerId.substr(0, 8) + "… · " + key.path), panel);
    text->setObjectName(QStringLiteral("ios-signing-key-text"));
    text->setFont(monoCaption());
    row->addWidget(text, 1);
    panel->content()->addLayout(row);
    layout->addWidget(panel);
  }
}

void IosSigningModal::renderNotices() {
  const auto& model = *model_;
  const std::string state = (model.conflict() ? model.conflict()->appfilePath : "~") + std::to_string(model.allowOverwrite()) +
                            "|" + model.errorDetail().value_or("~");
  if (state == noticesState_) return;
  noticesState_ = state;
  clearLayout(notices_);
  if (const auto& conflict = model.conflict()) {
    auto* actions = new QWidget;
    auto* layout = new QVBoxLayout(actions);
    layout->setContentsMargins(0, 2, 0, 0);
    auto* overwrite = new QCheckBox(qs(localized("overwrite it")), actions);
    overwrite->setObjectName(QStringLiteral("ios-signing-allow-overwrite"));
    overwrite->setChecked(model.allowOverwrite());
    connect(overwrite, &QCheckBox::toggled, this, [this](bool on) { model_->setAllowOverwrite(on); });
    layout->addWidget(overwrite);
    auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution,
                                    localized("An Appfile already exists at ") + conflict->appfilePath +
                                        localized(" with different values. Tick “overwrite it” and press “write Appfile” again."),
                                    std::nullopt, actions, this);
    notice->setObjectName(QStringLiteral("ios-signing-conflict"));
    notice->titleLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notices_->addWidget(notice);
  }
  if (model.errorDetail()) {
    auto* notice = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical, *model.errorDetail(),
                                    std::nullopt, nullptr, this);
    notice->setObjectName(QStringLiteral("ios-signing-error"));
    notices_->addWidget(notice);
  }
}

void IosSigningModal::closeNow() {
  if (onClose_) {
    auto onClose = std::move(onClose_);
    onClose_ = nullptr;
    onClose();
  }
}

void IosSigningModal::reject() {
  if (model_->submitting()) return;
  QDialog::reject();
  closeNow();
}

void IosSigningModal::closeEvent(QCloseEvent* event) {
  if (model_->submitting()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
  closeNow();
}

}  // namespace tw
