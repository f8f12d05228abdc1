#pragma once
// The small views both Store panels share: the header row, the fetched-age label, the syncing
// line, the sync-error and rate-limit banners, and the screenshot-order section.
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"

class QLabel;
class QPushButton;
class QTimer;

namespace tw {

class InlineNotice;

using StoreClock = std::function<Instant()>;

// Lets a label of outside text be narrower than its longest word, so it never widens the panel.
void keepNarrow(QLabel* label);

// Symbol badge, title, wrapped subtitle, a row of facts, and the panel's buttons kept whole.
QWidget* makeStorePanelHeader(const std::string& title, const std::string& subtitle, const char* systemImage,
                              QColor tint, QWidget* meta, QWidget* actions, QWidget* parent);

// How old the shown state is, redrawn once a minute; red when never fetched or older than a day,
// orange past `staleAfter` seconds.
class FetchedAgeLabel final : public QWidget {
 public:
  enum class Level { fresh, stale, critical };
  static constexpr int redrawMs = 60'000;

  FetchedAgeLabel(std::optional<Instant> fetchedAt, double staleAfter, StoreClock clock = {}, QWidget* parent = nullptr);

  static Level level(const std::optional<Instant>& fetchedAt, double staleAfter, Instant now);
  Level level() const { return level_; }
  QString text() const;
  // Redraws with the clock's time now; the timer calls it.
  void redraw();

 private:
  std::optional<Instant> fetchedAt_;
  double staleAfter_;
  StoreClock clock_;
  Level level_ = Level::critical;
  QLabel* icon_;
  QLabel* text_;
};

// A spinner and a line of text on the neutral panel.
QWidget* makeSyncingNotice(const std::string& text, QWidget* parent);

// The last sync failed: the hint or "The last sync failed", the error (readable, at most 400
// characters) and a button that copies the whole raw error.
class SyncErrorBanner final : public QWidget {
 public:
  static constexpr int copiedResetMs = 1500;
  SyncErrorBanner(std::string error, bool parseAsc, std::optional<std::string> hint, QWidget* parent = nullptr);

  bool copied() const { return copied_; }
  InlineNotice* notice() const { return notice_; }

 private:
  void copy();
  void setCopied(bool copied);

  std::string error_;
  bool copied_ = false;
  InlineNotice* notice_;
  QPushButton* copyButton_;
};

// Counts down to the next allowed sync once a second, and hides once it is allowed.
class RateLimitBanner final : public QWidget {
 public:
  RateLimitBanner(Instant nextSyncAt, std::string store, StoreClock clock = {}, QWidget* parent = nullptr);

  // The remaining whole seconds at the last tick; 0 when hidden.
  long long remaining() const { return remaining_; }
  QString titleText() const;
  void tick();

 private:
  Instant nextSyncAt_;
  std::string store_;
  StoreClock clock_;
  long long remaining_ = 0;
  QLabel* title_ = nullptr;
  QWidget* notice_ = nullptr;
  QTimer* timer_;
};

// Whether each screenshot display type is in order on App Store Connect, sorted by type.
QWidget* makeScreenshotOrderSection(const std::map<std::string, bool>& order, const std::optional<Instant>& verifiedAt,
                                    QWidget* parent);

}  // namespace tw
