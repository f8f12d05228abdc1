#include "Tidewell/Window/Screens/Assets/AssetsScreen.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/FlowLayout.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Competitors/FeatureTourGalleryView.hpp"
#include "Tidewell/Window/Screens/RegenModal/RegenModal.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Assets/AssetDialogs.hpp"
#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"
#include "Tidewell/Window/Screens/Assets/SlotTitle.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"
#include "Tidewell/Window/Screens/Assets/GptImagePromptSheet.hpp"
#include "Tidewell/Window/Screens/Assets/LauncherIconsModal.hpp"
#include "Tidewell/Window/Screens/Assets/MirrorModal.hpp"
#include "Tidewell/Window/Screens/Assets/PublishedSlotRow.hpp"
#include "Tidewell/Window/Screens/Assets/SourceSlotRow.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

QPushButton* barButton(const std::string& id, const std::string& help, bool primary, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromStdString(id));
  button->setToolTip(plainToolTip(help));
  Theme::styleButton(button, primary ? Theme::ButtonKind::primary : Theme::ButtonKind::secondary);
  return button;
}

std::string otherPlatformName(Platform platform) { return platform == Platform::ios ? "Android" : "iOS"; }

}  // namespace

AssetsScreen::AssetsScreen(const WindowContext& context, const AppSummary& app, std::optional<Platform> platform,
                           QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<AssetsTabModel>(context.services, app, platform)),
      defaults_(context.defaults) {
  setObjectName(QStringLiteral("assets-screen"));
  rowsPlatform_ = model_->platform();
  mountTimer_ = new QTimer(this);
  mountTimer_->setInterval(mountStepMs);
  connect(mountTimer_, &QTimer::timeout, this, [this] { mountStep(); });

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("assets-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 32);
  column->setSpacing(16);

  // Header: heading, locale and size badge, action bar.
  auto* header = new QVBoxLayout;
  header->setSpacing(12);
  header->addWidget(new SectionHeading(localized("Store images"),
                                       localized("Icons, graphics and screenshots for the store page. Edit the source "
                                                 "files, then publish them for a language."),
                                       nullptr, content));
  auto* localeRow = new QHBoxLayout;
  localeRow->setSpacing(12);
  auto* localeLabel = new PlainLabel(QString::fromStdString(localized("Locale")), content);
  localeRow->addWidget(localeLabel);
  locale_ = new QComboBox(content);
  locale_->setObjectName(QStringLiteral("assets-locale"));
  locale_->setMaximumWidth(200);
  connect(locale_, &QComboBox::activated, this, [this](int index) {
    model_->setActiveLocale(locale_->itemText(index).toStdString());
  });
  localeRow->addWidget(locale_);
  badge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, content);
  badge_->setObjectName(QStringLiteral("assets-size-badge"));
  localeRow->addWidget(badge_);
  localeRow->addStretch();
  header->addLayout(localeRow);
  header->addWidget(buildActionBar());
  column->addLayout(header);

  // The feature-tour gallery belongs to the competitors' screens; until it is in the window its
  // place says so.
  gallery_ = new InlineNotice("film.stack", Theme::Tone::neutral, localized("Past feature tours"),
                              localized("The gallery of recorded feature-tour runs opens here."), nullptr, content);
  gallery_->setObjectName(QStringLiteral("assets-tour-gallery"));
  gallery_->hide();
  column->addWidget(gallery_);

  headingSlot_ = new QVBoxLayout;
  column->addLayout(headingSlot_);
  sourceLayout_ = new QVBoxLayout;
  sourceLayout_->setSpacing(16);
  column->addLayout(sourceLayout_);
  publishedHeadingLayout_ = new QVBoxLayout;
  column->addLayout(publishedHeadingLayout_);

  auto* revealPublishedRow = new QWidget(content);
  auto* accessory = new QHBoxLayout(revealPublishedRow);
  accessory->setContentsMargins(0, 0, 0, 0);
  accessory->setSpacing(8);
  publishedFolder_ = new PlainLabel(revealPublishedRow);
  publishedFolder_->setObjectName(QStringLiteral("assets-published-folder"));
  publishedFolder_->setFont(monospacedLike(Theme::captionFont()));
  publishedFolder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  publishedFolder_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  accessory->addWidget(publishedFolder_);
  auto* revealPublishedButton = new QPushButton(QString::fromStdString(localized("Show in Files")), revealPublishedRow);
  revealPublishedButton->setObjectName(QStringLiteral("assets-reveal-published"));
  revealPublishedButton->setToolTip(plainToolTip(localized("Open this language's published images folder in Files")));
  connect(revealPublishedButton, &QPushButton::clicked, this, [this] { revealPublished(); });
  accessory->addWidget(revealPublishedButton);
  publishedHeading_ = revealPublishedRow;

  emptyNotice_ = new InlineNotice("tray", Theme::Tone::neutral, localized("Nothing published yet"),
                                  localized("Add images under Source images above, then use Publish all. Add more "
                                            "languages in the Metadata tab."),
                                  nullptr, content);
  emptyNotice_->setObjectName(QStringLiteral("assets-nothing-published"));
  emptyNotice_->hide();
  column->addWidget(emptyNotice_);
  publishedLayout_ = new QVBoxLayout;
  publishedLayout_->setSpacing(16);
  column->addLayout(publishedLayout_);
  column->addStretch(1);
  scroll->setWidget(content);

  connect(model_.get(), &AssetsTabModel::changed, this, [this] { modelChanged(); });
  buildRows();
  modelChanged();

  // The past tours are listed once, off the GUI thread.
  OffGuiRunner::shared().run<std::vector<FeatureTourRun>>(
      this, "tours", [root = fs::path(model_->app().path)](std::stop_token) { return FeatureTourRuns::list(root); },
      [this, bridge = context.bridge](std::vector<FeatureTourRun> runs) {
        tourRuns_ = std::move(runs);
        auto* gallery = new FeatureTourGalleryView(
            FeatureTourGalleryView::liveEnv(model_->sharedServices(), model_->app()), model_->app(), tourRuns_,
            [this] {
              galleryOpen_ = false;
              refreshHeader();
            },
            gallery_->parentWidget());
        gallery->follow(bridge);
        delete gallery_->parentWidget()->layout()->replaceWidget(gallery_, gallery);
        gallery_->deleteLater();
        gallery_ = gallery;
        refreshHeader();
      });
}

AssetsScreen::~AssetsScreen() {
  // A sheet still open goes first, while this screen is whole: its close reaches back here.
  if (sheet_) {
    sheet_->disconnect(this);
    delete sheet_;
  }
}

QWidget* AssetsScreen::buildActionBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("assets-action-bar"));
  auto* flow = new FlowLayout(8, 8, bar);
  publishAll_ = barButton("assets-publish-all", {}, true, bar);
  connect(publishAll_, &QPushButton::clicked, this, [this] { model_->publish(AssetSlots::order(model_->platform())); });
  flow->addWidget(publishAll_);
  pullAll_ = barButton("assets-pull-all", {}, false, bar);
  connect(pullAll_, &QPushButton::clicked, this, [this] { askPullAll(); });
  flow->addWidget(pullAll_);
  mirror_ = barButton("assets-mirror", {}, false, bar);
  connect(mirror_, &QPushButton::clicked, this, [this] { openMirrorSheet(); });
  flow->addWidget(mirror_);
  auto* regenerate = barButton("assets-regenerate-all",
                               localized("Regenerate every slot's source images with the store-assets skill"), false, bar);
  regenerate->setText(QString::fromStdString(localized("Regenerate all")));
  connect(regenerate, &QPushButton::clicked, this, [this] { openRegenSheet(std::nullopt); });
  flow->addWidget(regenerate);
  auto* prompt = barButton("assets-gpt-prompt", localized("Create a copyable GPT Image 2 prompt for external image generation"),
                           false, bar);
  prompt->setText(QString::fromStdString(localized("GPT Image 2 Prompt")));
  connect(prompt, &QPushButton::clicked, this, [this] { openGptPrompt({}); });
  flow->addWidget(prompt);

  orderMenu_ = new QToolButton(bar);
  orderMenu_->setObjectName(QStringLiteral("assets-order-menu"));
  orderMenu_->setText(QString::fromStdString(localized("ASC order")));
  orderMenu_->setIcon(symbolIcon("arrow.up.arrow.down"));
  orderMenu_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  orderMenu_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(orderMenu_);
  auto* verify = menu->addAction(QString::fromStdString(localized("Verify order in ASC")));
  verify->setObjectName(QStringLiteral("assets-verify-order-asc"));
  verify->setToolTip(QString::fromStdString(localized("Read every screenshot set's order back from App Store Connect (no writes)")));
  connect(verify, &QAction::triggered, this, [this] { model_->checkScreenshotOrder(false); });
  auto* fix = menu->addAction(QString::fromStdString(localized("Fix order in ASC…")));
  fix->setObjectName(QStringLiteral("assets-fix-order-asc"));
  fix->setToolTip(QString::fromStdString(
      localized("Reorder out-of-order sets on App Store Connect by file-name number (1.png … 8.png)")));
  connect(fix, &QAction::triggered, this, [this] { askFixOrder(); });
  orderMenu_->setMenu(menu);
  flow->addWidget(orderMenu_);

  pastTours_ = new QPushButton(symbolIcon("film.stack"), QString(), bar);
  pastTours_->setObjectName(QStringLiteral("assets-past-tours"));
  connect(pastTours_, &QPushButton::clicked, this, [this] {
    galleryOpen_ = !galleryOpen_;
    refreshHeader();
  });
  flow->addWidget(pastTours_);
  return bar;
}

void AssetsScreen::setPlatform(Platform platform) {
  if (platform == model_->platform()) return;
  model_->selectPlatform(platform);
  if (isVisible()) {
    model_->reload();
    startMounting();
  }
}

void AssetsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  model_->reload();
  model_->startWatchingFileEvents();
  startMounting();
}

void AssetsScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  model_->stopWatchingFileEvents();
  mountTimer_->stop();  // the counter stays where it stopped until the next appearance
}

// ---- Rows and their mounting ----

void AssetsScreen::buildRows() {
  for (auto* row : sourceRows_) row->deleteLater();
  for (auto* row : publishedRows_) row->deleteLater();
  sourceRows_.clear();
  publishedRows_.clear();
  rowsPlatform_ = model_->platform();
  SourceRowActions actions;
  actions.onLauncherIcons = [this] { openLauncherSheet(); };
  for (const auto& slot : AssetSlots::order(rowsPlatform_)) {
    SourceRowActions rowActions = actions;
    rowActions.onGptPrompt = [this, slot] { openGptPrompt({slot}); };
    rowActions.onRegenSlot = [this, slot] {
      RegenTarget target;
      target.slot = slot;
      openRegenSheet(target);
    };
    rowActions.onRegenSingle = [this, slot](std::optional<std::int64_t> seat, std::optional<std::string> filename) {
      RegenTarget target;
      target.slot = slot;
      target.index = seat;
      target.filename = std::move(filename);
      openRegenSheet(target);
    };
    auto* source = new SourceSlotRow(*model_, slot, std::move(rowActions), this);
    sourceLayout_->addWidget(source);
    sourceRows_.push_back(source);
    auto* published = new PublishedSlotRow(*model_, slot, this);
    publishedLayout_->addWidget(published);
    publishedRows_.push_back(published);
  }
  applyStaging();
}

void AssetsScreen::startMounting() {
  mountedRows_ = 1;
  applyStaging();
  mountTimer_->start();
}

void AssetsScreen::mountStep() {
  const int rows = static_cast<int>(2 * AssetSlots::order(model_->platform()).size());
  if (mountedRows_ < rows) ++mountedRows_;
  if (mountedRows_ >= rows) {
    mountedRows_ = INT_MAX;
    mountTimer_->stop();
  }
  applyStaging();
}

void AssetsScreen::applyStaging() {
  const int slots = static_cast<int>(sourceRows_.size());
  for (int i = 0; i < slots; ++i) {
    sourceRows_[i]->setStaged(i < mountedRows_);
    publishedRows_[i]->setStaged(mountedRows_ == INT_MAX || slots + i < mountedRows_);
  }
}

// ---- Redrawing from the model ----

void AssetsScreen::modelChanged() {
  if (rowsPlatform_ != model_->platform()) buildRows();
  refreshHeader();
  for (auto* row : sourceRows_) row->refresh();
  for (auto* row : publishedRows_) row->refresh();
  refreshMirrorConfirm();
}

void AssetsScreen::refreshHeader() {
  const std::string& locale = model_->activeLocale();
  QStringList codes;
  for (const auto& code : model_->locales()) codes.push_back(QString::fromStdString(code));
  QStringList shown;
  for (int i = 0; i < locale_->count(); ++i) shown.push_back(locale_->itemText(i));
  if (shown != codes) {
    locale_->clear();
    locale_->addItems(codes);
  }
  locale_->setCurrentText(QString::fromStdString(locale));

  if (const auto badge = AssetLayout::sizeBadge(model_->platform(), model_->source(), locale)) {
    badge_->setContent(QString::fromStdString(badge->text),
                       badge->wrong > 0 ? Theme::Tone::caution : Theme::Tone::positive,
                       badge->wrong > 0 ? "exclamationmark.triangle.fill" : "checkmark.circle.fill");
    badge_->show();
  } else {
    badge_->hide();
  }

  const bool busy = model_->busy();
  const std::string other = otherPlatformName(model_->platform());
  publishAll_->setText(QString::fromStdString(localized("Publish all to ") + locale));
  publishAll_->setToolTip(plainToolTip(localized("Publish every source slot into ") + locale));
  publishAll_->setEnabled(!busy && model_->listingLoaded());
  pullAll_->setText(QString::fromStdString(localized("Pull all from ") + locale));
  pullAll_->setToolTip(plainToolTip(localized("Copy every published file from ") + locale + localized(" back into source")));
  pullAll_->setEnabled(!busy && model_->listingLoaded());
  mirror_->setText(QString::fromStdString(localized("Mirror Source → ") + other));
  mirror_->setToolTip(plainToolTip(localized("Resize + pad this platform's source images to ") + other +
                                   localized(" resolutions and write them into the ") + other +
                                   localized(" store-assets/ tree (overwrites matching files; previews before writing)")));
  mirror_->setEnabled(!busy);

  const auto bundle = model_->app().iosBundleId;
  orderMenu_->setVisible(model_->platform() == Platform::ios && bundle && !bundle->empty());
  orderMenu_->setEnabled(!model_->orderChecking());
  orderMenu_->setToolTip(plainToolTip(model_->orderChecking()
                                          ? localized("Checking screenshot order…")
                                          : localized("Verify or fix the screenshot order in App Store Connect")));

  pastTours_->setVisible(!tourRuns_.empty());
  pastTours_->setText(QString::fromStdString(localized("Past tours (") + std::to_string(tourRuns_.size()) + ")"));
  gallery_->setVisible(!tourRuns_.empty() && galleryOpen_);

  // Section headings name the locale; rebuilt only when it changed.
  const std::string headingKey = locale + "|" + std::to_string(static_cast<int>(model_->platform()));
  if (headingKey != sourceHeadingKey_) {
    sourceHeadingKey_ = headingKey;
    while (auto* item = headingSlot_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    auto* revealSourceButton = new QPushButton(QString::fromStdString(localized("Show in Files")));
    revealSourceButton->setObjectName(QStringLiteral("assets-reveal-source"));
    revealSourceButton->setToolTip(plainToolTip(localized("Open store-assets/ in Files to edit the source images")));
    connect(revealSourceButton, &QPushButton::clicked, this, [this] { revealSource(); });
    auto* sourceHeading = new SectionHeading(
        localized("Source images"),
        localized("Edit these in store-assets/, then publish them into ") + locale + ".", revealSourceButton, this);
    sourceHeading->setObjectName(QStringLiteral("assets-source-heading"));
    sourceHeading->setContentsMargins(0, 16, 0, 0);
    headingSlot_->addWidget(sourceHeading);

    while (auto* item = publishedHeadingLayout_->takeAt(0)) {
      if (item->widget() && item->widget() != publishedHeading_) item->widget()->deleteLater();
      delete item;
    }
    publishedHeading_->setParent(nullptr);
    auto* heading = new SectionHeading(localized("Published for ") + locale,
                                       localized("What fastlane uploads on the next deploy."), publishedHeading_, this);
    heading->setObjectName(QStringLiteral("assets-published-heading"));
    heading->setContentsMargins(0, 16, 0, 0);
    publishedHeadingLayout_->addWidget(heading);
    const QString folder = QString::fromStdString(AssetLayout::publishedFolderLabel(model_->platform(), locale));
    publishedFolder_->setText(folder);
    publishedFolder_->setToolTip(plainToolTip(folder));
  }
  emptyNotice_->setVisible(model_->listingLoaded() && model_->publishedByLocale().empty());
}

// ---- Confirmations ----

void AssetsScreen::askPullAll() {
  const std::string& locale = model_->activeLocale();
  askToConfirm(this, localized("Overwrite source files with the published ") + locale + localized(" copies?"),
               localized("Every source file with a published counterpart is replaced. Unsaved regenerations in "
                         "store-assets/ are lost."),
               localized("Overwrite Source Files"), true, QStringLiteral("assets-pull-all-confirm"),
               [this] { model_->pullToSource(AssetSlots::order(model_->platform())); });
}

void AssetsScreen::askFixOrder() {
  askToConfirm(this, localized("Reorder the screenshots on App Store Connect?"),
               localized("Every out-of-order set on the live listing is rearranged to match the file-name numbers "
                         "(1.png … 8.png). Sets already in order are left alone."),
               localized("Fix Order in ASC"), false, QStringLiteral("assets-fix-order-confirm"),
               [this] { model_->checkScreenshotOrder(true); });
}

void AssetsScreen::refreshMirrorConfirm() {
  const auto& confirm = model_->mirrorConfirm();
  if (!confirm || mirrorDialog_) return;
  const std::string count = fileCountLabel(confirm->overwriteCount);
  const std::string display = slotDisplayName(confirm->slot);
  const std::string title = confirm->filename
                                ? localized("Mirror ") + *confirm->filename + localized(" in ") + display + "? " + count +
                                      localized(" would be overwritten.")
                                : localized("Mirror ") + display + "? " + count + localized(" would be overwritten.");
  const std::string message = localized("Files with matching names in the ") +
                              (confirm->to == Platform::ios ? "iOS" : "Android") +
                              localized(" source tree are replaced in place — not moved to the Trash, and not undoable.");
  mirrorDialog_ = askToConfirm(
      this, title, message, localized("Overwrite and mirror"), true, QStringLiteral("assets-mirror-confirm"),
      [this] {
        mirrorDialog_ = nullptr;
        model_->confirmMirror();
      },
      [this] {
        mirrorDialog_ = nullptr;
        model_->setMirrorConfirm(std::nullopt);
      });
}

// ---- Sheets ----

void AssetsScreen::presentSheet(QWidget* sheet) {
  if (sheet_) sheet_->close();
  sheet_ = sheet;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  connect(sheet, &QObject::destroyed, this, [this, sheet] {
    if (sheet_ == sheet) sheet_ = nullptr;
  });
  if (auto* dialog = qobject_cast<QDialog*>(sheet)) {
    dialog->open();
  } else {
    sheet->show();
  }
}

void AssetsScreen::openMirrorSheet() { presentSheet(new MirrorModal(*model_, this)); }

void AssetsScreen::openLauncherSheet() {
  presentSheet(new LauncherIconsModal(model_->sharedServices(), model_->app(), model_->platform(), this));
}

void AssetsScreen::openRegenSheet(std::optional<RegenTarget> target) {
  if (target) {
    target->locale = model_->activeLocale();
    if (const auto spec = AssetSlots::spec(model_->platform(), target->slot)) target->sourceDir = spec->sourceDir;
  }
  regenTarget_ = std::move(target);
  std::optional<RegenPromptBuilder::Target> built;
  if (regenTarget_)
    built = RegenPromptBuilder::Target{RegenPromptBuilder::Target::Slot::single(regenTarget_->slot), regenTarget_->index,
                                       regenTarget_->locale, regenTarget_->filename, regenTarget_->sourceDir};
  presentSheet(new RegenModal(RegenModal::liveEnv(model_->sharedServices(), model_->app()), model_->app(),
                              model_->platform(), std::move(built), this));
}

void AssetsScreen::openGptPrompt(std::vector<std::string> slots) {
  gptPromptSlots_ = slots;
  auto* sheet = new GptImagePromptSheet(model_->sharedServices(), model_->app(), model_->platform(),
                                        model_->activeLocale(), slots, this, defaults_);
  connect(sheet, &QObject::destroyed, this, [this] { gptPromptSlots_.reset(); });
  presentSheet(sheet);
}

// ---- Show in Files ----

void AssetsScreen::revealSource() { reveal("store-assets"); }

void AssetsScreen::revealPublished() {
  reveal(AssetLayout::publishedRevealPath(model_->platform(), model_->activeLocale()));
}

void AssetsScreen::reveal(const std::string& relative) {
  // The nearest existing folder, never above the project; found and opened off the GUI thread.
  OffGuiRunner::shared().post([services = model_->sharedServices(), root = model_->app().path, relative](std::stop_token) {
    services->revealInFinder(AssetLayout::nearestExistingUnder(root, relative));
  });
}

}  // namespace tw
