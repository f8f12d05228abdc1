#include "Tidewell/Window/Screens/Portfolio/AddAppSheet.hpp"

#include <QCloseEvent>
#include <QLabel>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWCore/SettingsPatch.hpp"
#include "TWDomain/PortfolioCreate.hpp"
#include "TWDomain/Signing/SharedUploadKey.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Container/NewAppReleaseSetup.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {

QString addText(const std::string& value) { return QString::fromStdString(value); }

struct CreateOutcome {
  std::optional<PortfolioCreate::Created> created;
  std::optional<std::string> error;
  std::vector<std::string> releaseLines;  // the new app's signing set-up, one line per platform
};

QWidget* addDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::cssColor(Theme::hairline())));
  return line;
}

QString addColourStyle(const QColor& colour) { return QStringLiteral("color: %1;").arg(Theme::cssColor(colour)); }

}  // namespace

AddAppSheet::AddAppSheet(WindowContext context, AddAppChecks checks, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), checks_(std::move(checks)) {
  setObjectName(QStringLiteral("add-app-sheet"));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(addText(localized("Add Flutter app")));
  setFixedWidth(480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* close = new QPushButton(QStringLiteral("✕"), this);
  close->setObjectName(QStringLiteral("sheet-close"));
  close->setFlat(true);
  close->setAutoDefault(false);  // Return in a field must never close the sheet
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  auto* titleBar = new SheetTitleBar(localized("Add Flutter app"), localized("Creates a new Flutter project in your apps folder."),
                                     "plus.app.fill", std::nullopt, close, this);
  titleBar->setContentsMargins(18, 14, 18, 14);
  column->addWidget(titleBar);
  column->addWidget(addDivider(this));

  auto* formWidget = new QWidget(this);
  form_ = new QVBoxLayout(formWidget);
  form_->setContentsMargins(18, 18, 18, 18);
  form_->setSpacing(12);
  auto* nameGroup = new QVBoxLayout();
  nameGroup->setSpacing(4);
  nameGroup->addWidget(new PlainLabel(addText(localized("App name")), formWidget));
  name_ = new QLineEdit(formWidget);
  name_->setObjectName(QStringLiteral("add-app-name"));
  name_->setAccessibleName(addText(localized("App name")));
  name_->setPlaceholderText(QStringLiteral("my_app"));
  name_->setFont(Theme::codeValueFont());
  connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(name_, &QLineEdit::returnPressed, this, [this] { create(); });
  nameGroup->addWidget(name_);
  nameMessage_ = new PlainLabel(QStringLiteral(" "), formWidget);
  nameMessage_->setObjectName(QStringLiteral("add-app-name-message"));
  nameMessage_->setFont(Theme::calloutFont());
  nameMessage_->setWordWrap(true);
  nameMessage_->setStyleSheet(addColourStyle(Theme::toneColor(Theme::Tone::caution)));
  nameGroup->addWidget(nameMessage_);
  form_->addLayout(nameGroup);

  if (checks_.orgNeeded()) {
    auto* orgGroup = new QVBoxLayout();
    orgGroup->setSpacing(4);
    orgGroup->addWidget(new PlainLabel(addText(localized("App ID prefix")), formWidget));
    org_ = new QLineEdit(formWidget);
    org_->setObjectName(QStringLiteral("add-app-org"));
    org_->setAccessibleName(addText(localized("App ID prefix")));
    org_->setPlaceholderText(QStringLiteral("com.yourname"));
    org_->setFont(Theme::codeValueFont());
    connect(org_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(org_, &QLineEdit::returnPressed, this, [this] { create(); });
    orgGroup->addWidget(org_);
    orgHelp_ = new PlainLabel(formWidget);
    orgHelp_->setObjectName(QStringLiteral("add-app-org-help"));
    orgHelp_->setFont(Theme::calloutFont());
    orgHelp_->setWordWrap(true);
    orgGroup->addWidget(orgHelp_);
    form_->addLayout(orgGroup);
  }

  if (checks_.roots().size() >= 2) {
    auto* rootRow = new QHBoxLayout();
    rootRow->addWidget(new PlainLabel(addText(localized("Portfolio root")), formWidget));
    root_ = new QComboBox(formWidget);
    root_->setObjectName(QStringLiteral("add-app-root"));
    for (const auto& root : checks_.roots()) root_->addItem(addText(root.label + " — " + root.path), addText(root.id));
    connect(root_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    rootRow->addWidget(root_, 1);
    form_->addLayout(rootRow);
  }

  auto* preview = new QWidget(formWidget);
  preview->setObjectName(QStringLiteral("add-app-preview"));
  preview->setAttribute(Qt::WA_StyledBackground);
  preview->setStyleSheet(QStringLiteral("#add-app-preview { background: %1; border-radius: 8px; }")
                             .arg(Theme::cssColor(Theme::panelFill())));
  auto* facts = new QGridLayout(preview);
  facts->setContentsMargins(12, 12, 12, 12);
  facts->setHorizontalSpacing(12);
  facts->addWidget(new PlainLabel(addText(localized("Path")), preview), 0, 0);
  facts->addWidget(new PlainLabel(addText(localized("Package")), preview), 1, 0);
  pathPreview_ = new PlainLabel(preview);
  pathPreview_->setObjectName(QStringLiteral("add-app-path-preview"));
  packagePreview_ = new PlainLabel(preview);
  packagePreview_->setObjectName(QStringLiteral("add-app-package-preview"));
  for (QLabel* value : {pathPreview_, packagePreview_}) {
    value->setFont(Theme::codeValueFont());
    value->setStyleSheet(addColourStyle(Theme::secondaryText()));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  facts->addWidget(pathPreview_, 0, 1);
  facts->addWidget(packagePreview_, 1, 1);
  facts->setColumnStretch(1, 1);
  form_->addWidget(preview);

  sharedKeyGroup_ = new QVBoxLayout();
  form_->addLayout(sharedKeyGroup_);
  column->addWidget(formWidget);
  column->addWidget(addDivider(this));

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(18, 12, 18, 12);
  footerText_ = new PlainLabel(formWidget);
  footerText_->setObjectName(QStringLiteral("add-app-footer"));
  footerText_->setFont(Theme::captionFont());
  footerText_->setWordWrap(true);
  footerText_->setStyleSheet(addColourStyle(Theme::secondaryText()));
  footer->addWidget(footerText_, 1);
  cancel_ = new QPushButton(addText(localized("Cancel")), this);
  cancel_->setObjectName(QStringLiteral("sheet-cancel"));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  footer->addWidget(cancel_);
  create_ = new QPushButton(addText(localized("Create")), this);
  create_->setObjectName(QStringLiteral("add-app-create"));
  create_->setAccessibleName(addText(localized("Create app")));
  create_->setAutoDefault(false);
  Theme::styleButton(create_, Theme::ButtonKind::primary);
  const QFontMetrics metrics(create_->font());
  create_->setMinimumWidth(std::max(metrics.horizontalAdvance(addText(localized("Creating…"))),
                                    metrics.horizontalAdvance(addText(localized("Create")))) + 40);
  connect(create_, &QPushButton::clicked, this, [this] { create(); });
  footer->addWidget(create_);
  column->addLayout(footer);
  showSharedKey(std::nullopt);
  if (context_.navigation) {
    // The shared key sheet announces each save; the new key is wired in at once.
    navigationObserver_ = context_.navigation->addObserver([this](NavigationModel::Field field) {
      if (field == NavigationModel::Field::sharedKeyRevision) loadSharedKey();
    });
  }
  loadSharedKey();
  refresh();
  name_->setFocus();
}

AddAppSheet::~AddAppSheet() {
  if (context_.navigation) context_.navigation->removeObserver(navigationObserver_);
}

void AddAppSheet::loadSharedKey() {
  auto store = context_.services ? context_.services->sharedUploadKeyStore : nullptr;
  if (!store) return;
  OffGuiRunner::shared().run<std::optional<std::string>>(
      this, "shared-key",
      [store](std::stop_token) -> std::optional<std::string> {
        const auto key = store->load();
        if (!key || !key->keystoreExists()) return std::nullopt;
        return std::filesystem::path(key->keystorePath).filename().string();
      },
      [this](std::optional<std::string> keystoreName) { showSharedKey(keystoreName); });
}

void AddAppSheet::showSharedKey(const std::optional<std::string>& keystoreName) {
  if (sharedKeyShown_ && keystoreShown_ == keystoreName) return;  // the controls stay as they are
  keystoreShown_ = keystoreName;
  delete sharedKeyShown_;
  sharedKeyButton_ = nullptr;
  if (keystoreName) {
    auto* ready = new QWidget(this);
    auto* line = new QHBoxLayout(ready);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    const QColor green = Theme::toneColor(Theme::Tone::positive);
    auto* seal = new QLabel(ready);
    seal->setPixmap(Theme::tintedSymbol("checkmark.seal.fill", green, 14));
    line->addWidget(seal, 0, Qt::AlignTop);
    auto* text = new PlainLabel(addText(localized("Android release signing: your shared upload key (") + *keystoreName +
                                        localized(") is wired in automatically.")),
                                ready);
    text->setObjectName(QStringLiteral("add-app-shared-key-ready"));
    text->setFont(Theme::calloutFont());
    text->setWordWrap(true);
    text->setStyleSheet(addColourStyle(green));
    line->addWidget(text, 1);
    sharedKeyShown_ = ready;
  } else {
    auto* actions = new QWidget(this);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 2, 0, 0);
    sharedKeyButton_ = new QPushButton(addText(localized("Create shared upload key…")), actions);
    sharedKeyButton_->setObjectName(QStringLiteral("add-app-shared-key"));
    sharedKeyButton_->setAutoDefault(false);
    sharedKeyButton_->setEnabled(!pending_);
    Theme::styleButton(sharedKeyButton_, Theme::ButtonKind::secondary);
    // The sheet itself belongs to the signing screens; the window opens it on request.
    connect(sharedKeyButton_, &QPushButton::clicked, this, [navigation = context_.navigation] {
      if (navigation) navigation->setSharedKeySheetRequested(true);
    });
    row->addWidget(sharedKeyButton_);
    row->addStretch(1);
    auto* notice = new InlineNotice("key.horizontal.fill", Theme::Tone::info,
                                    localized("Create your shared upload key first and this app is signed for Google "
                                              "Play right away — and so is every app after it."),
                                    std::nullopt, actions, this);
    notice->setObjectName(QStringLiteral("add-app-shared-key-notice"));
    sharedKeyShown_ = notice;
  }
  sharedKeyGroup_->addWidget(sharedKeyShown_);
}

std::optional<std::string> AddAppSheet::rootId() const {
  if (root_) return root_->currentData().toString().toStdString();
  const auto first = checks_.selectedRoot(std::nullopt);
  return first ? std::optional(first->id) : std::nullopt;
}

void AddAppSheet::refresh() {
  const std::string name = name_->text().toStdString();
  const std::string org = org_ ? org_->text().toStdString() : std::string();
  const auto check = checks_.nameCheck(name);
  nameMessage_->setText(check.message ? addText(*check.message) : QStringLiteral(" "));
  if (orgHelp_) {
    const auto error = checks_.orgError(org);
    orgHelp_->setText(addText(checks_.orgHelp(org)));
    orgHelp_->setStyleSheet(addColourStyle(error && !error->empty() ? Theme::toneColor(Theme::Tone::caution)
                                                                 : Theme::secondaryText()));
  }
  pathPreview_->setText(addText(checks_.pathPreview(name, rootId())));
  packagePreview_->setText(addText(checks_.appIdPreview(name, org)));
  create_->setEnabled(!pending_ && checks_.canCreate(name, org));
  create_->setText(addText(pending_ ? localized("Creating…") : localized("Create")));
  cancel_->setEnabled(!pending_);
  if (sharedKeyButton_) sharedKeyButton_->setEnabled(!pending_);
  name_->setEnabled(!pending_);
  if (org_) org_->setEnabled(!pending_);
  footerText_->setText(addText(pending_ ? localized("Creating Flutter project… ~20s")
                                     : localized("Creates a new Flutter project (flutter create).")));
}

void AddAppSheet::showError(const std::optional<std::string>& error) {
  if (error_) {
    error_->hide();
    error_->deleteLater();
    error_ = nullptr;
  }
  if (!error) return;
  error_ = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical, localized("Couldn't create the app."),
                            *error, nullptr, this);
  error_->setObjectName(QStringLiteral("add-app-error"));
  form_->addWidget(error_);
}

void AddAppSheet::create() {
  const std::string name = name_->text().toStdString();
  const std::string org = org_ ? org_->text().toStdString() : std::string();
  if (pending_ || !checks_.canCreate(name, org)) return;
  pending_ = true;
  showError(std::nullopt);
  refresh();
  std::optional<std::string> prefixToSave;
  if (checks_.orgNeeded()) prefixToSave = AddAppChecks::spaceTrimmed(org);
  OffGuiRunner::shared().run<CreateOutcome>(
      this, "create",
      [services = context_.services, trimmed = AddAppChecks::trimmedName(name), root = rootId(),
       prefixToSave](std::stop_token) {
        CreateOutcome outcome;
        if (!services) {
          outcome.error = localized("The services are not running.");
          return outcome;
        }
        // The creation reads the prefix from the saved configuration, so it is saved first.
        if (prefixToSave) {
          GeneralPatch patch;
          patch.flutter = GeneralPatch::Flutter{*prefixToSave};
          if (!services->saveGeneral(patch)) {
            outcome.error = localized("Couldn't save the app ID prefix — try again, or set it in Settings → Flutter.");
            return outcome;
          }
        }
        try {
          outcome.created = services->createApp(trimmed, root);
          outcome.releaseLines = runNewAppReleaseSetup(*services, outcome.created->appId).summaryLines();
        } catch (const PortfolioCreate::CreateError& error) {
          outcome.error = error.detail();
        } catch (const std::exception& error) {
          outcome.error = std::string(error.what());
        }
        return outcome;
      },
      [this](CreateOutcome outcome) {
        pending_ = false;
        if (outcome.error) {
          showError(outcome.error);
          refresh();
          return;
        }
        created(outcome.created->appId, outcome.created->path, outcome.releaseLines);
      });
}

void AddAppSheet::created(const std::string& appId, const std::string& path, const std::vector<std::string>& releaseLines) {
  const WindowContext context = context_;
  accept();
  const auto scan = context.services ? context.services->scan() : std::nullopt;
  bool indexed = false;
  if (scan) {
    for (const AppSummary& app : scan->apps) indexed = indexed || (app.id == appId && app.path == path);
  }
  if (!indexed) {
    context.toasts->show(ToastTone::err, localized("Created ") + appId + localized(" but it was not indexed"),
                         localized("The project is on disk at ") + path + localized(" — see the scan warnings above the grid."));
    return;
  }
  context.navigation->navigate(NavigationModel::Route::app(appId));
  std::string detail = path;
  for (const std::string& line : releaseLines) detail += "\n" + line;
  context.toasts->show(ToastTone::ok, localized("Created ") + appId, detail);
}

void AddAppSheet::reject() {
  if (pending_) return;
  QDialog::reject();
}

void AddAppSheet::closeEvent(QCloseEvent* event) {
  if (pending_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace tw
