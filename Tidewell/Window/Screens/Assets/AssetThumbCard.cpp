#include "Tidewell/Window/Screens/Assets/AssetThumbCard.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/FilePanels.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/ImageLightbox.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ThumbnailStore.hpp"
#include "Tidewell/Window/Screens/Assets/AssetDialogs.hpp"
#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"
#include "Tidewell/Window/Screens/Assets/SlotTitle.hpp"

namespace tw {

namespace {

QFont smallMono() {
  return monospacedLike(Theme::captionFont(), 1);
}

QLabel* detailLabel(const QString& text, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(text, parent);
  label->setFont(smallMono());
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

}  // namespace

// ---- Thumbnail ----

AssetThumbView::AssetThumbView(double aspect, QWidget* parent) : QWidget(parent), aspect_(aspect) {
  setObjectName(QStringLiteral("asset-thumbnail"));
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(80);
  setMaximumHeight(130);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int AssetThumbView::heightForWidth(int width) const {
  const double aspect = image_.isNull() ? aspect_ : static_cast<double>(image_.width()) / image_.height();
  return std::clamp(static_cast<int>(width / std::max(aspect, 0.01)), 80, 130);
}

void AssetThumbView::load(const std::optional<std::string>& path) {
  const std::uint64_t load = ++load_;
  image_ = QImage();
  scaled_ = QPixmap();
  unavailable_ = !path;
  update();
  if (!path) return;
  OffGuiRunner::thumbnails().run<std::optional<QImage>>(
      this, "thumbnail", [file = *path](std::stop_token) { return ThumbnailStore::shared().image(file, 360); },
      [this, load](std::optional<QImage> image) {
        if (load != load_) return;
        unavailable_ = !image;
        if (image) image_ = *image;
        scaled_ = QPixmap();
        updateGeometry();
        update();
      });
}

void AssetThumbView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double aspect = image_.isNull() ? aspect_ : static_cast<double>(image_.width()) / image_.height();
  QSizeF size(height() * aspect, height());
  if (size.width() > width()) size = QSizeF(width(), width() / std::max(aspect, 0.01));
  const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  if (image_.isNull()) {
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlpha(unavailable_ ? 20 : 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(target, 4, 4);
    return;
  }
  // Scaled once per size, not on every paint: scrolling a grid of cards repaints them often.
  const QSize shown = target.size().toSize();
  if (scaled_.size() != shown) {
    scaled_ = QPixmap::fromImage(image_.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  painter.drawPixmap(target.topLeft(), scaled_);
}

void AssetThumbView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
  QWidget::mouseReleaseEvent(event);
}

// ---- Card ----

AssetThumbCard::AssetThumbCard(AssetsTabModel& model, const std::string& slot, const AssetFile& file, Kind kind,
                               std::optional<std::int64_t> index, std::optional<std::int64_t> total, Actions actions,
                               QWidget* parent)
    : QWidget(parent), model_(model), slot_(slot), file_(file), kind_(kind), index_(index), total_(total) {
  setObjectName(identifier("card"));
  setAttribute(Qt::WA_StyledBackground, false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);

  auto* header = new QHBoxLayout;
  header->setSpacing(1);
  if (index_) {
    position_ = new PlainLabel(positionText(), this);
    position_->setObjectName(identifier("position"));
    position_->setFont(Theme::captionStrongFont());
    position_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    header->addWidget(position_);
  }
  header->addStretch();
  column->addLayout(header);
  const std::string& name = file_.filename;
  if (actions.regen) {
    header->addWidget(addAction("sparkles", "regen", localized("regenerate this image (opens a prompt for your coding agent)"),
                                localized("Regenerate ") + name, actions.regen, false));
  }
  if (actions.pull) {
    header->addWidget(addAction("square.and.arrow.down", "pull", localized("pull to source (published file stays)"),
                                localized("Pull ") + name + localized(" to source"), actions.pull, true));
  }
  if (actions.push) {
    header->addWidget(addAction("square.and.arrow.up", "push", localized("push to published at the same index"),
                                localized("Push ") + name + localized(" to published"), actions.push, true));
  }
  if (actions.mirror) {
    header->addWidget(addAction("arrow.2.squarepath", "mirror", localized("mirror this file to the other platform"),
                                localized("Mirror ") + name + localized(" to the other platform"), actions.mirror, true));
  }
  header->addWidget(addAction("xmark", "delete", localized("delete"), localized("Delete ") + name,
                              [this] { askDelete(); }, true));

  thumb_ = new AssetThumbView(AssetLayout::fileAspect(file_), this);
  thumb_->setObjectName(identifier("enlarge"));
  thumb_->onClick = [this] { enlarge(); };
  column->addWidget(thumb_);
  thumb_->load(fileURL());

  const auto spec = AssetSlots::spec(model_.platform(), slot_);
  wrongSize_ = AssetLayout::breaksSizeRule(spec, file_);
  auto* details = new QHBoxLayout;
  details->setSpacing(5);
  pixels_ = detailLabel(QString::number(file_.width) + QChar(0x00D7) + QString::number(file_.height),
                        wrongSize_ ? QColor(255, 59, 48) : Theme::secondaryText(), this);
  pixels_->setObjectName(identifier("pixels"));
  details->addWidget(pixels_);
  if (wrongSize_) {
    badge_ = new PlainLabel(QString::fromStdString(localized("wrong size")), this);
    badge_->setObjectName(identifier("wrong-size"));
    badge_->setStyleSheet(QStringLiteral("color: rgb(255, 59, 48); background: rgba(255, 59, 48, 36); "
                                         "border-radius: 6px; padding: 1px 5px; font-weight: 600;"));
    details->addWidget(badge_);
  }
  details->addStretch();
  bytes_ = detailLabel(QString::fromStdString(sizeLabel(file_.bytes)), Theme::tertiaryText(), this);
  details->addWidget(bytes_);
  if (!file_.hash.empty()) {
    hash_ = detailLabel(QString::fromStdString(file_.hash.substr(0, 8)), Theme::tertiaryText(), this);
    hash_->setObjectName(identifier("hash"));
    hash_->setToolTip(plainToolTip(localized("content hash")));
    details->addWidget(hash_);
  }
  column->addLayout(details);

  name_ = new ElidingLabel(QString::fromStdString(file_.filename), Qt::ElideMiddle, this);
  name_->setObjectName(identifier("filename"));
  name_->setFont(smallMono());
  name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  name_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  column->addWidget(name_);
  refresh();
}

QString AssetThumbCard::identifier(const char* verb) const {
  return QString::fromStdString("asset-" + AXID::slug(verb) + "-" + (kind_ == Kind::source ? "source" : "published") +
                                "-" + AXID::slug(slot_) + "-" + AXID::slug(file_.filename));
}

QString AssetThumbCard::positionText() const {
  if (!index_) return {};
  QString text = QStringLiteral("#") + QString::number(*index_);
  if (total_) text += QStringLiteral(" / ") + QString::number(*total_);
  return text;
}

std::optional<std::string> AssetThumbCard::fileURL() const {
  return kind_ == Kind::published ? model_.publishedURL(slot_, file_.filename) : model_.sourceURL(slot_, file_.filename);
}

IconButton* AssetThumbCard::addAction(const char* symbol, const char* verb, const std::string& help,
                                      const std::string& label, std::function<void()> action, bool followsBusy) {
  auto* button = new IconButton(symbol, 12, this);
  button->setObjectName(identifier(verb));
  button->setToolTip(plainToolTip(help));
  button->setAccessibleName(QString::fromStdString(label));
  connect(button, &QAbstractButton::clicked, this, std::move(action));
  if (followsBusy) busyButtons_.push_back(button);
  return button;
}

void AssetThumbCard::refresh() {
  for (auto* button : busyButtons_) button->setEnabled(!model_.busy());
}

void AssetThumbCard::enlarge() {
  const auto url = fileURL();
  if (!url) return;
  ImageLightboxCenter::shared().open({*url, file_.filename}, this);
}

QMenu* AssetThumbCard::buildContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(identifier("menu"));
  const auto url = fileURL();
  if (!url) return menu;
  auto* reveal = menu->addAction(QString::fromStdString(localized("Show in Files")));
  reveal->setObjectName(identifier("reveal"));
  connect(reveal, &QAction::triggered, this, [this, path = *url] { revealInFileManager(model_.services(), path); });
  auto* open = menu->addAction(QString::fromStdString(localized("Open")));
  open->setObjectName(identifier("open"));
  connect(open, &QAction::triggered, this,
          [path = *url] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))); });
  auto* copy = menu->addAction(QString::fromStdString(localized("Copy Path")));
  copy->setObjectName(identifier("copy-path"));
  connect(copy, &QAction::triggered, this,
          [path = *url] { QGuiApplication::clipboard()->setText(QString::fromStdString(path)); });
  return menu;
}

void AssetThumbCard::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = buildContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void AssetThumbCard::askDelete() {
  AssetsTabModel* model = &model_;
  const std::string slot = slot_;
  const std::string filename = file_.filename;
  const bool published = kind_ == Kind::published;
  askToConfirm(this, localized("Delete ") + filename + "?", {}, localized("Delete"), true, identifier("delete-confirm"),
               [model, slot, filename, published] {
                 if (published) {
                   model->deletePublished(slot, {filename});
                 } else {
                   model->deleteSource(slot, filename);
                 }
               });
}

void AssetThumbCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitDetails();
}

// The widest details line that fits: all, then without the hash, then without the byte size.
void AssetThumbCard::fitDetails() {
  const int room = width() - 12;
  const int base = pixels_->sizeHint().width() + (badge_ ? badge_->sizeHint().width() + 5 : 0) + 9;
  const int withBytes = base + bytes_->sizeHint().width();
  const int withHash = withBytes + (hash_ ? hash_->sizeHint().width() + 5 : 0);
  variant_ = withHash <= room ? 0 : withBytes <= room ? 1 : 2;
  if (hash_) hash_->setVisible(variant_ == 0);
  bytes_->setVisible(variant_ <= 1);
}

void AssetThumbCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Theme::windowBackground());
  painter.setPen(QPen(Theme::hairline(), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace tw
