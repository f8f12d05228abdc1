#include "Tidewell/Window/Screens/Assets/SourceSlotRow.hpp"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetsFlow.hpp"
#include "TWDomain/Handoffs/RegenPromptBuilder.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"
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

// ---- Seat tile ----

SourceSeatTile::SourceSeatTile(AssetsTabModel& model, const std::string& slot, std::int64_t seat,
                               const std::optional<AssetFile>& file, std::int64_t total, bool mirrorable,
                               const SourceRowActions& actions, std::function<void(std::int64_t)> onUpload,
                               QWidget* parent)
    : QWidget(parent), model_(model), slot_(slot), seat_(seat) {
  setObjectName(QString::fromStdString("assets-seat-" + AXID::slug(slot) + "-" + std::to_string(seat)));
  setAcceptDrops(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const bool regenerable = RegenPromptBuilder::supportsSlot(slot);
  if (file) {
    AssetThumbCard::Actions cardActions;
    if (regenerable && actions.onRegenSingle) {
      cardActions.regen = [regen = actions.onRegenSingle, seat, name = file->filename] { regen(seat, name); };
    }
    cardActions.push = [model = &model_, slot, name = file->filename] { model->pushToPublished(slot, name); };
    if (mirrorable) cardActions.mirror = [model = &model_, slot, name = file->filename] { model->mirror(slot, name); };
    card_ = new AssetThumbCard(model_, slot, *file, AssetThumbCard::Kind::source, seat, total, std::move(cardActions), this);
    card_->installEventFilter(this);
    for (auto* child : card_->findChildren<QWidget*>()) {
      if (child->objectName().startsWith(QStringLiteral("asset-enlarge-"))) child->installEventFilter(this);
    }
    column->addWidget(card_);
    return;
  }
  auto* empty = new QWidget(this);
  empty->setObjectName(QStringLiteral("assets-empty-seat"));
  empty->setMinimumHeight(110);
  empty->setStyleSheet(QStringLiteral("#assets-empty-seat { background: %1; border-radius: 8px; }")
                           .arg(Theme::cssColor(Theme::panelFill())));
  empty->setAttribute(Qt::WA_StyledBackground, true);
  auto* stack = new QVBoxLayout(empty);
  stack->setSpacing(6);
  stack->setAlignment(Qt::AlignCenter);
  auto* number = new PlainLabel(QString::fromStdString(localizedFormat("#%lld", {static_cast<long long>(seat)})), empty);
  number->setFont(Theme::calloutFont());
  number->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
  stack->addWidget(number, 0, Qt::AlignHCenter);
  const std::string slug = AXID::slug(slot);
  if (regenerable) {
    auto* prompt = new QPushButton(symbolIcon("sparkles"), QString::fromStdString(localized("Prompt\u2026")), empty);
    prompt->setObjectName(QString::fromStdString(AXID::assetsSeatPrompt(slot, seat)));
    prompt->setAccessibleName(QString::fromStdString(localized("prompt #") + std::to_string(seat)));
    prompt->setFlat(true);
    connect(prompt, &QPushButton::clicked, this, [regen = actions.onRegenSingle, seat] {
      if (regen) regen(seat, std::nullopt);
    });
    stack->addWidget(prompt, 0, Qt::AlignHCenter);
  }
  auto* upload = new QPushButton(symbolIcon("plus"), QString::fromStdString(localized("Upload\u2026")), empty);
  upload->setObjectName(QString::fromStdString(AXID::assetsSeatUpload(slot, seat)));
  upload->setAccessibleName(QString::fromStdString(localized("upload #") + std::to_string(seat)));
  upload->setFlat(true);
  connect(upload, &QPushButton::clicked, this, [onUpload = std::move(onUpload), seat] { onUpload(seat); });
  stack->addWidget(upload, 0, Qt::AlignHCenter);
  column->addWidget(empty);
}

bool SourceSeatTile::acceptDrop(const QString& payload) {
  const auto from = AssetLayout::seatDropSource(payload.toStdString(), slot_, seat_);
  if (!from) return false;
  return model_.swapSeats(slot_, *from, seat_);
}

void SourceSeatTile::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(seatMimeType))) return;
  dropTargeted_ = true;
  update();
  event->acceptProposedAction();
}

void SourceSeatTile::dragLeaveEvent(QDragLeaveEvent* event) {
  dropTargeted_ = false;
  update();
  QWidget::dragLeaveEvent(event);
}

void SourceSeatTile::dropEvent(QDropEvent* event) {
  dropTargeted_ = false;
  update();
  const QByteArray payload = event->mimeData()->data(QString::fromLatin1(seatMimeType));
  if (acceptDrop(QString::fromUtf8(payload))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

// A press and a move past the drag distance on the card starts dragging the seat.
bool SourceSeatTile::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      pressed_ = true;
      pressAt_ = mouse->globalPosition().toPoint();
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    pressed_ = false;
  } else if (event->type() == QEvent::MouseMove && pressed_) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if ((mouse->globalPosition().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
      pressed_ = false;
      auto* data = new QMimeData;
      data->setData(QString::fromLatin1(seatMimeType),
                    QByteArray::fromStdString(AssetLayout::seatDragPayload(slot_, seat_)));
      auto* drag = new QDrag(this);
      drag->setMimeData(data);
      if (card_) drag->setPixmap(card_->grab().scaledToWidth(120, Qt::SmoothTransformation));
      drag->exec(Qt::MoveAction);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SourceSeatTile::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (dropTargeted_) paintDropOutline(this, QRectF(rect()), 8, 2, {5 / 2.0, 3 / 2.0}, false);
}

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
  for (auto* card : cards_) card->refresh();
}

void SourceSlotRow::rebuildBody() {
  cards_.clear();
  seats_.clear();
  dropText_ = nullptr;
  if (body_) body_->deleteLater();
  const auto files = model_.sourceFiles(slot_);
  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  const bool seats = AssetLayout::usesSeats(spec);
  if (showsSkeleton()) {
    std::optional<int> single;
    if (!seats) single = AssetLayout::isWideSlot(slot_) ? 320 : 140;
    body_ = new AssetGridSkeleton(AssetLayout::sourceSkeletonCells(spec, slot_, files, model_.listingLoaded()), single,
                                  localized("Loading ") + slotDisplayName(slot_), this);
  } else {
    body_ = seats ? buildSeats(files) : buildSingle(files);
  }
  bodyLayout_->addWidget(body_);
}

QWidget* SourceSlotRow::buildSingle(const std::vector<AssetFile>& files) {
  auto* body = new QWidget(this);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  const bool wide = AssetLayout::isWideSlot(slot_);
  if (!files.empty()) {
    AssetThumbCard::Actions actions;
    if (RegenPromptBuilder::supportsSlot(slot_) && actions_.onRegenSingle) {
      actions.regen = [regen = actions_.onRegenSingle, name = files.front().filename] { regen(std::nullopt, name); };
    }
    auto* card = new AssetThumbCard(model_, slot_, files.front(), AssetThumbCard::Kind::source, std::nullopt,
                                    std::nullopt, std::move(actions), body);
    card->setFixedWidth(wide ? 320 : 140);
    cards_.push_back(card);
    row->addWidget(card);
  } else {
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
    dropText_ = new PlainLabel(zone);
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
  }
  row->addStretch();
  return body;
}

QWidget* SourceSlotRow::buildSeats(const std::vector<AssetFile>& files) {
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("assets-seat-grid"));
  auto* grid = makeAssetGrid(body);
  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  const std::int64_t maxFiles = *spec->maxFiles;
  const SeatAssignment assignment = AssetLayout::assignSeats(files, maxFiles);
  const bool mirrorable = AssetLayout::isMirrorable(model_.platform(), slot_);
  for (std::int64_t seat = 1; seat <= maxFiles; ++seat) {
    const auto it = assignment.seats.find(seat);
    std::optional<AssetFile> file;
    if (it != assignment.seats.end()) file = it->second;
    auto* tile = new SourceSeatTile(model_, slot_, seat, file, maxFiles, mirrorable, actions_,
                                    [this](std::int64_t target) { openImporter(target); }, body);
    tile->setProperty("seatIdentity", QString::fromStdString(model_.seatID(slot_, seat)));
    seats_.push_back(tile);
    if (tile->card()) cards_.push_back(tile->card());
    grid->addWidget(tile);
  }
  for (const auto& extra : assignment.extras) {
    AssetThumbCard::Actions actions;
    if (RegenPromptBuilder::supportsSlot(slot_) && actions_.onRegenSingle) {
      actions.regen = [regen = actions_.onRegenSingle, name = extra.filename] { regen(std::nullopt, name); };
    }
    auto* card = new AssetThumbCard(model_, slot_, extra, AssetThumbCard::Kind::source, std::nullopt, std::nullopt,
                                    std::move(actions), body);
    cards_.push_back(card);
    grid->addWidget(card);
  }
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
