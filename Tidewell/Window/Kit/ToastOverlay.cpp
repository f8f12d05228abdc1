#include "Tidewell/Window/Kit/ToastOverlay.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {

namespace {

const char* toastSymbol(ToastTone tone) {
  switch (tone) {
    case ToastTone::info: return "info.circle";
    case ToastTone::ok: return "checkmark.circle";
    case ToastTone::warn: return "exclamationmark.triangle";
    case ToastTone::err: return "exclamationmark.octagon";
  }
  return "info.circle";
}

QString toastTint(ToastTone tone) {
  switch (tone) {
    case ToastTone::info: return QStringLiteral("rgb(0,122,255)");
    case ToastTone::ok: return QStringLiteral("rgb(52,199,89)");
    case ToastTone::warn: return QStringLiteral("rgb(255,149,0)");
    case ToastTone::err: return QStringLiteral("rgb(255,59,48)");
  }
  return QStringLiteral("rgb(0,122,255)");
}

}  // namespace

ToastOverlay::ToastOverlay(std::shared_ptr<ToastCenter> center, QWidget* parent)
    : QWidget(parent), center_(std::move(center)) {
  setObjectName(QStringLiteral("toast-overlay"));
  bubbles_ = new QVBoxLayout(this);
  bubbles_->setContentsMargins(0, 0, 0, 0);
  bubbles_->setSpacing(8);
  parent->installEventFilter(this);
  observer_ = center_->addObserver([this] { rebuild(); });
  rebuild();
}

ToastOverlay::~ToastOverlay() { center_->removeObserver(observer_); }

void ToastOverlay::rebuild() {
  while (auto* item = bubbles_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& toast : center_->toasts()) {
    auto* bubble = new QFrame(this);
    bubble->setObjectName(QStringLiteral("toast-") + QString::number(toast.id));
    bubble->setProperty("toastId", QVariant::fromValue<qulonglong>(toast.id));
    bubble->setFixedWidth(320);
    bubble->setStyleSheet(QStringLiteral("QFrame { background: palette(base); border: 1px solid rgba(0,0,0,30);"
                                         " border-radius: 10px; }"));
    auto* layout = new QHBoxLayout(bubble);
    layout->setContentsMargins(12, 10, 8, 10);
    auto* icon = new PlainLabel(bubble);
    icon->setPixmap(symbolIcon(toastSymbol(toast.tone)).pixmap(18, 18));
    icon->setStyleSheet(QStringLiteral("border: none; color: %1;").arg(toastTint(toast.tone)));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* title = new PlainLabel(QString::fromStdString(toast.title), bubble);
    title->setObjectName(QStringLiteral("toast-title"));
    title->setStyleSheet(QStringLiteral("border: none; font-weight: 600;"));
    title->setWordWrap(true);
    texts->addWidget(title);
    if (toast.detail) {
      auto* detail = new PlainLabel(QString::fromStdString(*toast.detail), bubble);
      detail->setObjectName(QStringLiteral("toast-detail"));
      detail->setStyleSheet(QStringLiteral("border: none; color: palette(placeholder-text);"));
      detail->setWordWrap(true);
      detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
      texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    auto* close = new QPushButton(QStringLiteral("×"), bubble);
    close->setObjectName(QStringLiteral("toast-close"));
    close->setFlat(true);
    close->setFixedSize(20, 20);
    const auto id = toast.id;
    connect(close, &QPushButton::clicked, this, [this, id] { center_->dismiss(id); });
    layout->addWidget(close, 0, Qt::AlignTop);
    bubble->installEventFilter(this);
    bubbles_->addWidget(bubble);
  }
  setVisible(!center_->toasts().empty());
  place();
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    place();
  } else if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
    const auto id = watched->property("toastId");
    if (id.isValid()) center_->setHovered(id.toULongLong(), event->type() == QEvent::Enter);
  }
  return QWidget::eventFilter(watched, event);
}

void ToastOverlay::place() {
  adjustSize();
  const auto* host = parentWidget();
  move(host->width() - width() - 16, host->height() - height() - 16 - 26);
  raise();
}

}  // namespace tw
