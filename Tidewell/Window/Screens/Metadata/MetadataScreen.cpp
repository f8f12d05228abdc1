#include "Tidewell/Window/Screens/Metadata/MetadataScreen.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QDialog>
#include <QFrame>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <set>

#include "TWCore/Localization.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldCard.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldConfig.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataTabModel.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataGeneration.hpp"
#include "Tidewell/Window/Kit/OpenCredentialsButton.hpp"
#include "Tidewell/Window/Screens/Metadata/AscPullClusterView.hpp"
#include "Tidewell/Window/Screens/Metadata/AscPullModalSheet.hpp"
#include "Tidewell/Window/Screens/Metadata/AscPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullClusterView.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullModalSheet.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/PullLogSheet.hpp"
#include "Tidewell/Window/Screens/Metadata/PullToastHostView.hpp"
#include "Tidewell/Window/Screens/Metadata/PrivacyPolicyPanel.hpp"
#include "Tidewell/Window/Screens/Metadata/StoreLocaleNames.hpp"
#include "Tidewell/Window/Screens/PrivacyPolicy/PrivacyPolicyModal.hpp"
#include "Tidewell/Window/Screens/PrivacyPolicy/PrivacyPolicyModalModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

namespace {

QString screenText(const std::string& value) { return QString::fromStdString(value); }
QString screenUi(const char* english) { return QString::fromStdString(localized(english)); }

// The Generate buttons' title for a generation state: starting, running, done, else idle.
std::string generateTitle(int status, const char* idle) {
  switch (static_cast<MetadataGeneration::GenStatus>(status)) {
    case MetadataGeneration::GenStatus::starting: return localized("Starting…");
    case MetadataGeneration::GenStatus::running: return localized("Generating…");
    case MetadataGeneration::GenStatus::done: return localized("Updated");
    default: return localized(idle);
  }
}

std::string screenFilled(const char* english, const std::string& value) {
  std::string text = localized(english);
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Takes the widgets out at once and deletes them from the event loop: a chip's click may be what
// rebuilt the row it sits in.
void retireLayoutItems(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace

MetadataScreen::MetadataScreen(std::shared_ptr<AppServices> services, const AppSummary& app,
                               std::optional<Platform> platform, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("metadata-screen"));
  navigation_ = services->navigation();
  services_ = services;
  model_ = new MetadataTabModel(std::move(services), app, platform, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(24, 12, 24, 12);
  headerLayout->setSpacing(10);
  auto* toolbar = new QHBoxLayout;
  toolbar_ = toolbar;
  toolbar->setSpacing(8);
  auto* folderIcon = new QLabel(header);
  folderIcon->setPixmap(symbolIcon("folder").pixmap(14, 14));
  toolbar->addWidget(folderIcon);
  folder_ = new PlainLabel(header);
  folder_->setObjectName(QStringLiteral("metadata-folder"));
  folder_->setFont(Theme::fixedPitchFont());
  folder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  toolbar->addWidget(folder_, 1);
  generateAll_ = new QPushButton(symbolIcon("sparkles"), screenUi("Generate all with AI"), header);
  generateAll_->setObjectName(QStringLiteral("metadata-generate-all"));
  connect(generateAll_, &QPushButton::clicked, this, [this] { model_->generation().generate("all"); });
  toolbar->addWidget(generateAll_);
  push_ = new QPushButton(symbolIcon("square.and.arrow.up"), QString(), header);
  push_->setObjectName(QStringLiteral("metadata-push"));
  connect(push_, &QPushButton::clicked, this, [this] { model_->push(); });
  toolbar->addWidget(push_);
  headerLayout->addLayout(toolbar);

  languageLayout_ = new QHBoxLayout;
  languageLayout_->setSpacing(8);
  languageLayout_->addWidget(new PlainLabel(screenUi("Language"), header));
  auto* localeScroll = new QScrollArea(header);
  localeScroll->setFrameShape(QFrame::NoFrame);
  localeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  localeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  localeScroll->setWidgetResizable(true);
  localeScroll->setFixedHeight(36);
  localeRow_ = new QWidget(localeScroll);
  localeLayout_ = new QHBoxLayout(localeRow_);
  localeLayout_->setContentsMargins(0, 0, 0, 0);
  localeLayout_->setSpacing(4);
  localeScroll->setWidget(localeRow_);
  languageLayout_->addWidget(localeScroll, 1);
  headerLayout->addLayout(languageLayout_);
  outer->addWidget(header);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  outer->addWidget(divider);

  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* column = new QWidget(scroll);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(24, 24, 24, 32);
  columnLayout->setSpacing(32);
  body_ = new QWidget(column);
  body_->setObjectName(QStringLiteral("metadata-body"));
  body_->setMaximumWidth(920);
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  // While another locale or platform loads, a veil of the window's colour draws the old listing at
  // 55 % and takes its clicks (an opacity effect would nest with the editors' own).
  veil_ = new QWidget(body_);
  veil_->setObjectName(QStringLiteral("metadata-stale-veil"));
  veil_->setAttribute(Qt::WA_StyledBackground);
  QColor veilColour = Theme::windowBackground();
  veilColour.setAlphaF(0.45);
  veil_->setStyleSheet(QStringLiteral("background: %1;").arg(veilColour.name(QColor::HexArgb)));
  veil_->hide();
  body_->installEventFilter(this);
  columnLayout->addWidget(body_);
  privacy_ = new PrivacyPolicyPanel(*model_, column);
  privacy_->setContext({[services = services_] { return services->config(); }, navigation_, [this] {
                          WindowContext context;
                          context.services = services_;
                          context.navigation = services_->navigation().lock();
                          PrivacyPolicyModal::open(context, this, model_->app(), model_->locale(), {});
                        }});
  privacy_->setMaximumWidth(920);
  columnLayout->addWidget(privacy_);
  columnLayout->addStretch(1);
  scroll->setWidget(column);
  outer->addWidget(scroll, 1);

  connect(model_, &MetadataTabModel::changed, this, &MetadataScreen::modelChanged);
  connect(&model_->playPull(), &PlayPullUIModel::changed, this, &MetadataScreen::showPullWidgets);
  connect(&model_->ascPull(), &AscPullUIModel::changed, this, &MetadataScreen::showPullWidgets);
  modelChanged();
}

MetadataScreen::~MetadataScreen() {
  // Cards hand unfinished edits to their sessions before the model goes; the screen no longer
  // listens while they do.
  disconnect(model_, nullptr, this, nullptr);
  disconnect(&model_->playPull(), nullptr, this, nullptr);
  disconnect(&model_->ascPull(), nullptr, this, nullptr);
  cards_.clear();
  for (MetadataFieldCard* card : findChildren<MetadataFieldCard*>()) delete card;
  model_->stopWatchingFileEvents();
}

void MetadataScreen::setPlatform(Platform platform) { model_->setPlatform(platform); }

void MetadataScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  shown_ = true;
  model_->startWatchingFileEvents();
  loadingKey_.clear();
  reloadIfKeyChanged();
}

void MetadataScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  shown_ = false;
  model_->stopWatchingFileEvents();
}

void MetadataScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeToasts();
}

bool MetadataScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && event->type() == QEvent::Resize) veil_->setGeometry(body_->rect());
  return QWidget::eventFilter(watched, event);
}

void MetadataScreen::reloadIfKeyChanged() {
  if (!shown_) return;
  std::string key = platformWord(model_->platform()) + "-" + model_->locale() + "-[";
  for (const Platform platform : model_->app().platforms) key += platformWord(platform) + ",";
  key += "]";
  if (key == loadingKey_) return;
  loadingKey_ = key;
  // Load, then ask each store whether it can pull for this app, in that order.
  QPointer<MetadataTabModel> model(model_);
  model_->load([model] {
    if (!model) return;
    model->playPull().refreshAvailability([model] {
      if (model) model->ascPull().refreshAvailability();
    });
  });
}

void MetadataScreen::modelChanged() {
  reloadIfKeyChanged();
  showHeader();
  showLocaleRow();
  showBody();
  updateCards();
  privacy_->refresh();
  showPushConfirmation();
  showPullWidgets();
}

void MetadataScreen::showHeader() {
  const std::string folder = model_->metadataFolder(model_->locale());
  folder_->setText(screenText(folder));
  folder_->setToolTip(plainToolTip(folder));
  const bool ios = model_->platform() == Platform::ios;
  push_->setText(model_->pushing() ? screenUi("Pushing…") : screenUi(ios ? "Push to App Store" : "Push to Play"));
  push_->setEnabled(!model_->pushing() && !model_->pushConfirmation());
  push_->setToolTip(plainToolTip(
      localized("Push the current ") + model_->locale() +
      localized(ios ? " description, keywords, URLs, promotional text and release notes to App Store Connect "
                      "(editable version) — name and subtitle ship with the next deploy"
                    : " title, descriptions and video to Google Play (commits a new edit) — the changelog ships "
                      "with the next deploy")));
  generateAll_->setProperty("kind", model_->pullAvailable() && !model_->missingLocale() ? "secondary" : "primary");
  const auto allStatus = model_->generation().status("all");
  generateAll_->setText(screenText(generateTitle(static_cast<int>(allStatus), "Generate all with AI")));
  generateAll_->setEnabled(allStatus != MetadataGeneration::GenStatus::starting &&
                           allStatus != MetadataGeneration::GenStatus::running);
  {
    const auto config = services_->config();
    const bool codex = config && config->effectiveCodingAgent() == "codex";
    generateAll_->setToolTip(plainToolTip(localized("Runs the store-description skill in the embedded ") +
                                          (codex ? "Codex" : "Claude") +
                                          localized(" session; it writes every fastlane file, then this tab reloads")));
  }
  push_->setProperty("kind", model_->pullAvailable() && !model_->missingLocale() ? "primary" : "secondary");
  // Without the platform's store credential the push place holds the way to Settings.
  const std::string gateKey = model_->pullAvailable() ? std::string() : platformWord(model_->platform());
  if (gateKey != gateKey_) {
    gateKey_ = gateKey;
    delete gate_;
    gate_ = nullptr;
    if (!gateKey.empty()) {
      auto* gate = new OpenCredentialsButton(
          "metadata-push", localized(ios ? "Connect App Store Connect…" : "Connect Google Play…"), navigation_, this);
      gate->setToolTip(plainToolTip(localized(
          ios ? "Push and Pull need an App Store Connect API key (Settings → Keys & credentials)"
              : "Push and Pull need a Google Play service account (Settings → Keys & credentials)")));
      gate_ = gate;
      toolbar_->addWidget(gate_);
    }
  }
  push_->setVisible(model_->pullAvailable());

  // The divergence chip, App Store only.
  std::string key;
  if (model_->platform() == Platform::ios) {
    for (const auto& divergence : model_->divergences()) key += divergence.field + ",";
  }
  if (key == divergenceKey_) return;
  divergenceKey_ = key;
  delete divergenceChip_;
  divergenceChip_ = nullptr;
  if (key.empty()) return;
  const auto& divergences = model_->divergences();
  const std::size_t count = divergences.size();
  divergenceChip_ = new StatusBadge(
      screenText(std::to_string(count) + localized(count == 1 ? " field differs from ASC" : " fields differ from ASC")),
      Theme::Tone::caution, "arrow.left.arrow.right", this);
  divergenceChip_->setObjectName(QStringLiteral("metadata-divergence-chip"));
  std::string fields;
  for (const auto& divergence : divergences) fields += (fields.empty() ? "" : ", ") + divergence.field;
  const std::string closing = localized(". Each field shows a \"differs from ASC\" pill with both values.");
  std::string tip = localized("The last ASC pull brought different values for ") + fields + closing;
  if (const auto& pulled = model_->lastPulled()) {
    const std::string source = pulled->sourceForLocale(model_->locale());
    const std::string label = source == "live" || source == "editable" ? localized(source.c_str()) : source;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(pulled->pulledAt.time_since_epoch()).count());
    tip = localized("The last ASC pull (") + label + localized(" version, ") +
          QLocale().toString(at, QLocale::ShortFormat).toStdString() +
          localized(") brought different values for ") + fields + closing;
  }
  divergenceChip_->setToolTip(plainToolTip(tip));
  languageLayout_->addWidget(divergenceChip_);
}

void MetadataScreen::showLocaleRow() {
  // While another platform loads, the chips already list its locales: deleting waits for it.
  const bool switching = model_->loadedPlatform() && *model_->loadedPlatform() != model_->platform();
  std::string key = model_->locale() + "|" + (model_->localeBusy() ? "busy" : "") + "|" +
                    (model_->loadedPlatform() ? "loaded" : "") + (switching ? "switching" : "") + "|" +
                    platformWord(model_->platform()) + "|";
  for (const auto& code : model_->availableLocales()) key += code + ",";
  if (key == localeRowKey_) return;
  localeRowKey_ = key;
  retireLayoutItems(localeLayout_);
  if (model_->availableLocales().empty() && !model_->loadedPlatform()) {
    auto* placeholder = new QWidget(localeRow_);
    auto* row = new QHBoxLayout(placeholder);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(4);
    for (const int width : {110, 96, 118}) row->addWidget(makeSkeletonPill(width, 22, placeholder));
    applySkeletonLook(placeholder, screenUi("Loading locales"));
    localeLayout_->addWidget(placeholder);
  }
  for (const auto& code : model_->availableLocales()) {
    const bool active = code == model_->locale();
    auto* chip = new QWidget(localeRow_);
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(10, 0, 6, 0);
    chipLayout->setSpacing(4);
    std::string title = code;
    if (const auto name = storeLocaleName(code)) title += "  " + *name;
    auto* select = new QPushButton(screenText(title), chip);
    select->setObjectName(screenText("metadata-locale-tab-" + AXID::slug(code)));
    select->setCheckable(true);
    select->setChecked(active);
    select->setFlat(true);
    connect(select, &QPushButton::clicked, this, [this, code] {
      if (code != model_->locale()) model_->setLocale(code);
      showLocaleRow();
    });
    auto* remove = new QPushButton(symbolIcon("xmark"), QString(), chip);
    remove->setObjectName(screenText("metadata-delete-locale-" + AXID::slug(code)));
    remove->setFlat(true);
    remove->setFixedSize(16, 16);
    remove->setToolTip(screenUi("Delete this locale's metadata folder"));
    remove->setAccessibleName(screenText(screenFilled("Delete %@ metadata", code)));
    remove->setEnabled(!switching && !model_->localeBusy());
    connect(remove, &QPushButton::clicked, this, [this, code] { askDelete(code); });
    chipLayout->addWidget(select);
    chipLayout->addWidget(remove);
    if (active) {
      chip->setStyleSheet(QStringLiteral("QWidget { background: %1; border-radius: 11px; }")
                              .arg(Theme::badgeFill(Theme::Tone::accent).name(QColor::HexArgb)));
    }
    localeLayout_->addWidget(chip);
  }
  auto* add = new QPushButton(symbolIcon("plus"), screenUi("Add Locale…"), localeRow_);
  add->setObjectName(QStringLiteral("metadata-add-locale"));
  add->setFlat(true);
  add->setEnabled(!model_->localeBusy());
  connect(add, &QPushButton::clicked, this, &MetadataScreen::openAddLocale);
  localeLayout_->addWidget(add);
  localeLayout_->addStretch(1);
}

void MetadataScreen::showBody() {
  const bool stale = model_->isStale() && model_->loadedPlatform().has_value();
  if (stale) {
    veil_->setGeometry(body_->rect());
    veil_->raise();
  }
  veil_->setVisible(stale);
  std::string state = !model_->loadedPlatform()  ? "skeleton"
                      : model_->missingLocale()   ? "missing"
                      : model_->loadError()       ? "error:" + *model_->loadError()
                                                  : "listing";
  const std::string key = state + "|" + platformWord(model_->displayedPlatform()) + "|" + model_->displayedLocale() +
                          "|" + (model_->localeBusy() ? "busy" : "") +
                          (state == "skeleton" ? platformWord(model_->platform()) : "");
  if (key == bodyKey_) return;
  bodyKey_ = key;
  cards_.clear();
  retireLayoutItems(bodyLayout_);
  if (state == "skeleton") {
    bodyLayout_->addWidget(buildSkeleton());
  } else if (state == "missing") {
    bodyLayout_->addWidget(buildMissingCard());
  } else if (state != "listing") {
    auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::critical,
                                    localized("Could not read metadata"), *model_->loadError(), nullptr, body_);
    notice->setObjectName(QStringLiteral("metadata-load-error"));
    bodyLayout_->addWidget(notice);
  } else {
    bodyLayout_->addWidget(buildListing());
    if (model_->displayedPlatform() == Platform::ios) bodyLayout_->addWidget(buildAppWidePanels());
  }
}

QWidget* MetadataScreen::buildSkeleton() {
  auto* skeleton = new QWidget(body_);
  skeleton->setObjectName(QStringLiteral("metadata-skeleton"));
  auto* layout = new QVBoxLayout(skeleton);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(makeSkeletonBar(140, 18, skeleton));
  const auto& fields = MetadataFieldConfig::fields(model_->platform());
  for (std::size_t seed = 0; seed < fields.size(); ++seed) {
    auto* card = new QFrame(skeleton);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setSpacing(8);
    Theme::applyCardLook(card, 12);
    cardLayout->addWidget(makeSkeletonBar(90 + static_cast<int>(seed * 37 % 80), 14, card));
    const int lines = std::max(1, std::min(fields[seed].rows, 4));
    for (int line = 0; line < lines; ++line) {
      cardLayout->addWidget(makeSkeletonBar(line + 1 == lines ? 260 : 520, 12, card));
    }
    layout->addWidget(card);
  }
  applySkeletonLook(skeleton, screenUi("Loading listing"));
  return skeleton;
}

QWidget* MetadataScreen::buildMissingCard() {
  const std::string locale = model_->displayedLocale();
  auto* card = new QFrame(body_);
  card->setObjectName(QStringLiteral("metadata-missing-listing"));
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* layout = new QVBoxLayout(card);
  layout->setSpacing(12);
  Theme::applyCardLook(card, 16);
  layout->addWidget(new CardTitle(screenFilled("No store listing for %@ yet", locale), "doc.badge.plus",
                                  Theme::toneColor(Theme::Tone::accent), std::nullopt, card));
  auto* explanation = new PlainLabel(
      screenText(screenFilled("This tab edits your store page text — app name, descriptions, release notes. They're saved in "
                   "%@. Create empty files to write it yourself, or use Generate all to have AI draft it.",
                   model_->metadataFolder(locale, model_->displayedPlatform()))),
      card);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  auto* create = new QPushButton(model_->localeBusy() ? screenUi("Creating…") : screenText(screenFilled("Create empty %@ listing", locale)),
                                 card);
  create->setObjectName(QStringLiteral("metadata-scaffold-locale"));
  create->setEnabled(!model_->localeBusy());
  connect(create, &QPushButton::clicked, this, [this] { model_->scaffoldLocale(); });
  auto* row = new QHBoxLayout;
  row->addWidget(create);
  row->addStretch(1);
  layout->addLayout(row);
  return card;
}

QWidget* MetadataScreen::buildListing() {
  auto* section = new QWidget(body_);
  section->setObjectName(QStringLiteral("metadata-listing"));
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(new SectionHeading(
      localized("Store listing"),
      screenFilled("What the store page shows in %@. Edits are saved to disk as you type.", model_->displayedLocale()),
      nullptr, section));
  for (const auto& config : MetadataFieldConfig::fields(model_->displayedPlatform())) {
    auto* card = new MetadataFieldCard(config, model_->listingSession(config), {}, section);
    cards_.push_back(card);
    layout->addWidget(card);
  }
  divergenceKey_.clear();
  return section;
}

QWidget* MetadataScreen::buildAppWidePanels() {
  auto* panels = new QWidget(body_);
  panels->setObjectName(QStringLiteral("metadata-app-wide"));
  auto* layout = new QVBoxLayout(panels);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  const auto card = [&](const MetadataFieldConfig& config, bool review) {
    MetadataFieldCard::Extras extras;
    extras.storeName = "App Store Connect";
    auto* made = new MetadataFieldCard(config, model_->appWideSession(config, review), std::move(extras), panels);
    layout->addWidget(made);
    return made;
  };
  const auto reviewConfig = [](const char* key, int limit, int rows, const char* sublabel) {
    return MetadataFieldConfig{key, std::string(key) + ".txt", sublabel ? localized(sublabel) : "", rows, key,
                               std::nullopt, limit};
  };
  layout->addWidget(new SectionHeading(localized("App Review information"),
                                       localized("Who Apple's reviewers contact, and how they sign in."), nullptr,
                                       panels));
  for (const auto& config : {reviewConfig("last_name", 100, 1, nullptr), reviewConfig("first_name", 100, 1, nullptr),
                             reviewConfig("phone_number", 50, 1, nullptr),
                             reviewConfig("email_address", 254, 1, nullptr)}) {
    card(config, true);
  }
  // The sign-in switch writes "true" or "false" through its own session, so flips stay in order.
  auto* demoSession = model_->appWideSession(
      reviewConfig("demo_account_required", 5, 1, "Whether reviewers need the demo account below to get into the app."),
      true);
  auto* demo = new QCheckBox(screenUi("Sign-in required"), panels);
  demo->setObjectName(QStringLiteral("metadata-demo-required"));
  const auto required = [demoSession] {
    std::string value = demoSession->value();
    value.erase(0, value.find_first_not_of(" \t\r\n"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
    return value == "true";
  };
  demo->setChecked(required());
  layout->addWidget(demo);
  std::vector<MetadataFieldCard*> demoCards;
  demoCards.push_back(card(reviewConfig("demo_user", 100, 1, nullptr), true));
  demoCards.push_back(card(reviewConfig("demo_password", 100, 1, nullptr), true));
  for (auto* demoCard : demoCards) demoCard->setVisible(required());
  connect(demo, &QCheckBox::toggled, panels, [demoSession, demoCards](bool on) {
    demoSession->edit(on ? "true" : "false");
    demoSession->saveNow();
    for (auto* demoCard : demoCards) demoCard->setVisible(on);
  });
  card(reviewConfig("notes", 4000, 4, nullptr), true);

  layout->addSpacing(20);
  layout->addWidget(new SectionHeading(localized("App information"),
                                       localized("The same for every language of the App Store listing."), nullptr,
                                       panels));
  card(MetadataFieldConfig::copyright(), false);
  return panels;
}

void MetadataScreen::updateCards() {
  const bool ios = model_->displayedPlatform() == Platform::ios;
  const auto backfilled = model_->backfilledFieldsForShownLocale();
  for (MetadataFieldCard* card : cards_) {
    const std::string& key = card->session()->key();
    const std::string field = key.substr(key.rfind('-') + 1);
    MetadataFieldCard::Extras extras;
    extras.storeName = ios ? "App Store Connect" : "Play Console";
    extras.backfilled = std::find(backfilled.begin(), backfilled.end(), field) != backfilled.end();
    extras.divergence = model_->divergence(field);
    extras.keepLocal = [this, field] {
      if (const auto divergence = model_->divergence(field)) model_->keepLocal(*divergence);
    };
    const auto& config = card->config();
    if (config.promptScope) {
      const auto status = model_->generation().status(config.key);
      extras.generate = [this, key = config.key] { model_->generation().generate(key); };
      extras.generateTitle = generateTitle(static_cast<int>(status), "Generate with AI");
      extras.generateBusy =
          status == MetadataGeneration::GenStatus::starting || status == MetadataGeneration::GenStatus::running;
    }
    static const std::set<std::string> ascPullFieldKeys = {"name", "subtitle", "description", "keywords",
                                                            "promotional_text", "release_notes", "support_url",
                                                            "marketing_url"};
    if (ios && model_->ascPull().available() && ascPullFieldKeys.count(config.key)) {
      extras.ascPull = [this, key = config.key] { model_->ascPull().pullField(key, model_->displayedLocale()); };
      extras.ascPulling = model_->ascPull().fieldPulling().count(config.key) > 0;
    }
    extras.useAscValue = [this, field] {
      if (const auto divergence = model_->divergence(field)) model_->useAscValue(*divergence);
    };
    card->setExtras(std::move(extras));
  }
}

void MetadataScreen::showPushConfirmation() {
  const auto& confirmation = model_->pushConfirmation();
  if (!confirmation || confirmationOpen_) return;
  confirmationOpen_ = true;
  const bool ios = confirmation->platform == Platform::ios;
  std::string fields;
  for (const auto& field : confirmation->fields) fields += (fields.empty() ? "" : ", ") + field;
  if (fields.empty()) fields = localized("no non-empty fields");
  ConfirmDialog::Texts texts{localized(ios ? "Push to App Store Connect?" : "Push to Google Play?"),
                             localized("This updates the LIVE ") + confirmation->locale +
                                 localized(ios ? " App Store listing: " : " Play listing: ") + fields,
                             localized(ios ? "Push Live to App Store" : "Push Live to Play"), true};
  auto* dialog = new ConfirmDialog(texts, QStringLiteral("metadata-push-confirm"), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this] {
    confirmationOpen_ = false;
    model_->confirmPush();
  });
  connect(dialog, &QDialog::rejected, this, [this] {
    confirmationOpen_ = false;
    model_->cancelPush();
  });
  dialog->open();
}

void MetadataScreen::askDelete(const std::string& code) {
  const Platform platform = model_->platform();  // the platform whose locales the chips list
  ConfirmDialog::Texts texts{localized("Delete the ") + platformWord(platform) + localized(" metadata folder for \"") +
                                 code + "\"?",
                             localized("This removes ") + model_->metadataFolder(code, platform) +
                                 localized(" and everything inside it. It goes to the Trash."),
                             localized("Delete"), true};
  auto* dialog = new ConfirmDialog(texts, QStringLiteral("metadata-delete-locale-confirm"), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, code, platform] { model_->deleteLocale(code, platform); });
  dialog->open();
}

void MetadataScreen::openAddLocale() {
  const Platform platform = model_->displayedPlatform();
  auto* sheet = new QDialog(this);
  sheet->setObjectName(QStringLiteral("metadata-add-locale-sheet"));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowTitle(screenUi("Add Locale"));
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(new PlainLabel(
      screenText(screenFilled("Creates the %@ listing folder of the new locale with empty files.",
                   platform == Platform::ios ? "App Store" : "Google Play")),
      sheet));
  auto* picker = new QComboBox(sheet);
  picker->setObjectName(QStringLiteral("metadata-add-locale-picker"));
  const auto& present = model_->availableLocales();
  for (const auto& code : storeLocaleCodes(platform)) {
    if (std::find(present.begin(), present.end(), code) != present.end()) continue;
    const auto name = storeLocaleName(code);
    picker->addItem(screenText(name ? *name + " — " + code : code), screenText(code));
  }
  layout->addWidget(picker);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(screenUi("Cancel"), sheet);
  cancel->setObjectName(QStringLiteral("sheet-cancel"));
  auto* confirm = new QPushButton(screenUi("Add"), sheet);
  confirm->setObjectName(QStringLiteral("metadata-add-locale-confirm"));
  confirm->setDefault(true);
  confirm->setEnabled(picker->count() > 0 && !model_->localeBusy());
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, sheet, [this, sheet, picker, platform] {
    const std::string code = picker->currentData().toString().toStdString();
    sheet->accept();
    if (!code.empty()) model_->addLocale(code, platform);
  });
  sheet->open();
}

void MetadataScreen::showPullWidgets() {
  const bool ios = model_->platform() == Platform::ios;
  PlayPullUIModel& play = model_->playPull();
  AscPullUIModel& asc = model_->ascPull();

  // The group of the selected platform's store, made anew when the platform or its availability
  // changes (its locale scope starts at "all" again).
  const bool available = ios ? asc.available() : play.available();
  const std::string clusterKey = available ? platformWord(model_->platform()) : std::string();
  if (clusterKey != clusterKey_) {
    clusterKey_ = clusterKey;
    delete cluster_;
    cluster_ = nullptr;
    if (available) {
      if (ios) {
        cluster_ = new AscPullClusterView(asc, model_->locale(), [this](AscPullModalState state) {
          openAscPullSheet(std::move(state));
        }, this);
      } else {
        cluster_ = new PlayPullClusterView(play, model_->locale(), [this](PlayPullModalState state) {
          openPlayPullSheet(std::move(state));
        }, this);
      }
      toolbar_->insertWidget(toolbar_->indexOf(generateAll_), cluster_);
    }
  }
  if (cluster_) cluster_->setLocale(model_->locale());

  const std::string storeLabel = ios ? "ASC" : "Play";
  if (storeLabel != toastKey_) {
    toastKey_ = storeLabel;
    delete toastHost_;
    PullToastHostView::Actions actions;
    if (ios) {
      actions = {[&asc](const std::string& snapshot, std::int64_t id) { asc.restore(snapshot, id); },
                 [&asc](const std::string& log) { asc.viewLog(log); },
                 [&asc](std::int64_t id) { asc.dismissToast(id); }};
    } else {
      actions = {[&play](const std::string& snapshot, std::int64_t id) { play.restore(snapshot, id); },
                 [&play](const std::string& log) { play.viewLog(log); },
                 [&play](std::int64_t id) { play.dismissToast(id); }};
    }
    toastHost_ = new PullToastHostView(storeLabel, std::move(actions), this);
    toastHost_->show();
  }
  if (ios) {
    toastHost_->setToasts(asc.toasts(), asc.restoring());
  } else {
    toastHost_->setToasts(play.toasts(), play.restoring());
  }
  placeToasts();
  showPullLogs();
}

void MetadataScreen::placeToasts() {
  if (!toastHost_) return;
  toastHost_->adjustSize();
  const QRect area = scroll_->geometry();
  toastHost_->move(area.left() + 16, area.bottom() + 1 - 16 - toastHost_->height());
  toastHost_->raise();
}

void MetadataScreen::openPlayPullSheet(PlayPullModalState state) {
  playPullModal_ = state;
  // A new opening replaces the sheet shown for an older one.
  if (playSheet_) playSheet_->deleteLater();
  QPointer<MetadataScreen> self(this);
  const std::string id = state.id;
  auto close = [self, id] {
    if (!self || !self->playPullModal_ || self->playPullModal_->id != id) return;
    self->playPullModal_.reset();
    if (self->playSheet_) self->playSheet_->deleteLater();
  };
  playSheet_ = new PlayPullModalSheet(model_->playPull(), model_->locale(), std::move(state), close, this);
  playSheet_->open();
}

void MetadataScreen::openAscPullSheet(AscPullModalState state) {
  ascPullModal_ = state;
  if (ascSheet_) ascSheet_->deleteLater();
  QPointer<MetadataScreen> self(this);
  const std::string id = state.id;
  auto close = [self, id] {
    if (!self || !self->ascPullModal_ || self->ascPullModal_->id != id) return;
    self->ascPullModal_.reset();
    if (self->ascSheet_) self->ascSheet_->deleteLater();
  };
  ascSheet_ = new AscPullModalSheet(model_->ascPull(), model_->locale(), std::move(state), close, this);
  ascSheet_->open();
}

void MetadataScreen::showPullLogs() {
  const auto follow = [this](QPointer<PullLogSheet>& sheet, const std::optional<std::string>& text, const char* title,
                             std::function<void()> clear) {
    if (text && !sheet) {
      sheet = new PullLogSheet(localized(title), *text, std::move(clear), this);
      sheet->open();
    } else if (!text && sheet) {
      sheet->deleteLater();
      sheet = nullptr;
    }
  };
  PlayPullUIModel& play = model_->playPull();
  AscPullUIModel& asc = model_->ascPull();
  follow(playLog_, play.logText(), "Play pull log", [&play] { play.closeLog(); });
  follow(ascLog_, asc.logText(), "ASC pull log", [&asc] { asc.closeLog(); });
}

}  // namespace tw
