#include "Tidewell/Window/Screens/Deploy/DeploySelectionTree.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "Tidewell/Window/Kit/AsyncThumbnail.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployIosSelectionEdits.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionEdits.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"
#include "Tidewell/Window/Screens/Deploy/SelectionSectionHeader.hpp"

namespace tw {

namespace {

using DeployInventoryBuilder::ImageFileInfo;
using DeployInventoryBuilder::LocaleInventory;
namespace Edits = DeploySelectionEdits;

QFont monoCaption() {
  QFont font = Theme::fixedPitchFont();
  const QFont& caption = Theme::captionFont();
  if (caption.pointSizeF() > 0) font.setPointSizeF(caption.pointSizeF());
  else font.setPixelSize(caption.pixelSize());
  return font;
}

PlainLabel* caption(const std::string& text, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(deployText(text), parent);
  label->setFont(Theme::captionFont());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

bool inventoryFlag(const LocaleInventory& locale, const std::string& key) {
  const auto found = locale.text.find(key);
  return found != locale.text.end() && found->second;
}

std::string sizeText(const ImageFileInfo& file) {
  return "(" + std::to_string(file.width) + "×" + std::to_string(file.height) + ")";
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string playKindTitle(const std::string& kind) {
  if (kind == "phoneScreenshots") return TW_L("Phone", "Play screenshot slot");
  if (kind == "sevenInchScreenshots") return TW_L("7\" tablet", "Play screenshot slot");
  return TW_L("10\" tablet", "Play screenshot slot");
}

std::string appStoreKindTitle(const std::string& kind) {
  if (kind == "iphone69Screenshots") return "iPhone 6.9\"";
  if (kind == "ipad13Screenshots") return "iPad 13\"";
  if (kind == "iphone65Screenshots") return "iPhone 6.5\"";
  return "iPad 12.9\"";
}

// The published folder of one screenshot kind; none when it cannot be worked out.
std::optional<std::filesystem::path> publishedFolder(const std::filesystem::path& projectRoot, Platform platform,
                                                     const std::string& locale, const std::string& kind) {
  const auto spec = AssetSlots::spec(platform, kind);
  if (!spec) return std::nullopt;
  try {
    return AssetStore(projectRoot).publishDirectory(platform, locale, *spec);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Thumbnail (loaded off the GUI thread) in a box of the image's proportions, file name and size.
QWidget* screenshotRow(const std::optional<std::filesystem::path>& folder, const ImageFileInfo& file, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  const auto [width, height] = Edits::thumbnailBox(file.width, file.height);
  QLabel* thumbnail = nullptr;
  if (folder) {
    auto* async = new AsyncThumbnail(80, row);
    async->setObjectName(QStringLiteral("deploy-select-thumbnail"));
    async->setMinimumSize(0, 0);
    async->setScaledContents(true);
    async->setPath((*folder / file.filename).string());
    thumbnail = async;
  } else {
    // No published folder to draw from: the generic image symbol stands in.
    thumbnail = new QLabel(row);
    thumbnail->setObjectName(QStringLiteral("deploy-select-thumbnail-symbol"));
    thumbnail->setAlignment(Qt::AlignCenter);
    thumbnail->setPixmap(symbolIcon("photo").pixmap(12, 12));
  }
  thumbnail->setFixedSize(width, height);
  thumbnail->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.04); border: 1px solid rgba(128,128,128,0.12); "
                                          "border-radius: 2px;"));
  line->addWidget(thumbnail);
  auto* name = new PlainLabel(deployText(file.filename), row);
  name->setFont(monoCaption());
  line->addWidget(name);
  auto* size = new PlainLabel(deployText(sizeText(file)), row);
  size->setFont(monoCaption());
  size->setForegroundRole(QPalette::PlaceholderText);
  line->addWidget(size);
  line->addStretch(1);
  return row;
}

std::string allLabel() { return TW_L("All", "Deploy selection: tick every item in this section"); }
std::string noneLabel() { return TW_L("None", "Deploy selection: untick every item in this section"); }

}  // namespace

DeploySelectionTree::DeploySelectionTree(bool isAndroid, std::filesystem::path projectRoot,
                                         DeployInventoryBuilder::DeployInventory inventory, Read read, Write write,
                                         bool aabAvailable, bool contractSupported, QWidget* parent)
    : QWidget(parent), android_(isAndroid), projectRoot_(std::move(projectRoot)), inventory_(std::move(inventory)),
      read_(std::move(read)), write_(std::move(write)) {
  setObjectName(QStringLiteral("deploy-selection-tree"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (android_ && aabAvailable) {
    auto* row = new QHBoxLayout;
    auto* aab = new QCheckBox(deployText(localized("Upload AAB")), this);
    aab->setObjectName(QStringLiteral("deploy-select-item-aab"));
    aab->setFont(Theme::captionFont());
    aab->setEnabled(contractSupported);
    connect(aab, &QCheckBox::clicked, this, [this](bool on) { edit([on](UploadSelection& s) { s.aab = on; }); });
    refreshers_[building_].push_back([aab](const UploadSelection& s) {
      const QSignalBlocker blocker(aab);
      aab->setChecked(s.aab);
    });
    row->addWidget(aab);
    row->addStretch(1);
    auto* path = new PlainLabel(QStringLiteral("build/app/outputs/bundle/release/app-release.aab"), this);
    path->setFont(monoCaption());
    path->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(path);
    column->addLayout(row);
  }
  if (!android_) addIosSections(column);
  if (inventory_.locales.empty()) {
    auto* none = caption(android_ ? localized("no metadata locales present — run the play-console-questionnaires "
                                              "skill to scaffold them")
                                  : localized("no metadata locales present — scaffold ios/fastlane/metadata/<locale>/ first"),
                         Theme::secondaryText(), this);
    none->setObjectName(QStringLiteral("deploy-select-no-locales"));
    column->addWidget(none);
  }
  for (const auto& locale : inventory_.locales) {
    building_ = locale.locale;
    if (android_) addAndroidLocale(column, locale);
    else addIosLocale(column, locale);
  }
  building_.clear();
  column->addStretch(1);
  refresh();
}

void DeploySelectionTree::refresh() {
  const UploadSelection selection = read_();
  for (const auto& [scope, refreshers] : refreshers_)
    for (const auto& refresher : refreshers) refresher(selection);
}

void DeploySelectionTree::edit(const std::function<void(UploadSelection&)>& change) {
  const UploadSelection before = read_();
  UploadSelection selection = before;
  change(selection);
  write_(selection);
  refreshChanged(before, read_());
}

void DeploySelectionTree::refreshChanged(const UploadSelection& before, const UploadSelection& after) {
  // A locale reads only its own entries (a missing entry and an absent map both read as the
  // default), so a panel whose entries are unchanged shows the same as before.
  const auto same = [](const auto& left, const auto& right, const std::string& locale) {
    const auto* a = left && left->count(locale) ? &left->at(locale) : nullptr;
    const auto* b = right && right->count(locale) ? &right->at(locale) : nullptr;
    return a == b || (a && b && *a == *b);
  };
  for (const auto& [scope, refreshers] : refreshers_) {
    if (!scope.empty() && same(before.text, after.text, scope) && same(before.images, after.images, scope) &&
        same(before.iosText, after.iosText, scope) && same(before.iosImages, after.iosImages, scope))
      continue;
    for (const auto& refresher : refreshers) refresher(after);
  }
}

QCheckBox* DeploySelectionTree::addCheckbox(QWidget* owner, QVBoxLayout* into, const std::string& itemKey,
                                            const std::string& text, Ticked ticked, Change change, int inset) {
  auto* box = new QCheckBox(deployText(text), owner);
  box->setObjectName(deployText("deploy-select-item-" + itemKey));
  box->setFont(monoCaption());
  connect(box, &QCheckBox::clicked, this, [this, change = std::move(change)](bool on) {
    edit([&](UploadSelection& s) { change(s, on); });
  });
  refreshers_[building_].push_back([box, ticked = std::move(ticked)](const UploadSelection& s) {
    const QSignalBlocker blocker(box);
    box->setChecked(ticked(s));
  });
  if (inset == 0) {
    into->addWidget(box);
    return box;
  }
  auto* row = new QHBoxLayout;
  row->setContentsMargins(inset, 0, 0, 0);
  row->addWidget(box);
  row->addStretch(1);
  into->addLayout(row);
  return box;
}

void DeploySelectionTree::addScreenshotGroup(QWidget* owner, QVBoxLayout* into, ScreenshotGroup group) {
  // A set with nothing on disk shows nothing, not even its header.
  if (group.files.empty()) return;
  std::vector<std::string> names;
  for (const auto& file : group.files) names.push_back(file.filename);
  auto* stack = new QVBoxLayout;
  stack->setSpacing(2);
  into->addLayout(stack);
  auto* header = new SelectionSectionHeader(
      group.key, group.title, [this, names, write = group.write] { edit([&](UploadSelection& s) { write(s, names); }); },
      [this, write = group.write] { edit([&](UploadSelection& s) { write(s, {}); }); },
      std::make_pair(0, static_cast<int>(names.size())), group.store, allLabel(), noneLabel(), owner);
  stack->addWidget(header);
  refreshers_[building_].push_back([header, selected = group.selected, total = static_cast<int>(names.size())](const UploadSelection& s) {
    header->setCount({static_cast<int>(selected(s).size()), total});
  });
  for (const auto& file : group.files) {
    auto* box = addCheckbox(
        owner, stack, group.key + "-" + file.filename, "",
        [selected = group.selected, name = file.filename](const UploadSelection& s) { return holds(selected(s), name); },
        [tick = group.tick, name = file.filename](UploadSelection& s, bool on) { tick(s, name, on); }, 8);
    auto* row = static_cast<QHBoxLayout*>(stack->itemAt(stack->count() - 1)->layout());
    row->insertWidget(1, screenshotRow(group.folder, file, owner));
    box->setAccessibleName(deployText(file.filename));
  }
}

QWidget* DeploySelectionTree::addLocalePanel(QVBoxLayout* column, const std::string& stem, const std::string& code,
                                             std::function<std::string(const UploadSelection&)> summaryText) {
  auto* disclosure = new QToolButton(this);
  disclosure->setObjectName(deployText("deploy-select-expand-" + stem));
  disclosure->setCheckable(true);
  disclosure->setAutoRaise(true);
  disclosure->setArrowType(Qt::RightArrow);
  disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QFont codeFont = monoCaption();
  codeFont.setWeight(QFont::DemiBold);
  disclosure->setFont(codeFont);
  disclosure->setText(deployText(code));
  auto* summary = new PlainLabel(this);
  summary->setObjectName(deployText("deploy-select-summary-" + stem));
  summary->setFont(monoCaption());
  summary->setForegroundRole(QPalette::PlaceholderText);
  auto* labelRow = new QHBoxLayout;
  labelRow->addWidget(disclosure, 1);
  labelRow->addWidget(summary);
  column->addLayout(labelRow);
  refreshers_[building_].push_back([summary, summaryText = std::move(summaryText)](const UploadSelection& s) {
    summary->setText(deployText(summaryText(s)));
  });

  auto* content = new QWidget(this);
  content->setObjectName(deployText("deploy-select-content-" + stem));
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(8, 4, 0, 0);
  body->setSpacing(8);
  content->hide();
  column->addWidget(content);
  connect(disclosure, &QToolButton::toggled, content, [content, disclosure](bool open) {
    disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    content->setVisible(open);
  });
  return content;
}

void DeploySelectionTree::addIosSections(QVBoxLayout* column) {
  // Neither section reads the disk: the copyright and App Review fields are always offered.
  auto* global = new QVBoxLayout;
  global->setSpacing(2);
  column->addLayout(global);
  auto* title = caption(localized("Global App Information"), Theme::secondaryText(), this);
  QFont strong = Theme::captionFont();
  strong.setWeight(QFont::DemiBold);
  title->setFont(strong);
  global->addWidget(title);
  addCheckbox(
      this, global, "ios-global-copyright", localized("copyright"),
      [](const UploadSelection& s) { return Edits::copyrightTicked(s); },
      [](UploadSelection& s, bool on) { Edits::setCopyright(s, on); });

  auto* review = new QVBoxLayout;
  review->setSpacing(2);
  column->addLayout(review);
  review->addWidget(new SelectionSectionHeader(
      "ios-review-info", localized("App Review Information"),
      [this] { edit([](UploadSelection& s) { Edits::setAllReviewInfo(s, true); }); },
      [this] { edit([](UploadSelection& s) { Edits::setAllReviewInfo(s, false); }); }, std::nullopt, std::nullopt,
      allLabel(), noneLabel(), this));
  for (const auto& key : Edits::iosReviewKeys()) {
    addCheckbox(
        this, review, "ios-review-" + key, key, [key](const UploadSelection& s) { return Edits::reviewFlag(s, key); },
        [key](UploadSelection& s, bool on) { Edits::setReviewFlag(s, key, on); });
  }
}

void DeploySelectionTree::addIosLocale(QVBoxLayout* column, const LocaleInventory& locale) {
  const std::string code = locale.locale;
  const std::string stem = "ios-" + code;
  QWidget* content = addLocalePanel(column, stem, code,
                                    [locale](const UploadSelection& s) { return Edits::iosLocaleSummary(s, locale); });
  auto* body = static_cast<QVBoxLayout*>(content->layout());

  body->addWidget(new SelectionSectionHeader(
      stem, code + localized(" language"), [this, locale] { edit([&](UploadSelection& s) { Edits::setAllIos(s, locale, true); }); },
      [this, locale] { edit([&](UploadSelection& s) { Edits::setAllIos(s, locale, false); }); }, std::nullopt, std::nullopt,
      localized("Select all"), TW_L("Clear", "Deploy selection: untick everything in this locale"), content));

  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  body->addLayout(text);
  text->addWidget(new SelectionSectionHeader(
      stem + "-text", localized("Metadata text"),
      [this, code] { edit([&](UploadSelection& s) { Edits::setAllIosText(s, code, true); }); },
      [this, code] { edit([&](UploadSelection& s) { Edits::setAllIosText(s, code, false); }); }, std::nullopt,
      std::nullopt, allLabel(), noneLabel(), content));
  for (const auto& key : Edits::iosTextKeys()) {
    std::string label = key;
    if (key == "privacy_url") label += " " + localized("(from answers.json publishing.privacy_policy_url)");
    else if (!inventoryFlag(locale, key)) label += " " + localized("(empty on disk)");
    addCheckbox(
        content, text, stem + "-text-" + key, label,
        [code, key](const UploadSelection& s) { return Edits::iosTextFlag(Edits::effectiveIosText(s, code), key); },
        [code, key](UploadSelection& s, bool on) { Edits::setIosTextFlag(s, code, key, on); });
  }

  auto* images = new QVBoxLayout;
  images->setSpacing(2);
  body->addLayout(images);
  if (!locale.iosImages) return;
  if (const auto& icon = locale.iosImages->appStoreIcon1024) {
    addCheckbox(
        content, images, stem + "-appstore-icon", "appstore_icon " + sizeText(*icon),
        [code](const UploadSelection& s) { return Edits::effectiveIosImages(s, code).appStoreIcon1024; },
        [code](UploadSelection& s, bool on) { Edits::setAppStoreIcon(s, code, on); });
  }
  for (const auto& kind : Edits::iosScreenshotKinds()) {
    const std::vector<std::string> onDisk = Edits::iosScreenshotNames(locale, kind);
    addScreenshotGroup(
        content, images,
        {stem + "-" + kind, appStoreKindTitle(kind), "App Store Connect", locale.iosImages->files(kind),
         publishedFolder(projectRoot_, Platform::ios, code, kind),
         [code, kind, onDisk](const UploadSelection& s) {
           return Edits::selectedNames(Edits::effectiveIosImages(s, code).files(kind), onDisk);
         },
         [code, kind](UploadSelection& s, const std::vector<std::string>& files) { Edits::setIosFiles(s, code, files, kind); },
         [locale, kind](UploadSelection& s, const std::string& name, bool on) {
           Edits::setIosScreenshot(s, locale, kind, name, on);
         }});
  }
}

void DeploySelectionTree::addAndroidLocale(QVBoxLayout* column, const LocaleInventory& locale) {
  const std::string code = locale.locale;
  const std::string stem = "android-" + code;
  QWidget* content = addLocalePanel(column, stem, code,
                                    [locale](const UploadSelection& s) { return Edits::androidLocaleSummary(s, locale); });
  auto* body = static_cast<QVBoxLayout*>(content->layout());
  const auto section = [body]() {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    body->addLayout(stack);
    return stack;
  };

  body->addWidget(new SelectionSectionHeader(
      stem, code + localized(" language"), [this, locale] { edit([&](UploadSelection& s) { Edits::setAll(s, locale, true); }); },
      [this, locale] { edit([&](UploadSelection& s) { Edits::setAll(s, locale, false); }); }, std::nullopt, std::nullopt,
      localized("Select all"), TW_L("Clear", "Deploy selection: untick everything in this locale"), content));

  QVBoxLayout* text = section();
  text->addWidget(new SelectionSectionHeader(
      stem + "-text", localized("Metadata text"),
      [this, code] { edit([&](UploadSelection& s) { Edits::setAllText(s, code, true); }); },
      [this, code] { edit([&](UploadSelection& s) { Edits::setAllText(s, code, false); }); }, std::nullopt, std::nullopt,
      allLabel(), noneLabel(), content));
  for (const std::string key : {"title", "short", "full", "video", "privacy_url"}) {
    std::string label = key;
    if (key == "privacy_url") {
      label += " " + localized("(from answers.json publishing.privacy_policy_url)");
      if (!inventoryFlag(locale, key)) label += " " + localized("(no URL set yet)");
    } else if (!inventoryFlag(locale, key)) {
      label += " " + localized("(empty on disk)");
    }
    addCheckbox(
        content, text, stem + "-text-" + key, label,
        [code, key](const UploadSelection& s) { return Edits::textFlag(Edits::effectiveText(s, code), key); },
        [code, key](UploadSelection& s, bool on) { Edits::setTextFlag(s, code, key, on); });
  }

  if (!locale.changelogs.empty()) {
    QVBoxLayout* changelogs = section();
    changelogs->addWidget(new SelectionSectionHeader(
        stem + "-changelogs", localized("Changelogs (") + std::to_string(locale.changelogs.size()) + ")",
        [this, locale] { edit([&](UploadSelection& s) { Edits::setAllChangelogs(s, locale, true); }); },
        [this, locale] { edit([&](UploadSelection& s) { Edits::setAllChangelogs(s, locale, false); }); }, std::nullopt,
        std::nullopt, allLabel(), noneLabel(), content));
    for (const auto& name : locale.changelogs) {
      addCheckbox(
          content, changelogs, stem + "-changelog-" + name, localized("changelogs/") + name + localized(".txt"),
          [code, name, all = locale.changelogs](const UploadSelection& s) {
            return holds(Edits::selectedNames(Edits::effectiveText(s, code).changelogs, all), name);
          },
          [locale, name](UploadSelection& s, bool on) { Edits::setChangelog(s, locale, name, on); });
    }
  }

  QVBoxLayout* images = section();
  images->addWidget(new SelectionSectionHeader(
      stem + "-images", localized("Images"),
      [this, locale] { edit([&](UploadSelection& s) { Edits::setAllImages(s, locale, true); }); },
      [this, locale] { edit([&](UploadSelection& s) { Edits::setAllImages(s, locale, false); }); }, std::nullopt,
      std::nullopt, allLabel(), noneLabel(), content));
  const auto onDisk = locale.images.value_or(DeployInventoryBuilder::LocaleImagesInventory{});
  if (onDisk.icon) {
    addCheckbox(
        content, images, stem + "-icon", "icon " + sizeText(*onDisk.icon),
        [code](const UploadSelection& s) { return Edits::effectiveImages(s, code).icon; },
        [code](UploadSelection& s, bool on) { Edits::setIcon(s, code, on); });
  }
  if (onDisk.featureGraphic) {
    addCheckbox(
        content, images, stem + "-feature-graphic", "featureGraphic " + sizeText(*onDisk.featureGraphic),
        [code](const UploadSelection& s) { return Edits::effectiveImages(s, code).featureGraphic; },
        [code](UploadSelection& s, bool on) { Edits::setFeatureGraphic(s, code, on); });
  }
  for (const auto& kind : Edits::androidScreenshotKinds()) {
    const std::vector<std::string> names = Edits::screenshotNames(locale, kind);
    addScreenshotGroup(
        content, images,
        {stem + "-" + kind, playKindTitle(kind), "Play Console", onDisk.files(kind),
         publishedFolder(projectRoot_, Platform::android, code, kind),
         [code, kind, names](const UploadSelection& s) {
           return Edits::selectedNames(Edits::effectiveImages(s, code).files(kind), names);
         },
         [code, kind](UploadSelection& s, const std::vector<std::string>& files) { Edits::setFiles(s, code, files, kind); },
         [locale, kind](UploadSelection& s, const std::string& name, bool on) {
           Edits::setScreenshot(s, locale, kind, name, on);
         }});
  }
}

}  // namespace tw
