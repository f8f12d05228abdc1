#include "Tidewell/Window/Screens/Assets/SourceSlotRow.hpp"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetsFlow.hpp"
#include "TWDomain/Handoffs/RegenPromptBuilder.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/HoverPressButton.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Assets/AssetDialogs.hpp"
#include "Tidewell/Window/Screens/Assets/AssetGridSkeleton.hpp"
#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"
#include "Tidewell/Window/Screens/Assets/AssetThumbCard.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"
#include "Tidewell/Window/Screens/Assets/PublishedSlotRow.hpp"
#include "Tidewell/Window/Screens/Assets/SlotTitle.hpp"

namespace tw {

namespace {

QColor accent() { return Theme::toneColor(Theme::Tone::accent); }

void paintDropOutline(QWidget* widget, const QRectF& box, double radius, double lineWidth, QVector<qreal> dashes,
                      bool tint) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  if (tint) {
    QColor fill = accent();
    fill.setAlpha(15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
  }
  QPen pen(accent(), lineWidth);
  pen.setDashPattern(dashes);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2), radius, radius);
}

}  // namespace

// ---- Row ----

SourceSlotRow::SourceSlotRow(AssetsTabModel& model, const std::string& slot, SourceRowActions actions, QWidget* parent)
    : QFrame(parent), model_(model), slot_(slot), actions_(std::move(actions)) {
  const std::string slug = AXID::slug(slot_);
  const std::string display = slotDisplayName(slot_);
  setObjectName(QString::fromStdString("assets-slot-source-" + slug));
  setAccessibleName(QString::fromStdString(display + localized(" source slot")));
  setAcceptDrops(true);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  Theme::applyCardLook(this, 12);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  title_ = new SlotTitle(slot_, std::nullopt, this);
  header->addWidget(title_, 1);
  actionGroup_ = new QWidget(this);
  auto* group = new QHBoxLayout(actionGroup_);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(2);
  group->addWidget(addIconButton("plus", "assets-add-" + slug, localized("add"), localized("Add files"),
                                 [this] { openImporter(std::nullopt); }));
  if (RegenPromptBuilder::supportsSlot(slot_)) {
    group->addWidget(addIconButton("sparkles", "assets-regen-slot-" + slug,
                                   localized("regenerate this slot (opens a prompt for your coding agent)"),
                                   localized("Regenerate slot"), [this] {
                                     if (actions_.onRegenSlot) actions_.onRegenSlot();
                                   }));
  }
  if (AssetLayout::isLauncherSlot(model_.platform(), slot_)) {
    group->addWidget(addIconButton("eye", "assets-launcher-icons-" + slug, localized("Launcher icons"),
                                   localized("Launcher icons"), [this] {
                                     if (actions_.onLauncherIcons) actions_.onLauncherIcons();
                                   }));
  }
  group->addWidget(addIconButton("doc.on.doc", "assets-gpt-prompt-slot-" + slug, localized("GPT Image 2 Prompt"),
                                 localized("GPT Image 2 prompt"), [this] {
                                   if (actions_.onGptPrompt) actions_.onGptPrompt();
                                 }));
  if (AssetLayout::isMirrorable(model_.platform(), slot_)) {
    const std::string help = localized("Mirror to ") + (model_.platform() == Platform::android ? "iOS" : "Android");
    mirror_ = addIconButton("arrow.2.squarepath", "assets-mirror-slot-" + slug, help, help,
                            [this] { model_.mirror(slot_, std::nullopt); });
    group->addWidget(mirror_);
  }
  deleteAll_ = addIconButton("xmark.bin", "assets-delete-all-source-" + slug, localized("Delete all"),
                             localized("Delete all ") + display + localized(" source files"), [this] { askDeleteAll(); });
  group->addWidget(deleteAll_);
  publish_ = new QPushButton(actionGroup_);
  publish_->setObjectName(QString::fromStdString("assets-publish-" + slug));
  Theme::styleButton(publish_, Theme::ButtonKind::secondary);
  connect(publish_, &QPushButton::clicked, this, [this] { model_.publish({slot_}); });
  group->addSpacing(6);
  group->addWidget(publish_);
  header->addWidget(actionGroup_);
  column->addLayout(header);

  problemLayout_ = new QVBoxLayout;
  problemLayout_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(problemLayout_);
  bodyLayout_ = new QVBoxLayout;
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(bodyLayout_);
  actionGroup_->hide();
  refresh();
}

IconButton* SourceSlotRow::addIconButton(const char* symbol, const std::string& id, const std::string& help,
                                         const std::string& label, std::function<void()> action) {
  auto* button = new IconButton(symbol, 14, actionGroup_);
  button->setObjectName(QString::fromStdString(id));
  button->setToolTip(plainToolTip(help));
  button->setAccessibleName(QString::fromStdString(label));
  connect(button, &QAbstractButton::clicked, this, std::move(action));
  return button;
}

void SourceSlotRow::setStaged(bool staged) {
  if (staged == staged_) return;
  staged_ = staged;
  refresh();
}

bool SourceSlotRow::showsSkeleton() const { return !(staged_ && model_.listingLoaded()); }

std::string SourceSlotRow::bodyKey() const {
  if (showsSkeleton()) {
    return "skeleton|" + std::to_string(model_.listingLoaded()) + "|" + filesKey(model_.sourceFiles(slot_));
  }
  std::string key = "files|" + model_.activeLocale() + "|" + filesKey(model_.sourceFiles(slot_));
  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  if (AssetLayout::usesSeats(spec)) {
    for (std::int64_t seat = 1; seat <= *spec->maxFiles; ++seat) key += model_.seatID(slot_, seat) + ",";
  }
  return key;
}

void SourceSlotRow::refresh() {
  const auto files = model_.sourceFiles(slot_);
  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  const bool busy = model_.busy();
  title_->setDetail(AssetLayout::sourceDetailText(spec, files.size(), model_.listingLoaded()));
  actionGroup_->setVisible(staged_);
  const bool enabled = !files.empty() && !busy;
  if (mirror_) mirror_->setEnabled(enabled);
  deleteAll_->setEnabled(enabled);
  publish_->setEnabled(enabled);
  publish_->setText(QString::fromStdString(localized("Publish to ") + model_.activeLocale()));
  publish_->setAccessibleName(QString::fromStdString(localized("Publish ") + slotDisplayName(slot_) + localized(" to ") +
                                                     model_.activeLocale()));

  const auto error = model_.slotErrors().find(slot_);
  const std::string problemText = error == model_.slotErrors().end() ? std::string() : error->second;
  if (problemText != problemText_ || (error != model_.slotErrors().end()) != (problem_ != nullptr)) {
    problemText_ = problemText;
    if (problem_) {
      problem_->deleteLater();
      problem_ = nullptr;
    }
    if (error != model_.slotErrors().end()) {
      problem_ = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::critical,
                                  localized("Some files weren't added"), error->second, nullptr, this);
      problem_->setObjectName(QString::fromStdString("assets-slot-problem-" + AXID::slug(slot_)));
      problemLayout_->addWidget(problem_);
    }
  }

  const std::string key = bodyKey();
  if (key != bodyKey_) {
    bodyKey_ = key;
    rebuildBody();
  }
  if (dropText_) {
    dropText_->setText(QString::fromStdString(
        busy ? localized("Working…")
             : localized("Drop ") + (spec ? AssetsFlow::sizeRuleText(*spec) : std::string()) + localized(" here")));
  }
  if (grid_) grid_->viewport()->update();  // the cards follow the busy count
}

void SourceSlotRow::rebuildBody() {
  const auto files = model_.sourceFiles(slot_);
  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  const bool seats = AssetLayout::usesSeats(spec);
  if (!showsSkeleton() && (seats || !files.empty())) {
    if (!grid_) {
      // One grid while the row shows images: its decoded thumbnails outlast reloads.
      grid_ = new AssetCardGrid(model_, this);
      grid_->onAction = [this](const AssetCardItem& cell, AssetThumbCard::Part part) { runCardAction(cell, part); };
      replaceBody(grid_);
    }
    grid_->setFixedColumnWidth(seats ? std::nullopt : std::optional<int>(AssetLayout::isWideSlot(slot_) ? 320 : 140));
    grid_->setItems(cardItems());
    return;
  }
  if (showsSkeleton()) {
    std::optional<int> single;
    if (!seats) single = AssetLayout::isWideSlot(slot_) ? 320 : 140;
    replaceBody(new AssetGridSkeleton(AssetLayout::sourceSkeletonCells(spec, slot_, files, model_.listingLoaded()),
                                      single, localized("Loading ") + slotDisplayName(slot_), this));
  } else {
    replaceBody(buildDropZone());
  }
}

void SourceSlotRow::replaceBody(QWidget* next) {
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  if (body_ == grid_ && next != grid_) grid_ = nullptr;
  if (body_ && body_->isAncestorOf(dropText_)) dropText_ = nullptr;
  body_ = next;
  bodyLayout_->addWidget(body_);
}

std::vector<AssetCardItem> SourceSlotRow::cardItems() const {
  std::vector<AssetCardItem> items;
  const auto files = model_.sourceFiles(slot_);
  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  const bool regenerable = RegenPromptBuilder::supportsSlot(slot_);
  const auto cardOf = [&](const AssetFile& file) {
    AssetCardItem cell;
    cell.kind = AssetCardItem::Kind::source;
    cell.slot = slot_;
    cell.file = file;
    cell.regen = regenerable && actions_.onRegenSingle;
    cell.wrongSize = AssetLayout::breaksSizeRule(spec, file);
    return cell;
  };
  if (!AssetLayout::usesSeats(spec)) {
    if (!files.empty()) items.push_back(cardOf(files.front()));  // further files of such a slot stay hidden
    return items;
  }
  const std::int64_t maxFiles = *spec->maxFiles;
  const SeatAssignment assignment = AssetLayout::assignSeats(files, maxFiles);
  const bool mirrorable = AssetLayout::isMirrorable(model_.platform(), slot_);
  for (std::int64_t seat = 1; seat <= maxFiles; ++seat) {
    AssetCardItem cell;
    if (const auto it = assignment.seats.find(seat); it != assignment.seats.end()) {
      cell = cardOf(it->second);
      cell.index = seat;
      cell.total = maxFiles;
      cell.push = true;
      cell.mirror = mirrorable;
    } else {
      cell.slot = slot_;
      cell.regen = regenerable;  // the empty seat's "Prompt…"
    }
    cell.seat = seat;
    cell.seatID = model_.seatID(slot_, seat);
    items.push_back(std::move(cell));
  }
  for (const auto& extra : assignment.extras) items.push_back(cardOf(extra));
  return items;
}

void SourceSlotRow::runCardAction(const AssetCardItem& cell, AssetThumbCard::Part part) {
  using Part = AssetThumbCard::Part;
  const std::string filename = cell.file ? cell.file->filename : std::string();
  switch (part) {
    case Part::regen:
      if (actions_.onRegenSingle) actions_.onRegenSingle(cell.seat, filename);
      break;
    case Part::prompt:
      if (actions_.onRegenSingle) actions_.onRegenSingle(cell.seat, std::nullopt);
      break;
    case Part::push: model_.pushToPublished(slot_, filename); break;
    case Part::mirror: model_.mirror(slot_, filename); break;
    case Part::upload: openImporter(cell.seat); break;
    default: break;
  }
}

QWidget* SourceSlotRow::buildDropZone() {
  auto* body = new QWidget(this);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  const bool wide = AssetLayout::isWideSlot(slot_);
  auto* zone = new HoverPressButton(8, false, body);
  zone->setObjectName(QString::fromStdString("assets-add-empty-" + AXID::slug(slot_)));
  zone->setFixedSize(wide ? 320 : 180, 98);
  zone->setAttribute(Qt::WA_StyledBackground, true);
  auto* stack = new QVBoxLayout(zone);
  stack->setSpacing(6);
  stack->setAlignment(Qt::AlignCenter);
  auto* symbol = new QLabel(zone);
  symbol->setPixmap(Theme::tintedSymbol("square.and.arrow.down", Theme::secondaryText(), 20));
  symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
  stack->addWidget(symbol, 0, Qt::AlignHCenter);
  dropText_ = new PlainLabel(zone);  // set before the old body goes
  dropText_->setObjectName(QStringLiteral("assets-drop-text"));
  dropText_->setFont(Theme::calloutFont());
  dropText_->setAttribute(Qt::WA_TransparentForMouseEvents);
  stack->addWidget(dropText_, 0, Qt::AlignHCenter);
  auto* hint = new PlainLabel(QString::fromStdString(localized("or click to pick files · max 1")), zone);
  hint->setFont(Theme::captionFont());
  hint->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  stack->addWidget(hint, 0, Qt::AlignHCenter);
  connect(zone, &QAbstractButton::clicked, this, [this] { openImporter(std::nullopt); });
  row->addWidget(zone);
  row->addStretch();
  return body;
}

QFileDialog* SourceSlotRow::openImporter(std::optional<std::int64_t> seat) {
  importerTarget_ = seat;
  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  const bool oneFileSlot = spec && spec->maxFiles && *spec->maxFiles == 1;
  auto* dialog = new QFileDialog(this, QString::fromStdString(localized("Add images")));
  dialog->setObjectName(QStringLiteral("assets-file-picker"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg)"));
  dialog->setFileMode(!seat && !oneFileSlot ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& picked) {
    std::vector<std::string> paths;
    for (const auto& path : picked) paths.push_back(path.toStdString());
    if (!paths.empty()) model_.upload(paths, slot_, importerTarget_);
    importerTarget_.reset();
  });
  dialog->open();
  return dialog;
}

void SourceSlotRow::askDeleteAll() {
  const auto count = static_cast<std::int64_t>(model_.sourceFiles(slot_).size());
  askToConfirm(this,
               localized("Delete all ") + fileCountLabel(count) + localized(" in ") + slotDisplayName(slot_) +
                   localized(" (source)?"),
               {}, localized("Delete all"), true,
               QString::fromStdString("assets-delete-all-confirm-source-" + AXID::slug(slot_)),
               [this] { model_.deleteAllSources(slot_); });
}

std::vector<std::string> SourceSlotRow::localFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

void SourceSlotRow::dragEnterEvent(QDragEnterEvent* event) {
  if (localFiles(event->mimeData()).empty()) return;
  dropTargeted_ = true;
  update();
  event->acceptProposedAction();
}

void SourceSlotRow::dragLeaveEvent(QDragLeaveEvent* event) {
  dropTargeted_ = false;
  update();
  QFrame::dragLeaveEvent(event);
}

void SourceSlotRow::dropEvent(QDropEvent* event) {
  dropTargeted_ = false;
  update();
  const auto paths = localFiles(event->mimeData());
  if (paths.empty()) return;
  model_.upload(paths, slot_, std::nullopt);
  event->acceptProposedAction();
}

void SourceSlotRow::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (dropTargeted_) paintDropOutline(this, QRectF(rect()), 12, 1.5, {5 / 1.5, 5 / 1.5}, true);
}

}  // namespace tw
