#include "Tidewell/Window/Screens/Assets/PublishedSlotRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardGrid.hpp"
#include "Tidewell/Window/Screens/Assets/AssetDialogs.hpp"
#include "Tidewell/Window/Screens/Assets/AssetGridSkeleton.hpp"
#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"
#include "Tidewell/Window/Screens/Assets/SlotTitle.hpp"

namespace tw {

std::string filesKey(const std::vector<AssetFile>& files) {
  std::string key;
  for (const auto& file : files) {
    key += file.filename + "|" + std::to_string(file.mtime) + "|" + file.hash + "|" + std::to_string(file.bytes) + "\n";
  }
  return key;
}

PublishedSlotRow::PublishedSlotRow(AssetsTabModel& model, const std::string& slot, QWidget* parent)
    : QFrame(parent), model_(model), slot_(slot) {
  const std::string slug = AXID::slug(slot_);
  setObjectName(QString::fromStdString("assets-slot-published-" + slug));
  setAccessibleName(QString::fromStdString(slotDisplayName(slot_) + localized(" published slot")));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  Theme::applyCardLook(this, 12);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  title_ = new SlotTitle(slot_, std::nullopt, this);
  header->addWidget(title_, 1);
  actions_ = new QWidget(this);
  auto* actionRow = new QHBoxLayout(actions_);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  deleteAll_ = new IconButton("xmark.bin", 14, actions_);
  deleteAll_->setObjectName(QString::fromStdString("assets-delete-all-published-" + slug));
  deleteAll_->setToolTip(plainToolTip(localized("Delete all")));
  connect(deleteAll_, &QAbstractButton::clicked, this, [this] { askDeleteAll(); });
  actionRow->addWidget(deleteAll_);
  pullAll_ = new QPushButton(QString::fromStdString(localized("Pull all to source")), actions_);
  pullAll_->setObjectName(QString::fromStdString("assets-pull-slot-" + slug));
  Theme::styleButton(pullAll_, Theme::ButtonKind::secondary);
  connect(pullAll_, &QPushButton::clicked, this, [this] { askPullAll(); });
  actionRow->addWidget(pullAll_);
  header->addWidget(actions_);
  column->addLayout(header);

  bodyLayout_ = new QVBoxLayout;
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(bodyLayout_);
  actions_->hide();
  refresh();
}

void PublishedSlotRow::setStaged(bool staged) {
  if (staged == staged_) return;
  staged_ = staged;
  refresh();
}

bool PublishedSlotRow::showsSkeleton() const { return !(staged_ && model_.listingLoaded()); }

std::string PublishedSlotRow::bodyKey() const {
  if (showsSkeleton()) return "skeleton|" + std::to_string(model_.listingLoaded()) + "|" + std::to_string(static_cast<int>(model_.platform()));
  return "files|" + model_.activeLocale() + "|" + filesKey(model_.publishedFiles(slot_));
}

void PublishedSlotRow::refresh() {
  const auto files = model_.publishedFiles(slot_);
  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  title_->setDetail(AssetLayout::publishedDetailText(spec, files.size(), model_.listingLoaded()));
  actions_->setVisible(staged_);
  const bool enabled = !files.empty() && !model_.busy();
  deleteAll_->setEnabled(enabled);
  pullAll_->setEnabled(enabled);
  deleteAll_->setAccessibleName(QString::fromStdString(localized("Delete all published ") + slotDisplayName(slot_) +
                                                       localized(" files for ") + model_.activeLocale()));
  const std::string key = bodyKey();
  if (key != bodyKey_) {
    bodyKey_ = key;
    rebuildBody();
  }
  if (grid_) grid_->viewport()->update();  // the cards follow the busy count
}

void PublishedSlotRow::rebuildBody() {
  const auto files = model_.publishedFiles(slot_);
  if (!showsSkeleton() && !files.empty()) {
    if (!grid_) {
      grid_ = new AssetCardGrid(model_, this);
      grid_->setObjectName(QStringLiteral("assets-published-grid"));
      grid_->onAction = [this](const AssetCardItem& cell, AssetThumbCard::Part part) {
        if (part == AssetThumbCard::Part::pull && cell.file) askPullOne(cell.file->filename);
      };
      replaceBody(grid_);
    }
    grid_->setItems(cardItems());
    return;
  }
  if (showsSkeleton()) {
    replaceBody(new AssetGridSkeleton(
        AssetLayout::publishedSkeletonCells(AssetSlots::spec(model_.platform(), slot_), files, model_.listingLoaded()),
        std::nullopt, localized("Loading published ") + slotDisplayName(slot_), this));
    return;
  }
  auto* empty = new QWidget(this);
  empty->setObjectName(QStringLiteral("assets-published-empty"));
  auto* row = new QHBoxLayout(empty);
  row->setContentsMargins(0, 0, 0, 0);
  auto* symbol = new QLabel(empty);
  symbol->setPixmap(Theme::tintedSymbol("tray", Theme::secondaryText(), 14));
  row->addWidget(symbol);
  auto* text = new PlainLabel(QString::fromStdString(localized("Not published yet — use “Publish to …” above.")), empty);
  text->setFont(Theme::calloutFont());
  text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  row->addWidget(text);
  row->addStretch();
  replaceBody(empty);
}

void PublishedSlotRow::replaceBody(QWidget* next) {
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  if (body_ == grid_ && next != grid_) grid_ = nullptr;
  body_ = next;
  bodyLayout_->addWidget(body_);
}

// Published cards show their leading number (else their place) and offer pull and delete.
std::vector<AssetCardItem> PublishedSlotRow::cardItems() const {
  std::vector<AssetCardItem> items;
  const auto files = model_.publishedFiles(slot_);
  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  for (std::size_t position = 0; position < files.size(); ++position) {
    AssetCardItem cell;
    cell.kind = AssetCardItem::Kind::published;
    cell.slot = slot_;
    cell.file = files[position];
    cell.index = AssetStore::leadingIndex(files[position].filename).value_or(static_cast<std::int64_t>(position) + 1);
    cell.pull = true;
    cell.wrongSize = AssetLayout::breaksSizeRule(spec, files[position]);
    items.push_back(std::move(cell));
  }
  return items;
}

void PublishedSlotRow::askDeleteAll() {
  const auto count = static_cast<std::int64_t>(model_.publishedFiles(slot_).size());
  const std::string title = localized("Delete all ") + fileCountLabel(count) + localized(" in ") + slotDisplayName(slot_) +
                            localized(" published for ") + model_.activeLocale() + "?";
  askToConfirm(this, title, {}, localized("Delete all"), true,
               QString::fromStdString("assets-delete-all-confirm-published-" + AXID::slug(slot_)),
               [this] {
                 // The files listed when the action runs, not those of an older render.
                 std::vector<std::string> names;
                 for (const auto& file : model_.publishedFiles(slot_)) names.push_back(file.filename);
                 model_.deletePublished(slot_, names);
               });
}

// Pulling one card overwrites its source file too: it asks first, as pulling the slot does.
void PublishedSlotRow::askPullOne(const std::string& filename) {
  askToConfirm(this, localized("Overwrite the source file with the published ") + filename + "?",
               localized("Every source file with a published counterpart is replaced. Unsaved regenerations in "
                         "store-assets/ are lost."),
               localized("Overwrite Source File"), true,
               QString::fromStdString("asset-pull-confirm-published-" + AXID::slug(slot_) + "-" + AXID::slug(filename)),
               [this, filename] { model_.pullToSource(slot_, filename); });
}

void PublishedSlotRow::askPullAll() {
  const std::string title = localized("Overwrite ") + slotDisplayName(slot_) +
                            localized(" source files with the published ") + model_.activeLocale() + localized(" copies?");
  askToConfirm(this, title,
               localized("Every source file with a published counterpart is replaced. Unsaved regenerations in "
                         "store-assets/ are lost."),
               localized("Overwrite Source Files"), true,
               QString::fromStdString("assets-pull-slot-confirm-" + AXID::slug(slot_)),
               [this] { model_.pullToSource(std::vector<std::string>{slot_}); });
}

}  // namespace tw
