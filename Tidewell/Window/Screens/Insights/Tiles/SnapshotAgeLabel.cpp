#include "Tidewell/Window/Screens/Insights/Tiles/SnapshotAgeLabel.hpp"

#include <QDateTime>
#include <QLocale>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

namespace tw {

SnapshotAgeLabel::SnapshotAgeLabel(std::string what, QWidget* parent) : QLabel(parent), what_(std::move(what)) {
  setTextFormat(Qt::PlainText);
  setFont(TileLook::caption2());
  timer_.setInterval(60 * 1000);
  connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
  setObjectName(QStringLiteral("snapshot-age"));
  refresh();
}

void SnapshotAgeLabel::setSnapshot(std::optional<Instant> fetchedAt, bool stale) {
  fetchedAt_ = fetchedAt;
  stale_ = stale;
  refresh();
}

void SnapshotAgeLabel::refresh() {
  std::string fetchedText;
  if (fetchedAt_) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(fetchedAt_->time_since_epoch()).count();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms);
    const QLocale locale;
    fetchedText = (locale.toString(when.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" ") +
                   locale.toString(when.time(), QLocale::ShortFormat))
                      .toStdString();
  }
  const auto age = TileTexts::snapshotAge(fetchedAt_, stale_, what_, std::chrono::system_clock::now(), fetchedText);
  if (!age) {
    clear();
    setToolTip({});
    setVisible(false);
    return;
  }
  setText(TileLook::qs(age->text));
  setToolTip(plainToolTip(age->tooltip));
  TileLook::setTone(this, age->stale ? TileTone::orange : TileTone::tertiary);
  setVisible(true);
}

void SnapshotAgeLabel::showEvent(QShowEvent* event) {
  refresh();
  timer_.start();
  QLabel::showEvent(event);
}

void SnapshotAgeLabel::hideEvent(QHideEvent* event) {
  timer_.stop();
  QLabel::hideEvent(event);
}

}  // namespace tw
