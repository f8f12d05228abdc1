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
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionEdits.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"
#include "Tidewell/Window/Screens/Deploy/SelectionSectionHeader.hpp"

namespace tw {

namespace {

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

std::string sizeText(const DeployInventoryBuilder::ImageFileInfo& file) {
  return "(" + std::to_string(file.width) + "×" + std::to_string(file.height) + ")";
}

std::string kindTitle(const std::string& kind) {
  if (kind == "phoneScreenshots") return TW_L("Phone", "Play screenshot slot");
  if (kind == "sevenInchScreenshots") return TW_L("7\" tablet", "Play screenshot slot");
  return TW_L("10\" tablet", "Play screenshot slot");
}

// The published folder of one screenshot kind; none when it cannot be worked out.
std::optional<std::filesystem::path> publishedFolder(const std::filesystem::path& projectRoot, const std::string& locale,
                                                     const std::string& kind) {
  const auto spec = AssetSlots::spec(Platform::android, kind);
  if (!spec) return std::nullopt;
  try {
    return AssetStore(projectRoot).publishDirectory(Platform::android, locale, *spec);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Thumbnail (loaded off the GUI thread), file name and pixel size of one screenshot.
QWidget* screenshotRow(const std::optional<std::filesystem::path>& path, const DeployInventoryBuilder::ImageFileInfo& file,
                       QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  auto* thumbnail = new AsyncThumbnail(80, row);
  thumbnail->setObjectName(QStringLiteral("deploy-select-thumbnail"));
  thumbnail->setPath(path ? std::optional<std::string>((*path / file.filename).string()) : std::nullopt);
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

}  // namespace

DeploySelectionTree::DeploySelectionTree(bool isAndroid, std::filesystem::path projectRoot,
                                         DeployInventoryBuilder::DeployInventory inventory, Read read, Write write,
                                         bool aabAvailable, bool contractSupported, QWidget* parent)
    : QWidget(parent), android_(isAndroid), projectRoot_(std::move(projectRoot)), inventory_(std::move(inventory)), read_(std::move(read)),
      write_(std::move(write)) {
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
    refreshers_.push_back([aab](const UploadSelection& s) {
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
  if (!android_) {
    // The App Store global, review-information and per-locale sections come with the iOS tree;
    // until then an iOS deploy uploads every item the inventory lists.
    column->addWidget(caption(localized("App Store sections: every listed item uploads"), Theme::secondaryText(), this));
  }
  if (inventory_.locales.empty()) {
    auto* none = caption(android_ ? localized("no metadata locales present — run the play-console-questionnaires "
                                              "skill to scaffold them")
                                  : localized("no metadata locales present — scaffold ios/fastlane/metadata/<locale>/ first"),
                         Theme::secondaryText(), this);
    none->setObjectName(QStringLiteral("deploy-select-no-locales"));
    column->addWidget(none);
  }
  for (const auto& locale : inventory_.locales) {
    if (android_) addAndroidLocale(column, locale);
    else addIosLocale(column, locale);
  }
  column->addStretch(1);
  refresh();
}

void DeploySelectionTree::refresh() {
  const UploadSelection selection = read_();
  for (const auto& refresher : refreshers_) refresher(selection);
}

void DeploySelectionTree::edit(const std::function<void(UploadSelection&)>& change) {
  UploadSelection selection = read_();
  change(selection);
  write_(selection);
  refresh();
}

void DeploySelectionTree::addIosLocale(QVBoxLayout* column, const LocaleInventory& locale) {
  auto* label = new PlainLabel(deployText(locale.locale), this);
  label->setFont(monoCaption());
  label->setObjectName(deployText("deploy-select-expand-ios-" + locale.locale));
  column->addWidget(label);
}

void DeploySelectionTree::addAndroidLocale(QVBoxLayout* column, const LocaleInventory& locale) {
  const std::string code = locale.locale;
  const std::string stem = "android-" + code;

  // Disclosure: the code on the left, the summary on the right; the content is built collapsed.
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
  auto* summary = new PlainLabel(this);
  summary->setObjectName(deployText("deploy-select-summary-" + stem));
  summary->setFont(monoCaption());
  summary->setForegroundRole(QPalette::PlaceholderText);
  auto* labelRow = new QHBoxLayout;
  labelRow->addWidget(disclosure, 1);
  labelRow->addWidget(summary);
  column->addLayout(labelRow);
  refreshers_.push_back([summary, disclosure, locale](const UploadSelection& s) {
    summary->setText(deployText(Edits::androidLocaleSummary(s, locale)));
    disclosure->setText(deployText(locale.locale));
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

  const auto checkbox = [this, content](QVBoxLayout* into, const std::string& itemKey, const std::string& text,
                                        std::function<bool(const UploadSelection&)> ticked,
                                        std::function<void(UploadSelection&, bool)> write, int inset = 0) {
    auto* box = new QCheckBox(deployText(text), content);
    box->setObjectName(deployText("deploy-select-item-" + itemKey));
    box->setFont(monoCaption());
    connect(box, &QCheckBox::clicked, this, [this, write](bool on) { edit([&](UploadSelection& s) { write(s, on); }); });
    refreshers_.push_back([box, ticked = std::move(ticked)](const UploadSelection& s) {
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
  };
  const auto section = [body]() {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    body->addLayout(stack);
    return stack;
  };
  const std::string allLabel = TW_L("All", "Deploy selection: tick every item in this section");
  const std::string noneLabel = TW_L("None", "Deploy selection: untick every item in this section");

  body->addWidget(new SelectionSectionHeader(
      stem, code + localized(" language"), [this, locale] { edit([&](UploadSelection& s) { Edits::setAll(s, locale, true); }); },
      [this, locale] { edit([&](UploadSelection& s) { Edits::setAll(s, locale, false); }); }, std::nullopt, std::nullopt,
      localized("Select all"), TW_L("Clear", "Deploy selection: untick everything in this locale"), content));

  QVBoxLayout* text = section();
  text->addWidget(new SelectionSectionHeader(
      stem + "-text", localized("Metadata text"),
      [this, code] { edit([&](UploadSelection& s) { Edits::setAllText(s, code, true); }); },
      [this, code] { edit([&](UploadSelection& s) { Edits::setAllText(s, code, false); }); }, std::nullopt, std::nullopt,
      allLabel, noneLabel, content));
  for (const std::string key : {"title", "short", "full", "video", "privacy_url"}) {
    std::string label = key;
    if (key == "privacy_url") {
      label += " " + localized("(from answers.json publishing.privacy_policy_url)");
      if (!inventoryFlag(locale, key)) label += " " + localized("(no URL set yet)");
    } else if (!inventoryFlag(locale, key)) {
      label += " " + localized("(empty on disk)");
    }
    checkbox(
        text, stem + "-text-" + key, label,
        [code, key](const UploadSelection& s) { return Edits::textFlag(Edits::effectiveText(s, code), key); },
        [code, key](UploadSelection& s, bool on) { Edits::setTextFlag(s, code, key, on); });
  }

  if (!locale.changelogs.empty()) {
    QVBoxLayout* changelogs = section();
    changelogs->addWidget(new SelectionSectionHeader(
        stem + "-changelogs", localized("Changelogs (") + std::to_string(locale.changelogs.size()) + ")",
        [this, locale] { edit([&](UploadSelection& s) { Edits::setAllChangelogs(s, locale, true); }); },
        [this, locale] { edit([&](UploadSelection& s) { Edits::setAllChangelogs(s, locale, false); }); }, std::nullopt,
        std::nullopt, allLabel, noneLabel, content));
    for (const auto& name : locale.changelogs) {
      checkbox(
          changelogs, stem + "-changelog-" + name, localized("changelogs/") + name + localized(".txt"),
          [code, name, all = locale.changelogs](const UploadSelection& s) {
            const auto names = Edits::selectedNames(Edits::effectiveText(s, code).changelogs, all);
            return std::find(names.begin(), names.end(), name) != names.end();
          },
          [locale, name](UploadSelection& s, bool on) { Edits::setChangelog(s, locale, name, on); });
    }
  }

  QVBoxLayout* images = section();
  images->addWidget(new SelectionSectionHeader(
      stem + "-images", localized("Images"),
      [this, locale] { edit([&](UploadSelection& s) { Edits::setAllImages(s, locale, true); }); },
      [this, locale] { edit([&](UploadSelection& s) { Edits::setAllImages(s, locale, false); }); }, std::nullopt,
      std::nullopt, allLabel, noneLabel, content));
  const DeployInventoryBuilder::LocaleImagesInventory onDisk = locale.images.value_or(DeployInventoryBuilder::LocaleImagesInventory{});
  if (onDisk.icon) {
    checkbox(
        images, stem + "-icon", "icon " + sizeText(*onDisk.icon),
        [code](const UploadSelection& s) { return Edits::effectiveImages(s, code).icon; },
        [code](UploadSelection& s, bool on) { Edits::setIcon(s, code, on); });
  }
  if (onDisk.featureGraphic) {
    checkbox(
        images, stem + "-feature-graphic", "featureGraphic " + sizeText(*onDisk.featureGraphic),
        [code](const UploadSelection& s) { return Edits::effectiveImages(s, code).featureGraphic; },
        [code](UploadSelection& s, bool on) { Edits::setFeatureGraphic(s, code, on); });
  }
  for (const auto& kind : Edits::androidScreenshotKinds()) {
    const auto& files = onDisk.files(kind);
    if (files.empty()) continue;
    const std::vector<std::string> names = Edits::screenshotNames(locale, kind);
    auto* header = new SelectionSectionHeader(
        stem + "-" + kind, kindTitle(kind),
        [this, code, names, kind] { edit([&](UploadSelection& s) { Edits::setFiles(s, code, names, kind); }); },
        [this, code, kind] { edit([&](UploadSelection& s) { Edits::setFiles(s, code, {}, kind); }); },
        std::make_pair(0, static_cast<int>(files.size())), std::string("Play Console"), allLabel, noneLabel, content);
    images->addWidget(header);
    refreshers_.push_back([header, locale, kind](const UploadSelection& s) {
      header->setCount(Edits::screenshotCount(s, locale, kind));
    });
    // Resolved once per group; each row joins it with its file name.
    const auto folder = publishedFolder(projectRoot_, code, kind);
    for (const auto& file : files) {
      auto* box = checkbox(
          images, stem + "-" + kind + "-" + file.filename, "",
          [code, kind, names, name = file.filename](const UploadSelection& s) {
            const auto selected = Edits::selectedNames(Edits::effectiveImages(s, code).files(kind), names);
            return std::find(selected.begin(), selected.end(), name) != selected.end();
          },
          [locale, kind, name = file.filename](UploadSelection& s, bool on) {
            Edits::setScreenshot(s, locale, kind, name, on);
          },
          8);
      auto* row = static_cast<QHBoxLayout*>(images->itemAt(images->count() - 1)->layout());
      row->insertWidget(1, screenshotRow(folder, file, content));
      box->setAccessibleName(deployText(file.filename));
    }
  }
}

}  // namespace tw
