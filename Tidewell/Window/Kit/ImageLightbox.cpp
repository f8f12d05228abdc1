#include "Tidewell/Window/Kit/ImageLightbox.hpp"

#include <QEvent>
#include <QImageIOHandler>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ThumbnailStore.hpp"

namespace tw {

namespace {

constexpr int allocationLimitMB = 256;

bool rotatesQuarter(const QImageReader& reader) {
  return (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
}

}  // namespace

// ---- The holder ----

ImageLightboxCenter& ImageLightboxCenter::shared() {
  static auto* center = new ImageLightboxCenter;
  return *center;
}

void ImageLightboxCenter::open(const Item& item, QWidget* anchor) {
  if (item_ == item && view_) return;
  item_ = item;
  QWidget* window = anchor ? anchor->window() : nullptr;
  if (view_ && view_->parentWidget() != window) {
    view_->deleteLater();
    view_ = nullptr;
  }
  if (!view_ && window) {
    view_ = new ImageLightboxView(window);
    connect(view_, &QObject::destroyed, this, [this, dying = view_] {
      if (view_ == dying) view_ = nullptr;
    });
  }
  if (view_) view_->showItem(item);
  Q_EMIT changed();
}

void ImageLightboxCenter::close() {
  if (!item_) return;
  item_.reset();
  if (view_) {
    view_->deleteLater();
    view_ = nullptr;
  }
  Q_EMIT changed();
}

// ---- Decoding ----

std::optional<QSize> ImageLightboxView::readPixelSize(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
  if (rotatesQuarter(reader)) size.transpose();
  return size;
}

std::optional<QImage> ImageLightboxView::decodeFull(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(true);
  reader.setAllocationLimit(allocationLimitMB);
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > maxDecodePixels) {
    reader.setScaledSize(size.scaled(maxDecodePixels, maxDecodePixels, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

// ---- The view ----

ImageLightboxView::ImageLightboxView(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("image-lightbox"));
  setAttribute(Qt::WA_StyledBackground, false);
  setFocusPolicy(Qt::StrongFocus);
  window->installEventFilter(this);
  setGeometry(window->rect());

  close_ = new QPushButton(this);
  close_->setObjectName(QStringLiteral("lightbox-close"));
  close_->setIcon(QIcon(Theme::tintedSymbol("xmark", QColor(255, 255, 255, 230), 15)));
  close_->setFixedSize(40, 40);
  close_->setToolTip(plainToolTip(localized("Close (esc)")));
  close_->setAccessibleName(QString::fromStdString(localized("Close")));
  close_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(10, 11, 13, 209); border: 1px solid "
                                       "rgba(255, 255, 255, 46); border-radius: 4px; }"
                                       "QPushButton:hover { border-color: rgba(255, 255, 255, 89); }"));
  connect(close_, &QPushButton::clicked, this, [] { ImageLightboxCenter::shared().close(); });

  caption_ = new PlainLabel(this);
  caption_->setObjectName(QStringLiteral("lightbox-caption"));
  caption_->setFont(Theme::fixedPitchFont());
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setStyleSheet(QStringLiteral("color: white;"));

  failure_ = new PlainLabel(this);
  failure_->setObjectName(QStringLiteral("lightbox-failure"));
  failure_->setAlignment(Qt::AlignCenter);
  failure_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 204);"));
  failure_->hide();
}

void ImageLightboxView::showItem(const ImageLightboxCenter::Item& item) {
  item_ = item;
  preview_.reset();
  full_.reset();
  shown_.reset();
  shownFromFull_ = false;
  fullFailed_ = false;
  pixelSize_.reset();
  requestedShown_ = QSize();
  requestedFromFull_ = false;
  failure_->hide();
  caption_->setText(QString::fromStdString(item.filename));
  const std::uint64_t load = ++load_;
  // The size first (a cheap header read), then a small preview and the full image, all off the
  // GUI thread on the image pool; an answer for an item no longer shown is dropped.
  OffGuiRunner::thumbnails().run<std::optional<QSize>>(
      this, "size", [path = item.path](std::stop_token) { return readPixelSize(path); },
      [this, load](std::optional<QSize> size) {
        if (load != load_) return;
        pixelSize_ = size;
        update();
      });
  OffGuiRunner::thumbnails().run<std::optional<QImage>>(
      this, "preview", [path = item.path](std::stop_token) { return ThumbnailStore::shared().image(path, 360); },
      [this, load](std::optional<QImage> image) {
        if (load != load_ || full_) return;
        preview_ = std::move(image);
        requestShown();
        update();
      });
  OffGuiRunner::thumbnails().run<std::optional<QImage>>(
      this, "full", [path = item.path](std::stop_token) { return decodeFull(path); },
      [this, load](std::optional<QImage> image) {
        if (load != load_) return;
        fullFailed_ = !image;
        full_ = std::move(image);
        requestShown();
        if (fullFailed_) {
          failure_->setText(QString::fromStdString(localized("could not decode ") + item_->filename));
          failure_->show();
        }
        update();
      });
  setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus();
  update();
}

QRect ImageLightboxView::imageRect() const {
  const QRect area(static_cast<int>(width() * 0.04), static_cast<int>(height() * 0.04), static_cast<int>(width() * 0.92),
                   static_cast<int>(height() * 0.92));
  QSize size;
  if (full_) {
    size = full_->size();
  } else if (preview_) {
    size = preview_->size();
  } else if (pixelSize_) {
    size = *pixelSize_;
  } else {
    return {};
  }
  size.scale(area.size(), Qt::KeepAspectRatio);
  return QRect(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height());
}

void ImageLightboxView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 209));
  const QRect target = imageRect();
  caption_->setGeometry(16, height() - 16 - 24, width() - 32, 24);
  close_->move(width() - 16 - close_->width(), 16);
  failure_->setGeometry(rect().adjusted(40, 40, -40, -40));
  if (fullFailed_ || target.isEmpty()) return;
  // Pictures are scaled off the GUI thread to the size shown: first the small preview, then the
  // full image. A resize shows the old one stretched, unsmoothed, until its new size is in.
  if (!shown_) {
    requestShown();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 30));
    painter.drawRoundedRect(target, 4, 4);
    return;
  }
  painter.fillRect(target, Theme::windowBackground());
  if (shown_->size() == target.size()) {
    painter.drawImage(target.topLeft(), *shown_);
  } else {
    requestShown();
    painter.drawImage(target, *shown_);
  }
  painter.setPen(Theme::hairline());
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(target.adjusted(0, 0, -1, -1));
}

void ImageLightboxView::requestShown() {
  const std::optional<QImage>& source = full_ ? full_ : preview_;
  if (!source) return;
  const bool fromFull = full_.has_value();
  const QSize size = imageRect().size();
  if (size.isEmpty() || (size == requestedShown_ && fromFull == requestedFromFull_)) return;
  requestedShown_ = size;
  requestedFromFull_ = fromFull;
  const std::uint64_t load = load_;
  OffGuiRunner::thumbnails().run<QImage>(
      this, "shown",
      [image = *source, size](std::stop_token) {
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      },
      [this, load, fromFull](QImage scaled) {
        if (load != load_ || (shownFromFull_ && !fromFull)) return;
        shown_ = std::move(scaled);
        shownFromFull_ = fromFull;
        update();
      });
}

bool ImageLightboxView::paletteOpen() const {
  const auto* palette = window()->findChild<QWidget*>(QStringLiteral("command-palette"));
  return palette && palette->isVisible();
}

void ImageLightboxView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && !paletteOpen()) {
    ImageLightboxCenter::shared().close();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool ImageLightboxView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    requestShown();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tw
