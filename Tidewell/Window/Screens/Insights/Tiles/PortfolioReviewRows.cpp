#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioReviewRows.hpp"

#include "TWDomain/Reviews/ReviewAccessHint.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

namespace tw {

PortfolioReviewRows::PortfolioReviewRows(PortfolioReviewSnapshot snapshot, QObject* parent)
    : QAbstractListModel(parent), snapshot_(std::move(snapshot)) {
  std::size_t reviews = 0;
  for (const AppReviewBucket& bucket : snapshot_.apps) reviews += bucket.android.size() + bucket.ios.size() + 3;
  rows_.reserve(reviews);
  for (std::size_t bucket = 0; bucket < snapshot_.apps.size(); ++bucket) {
    const AppReviewBucket& app = snapshot_.apps[bucket];
    rows_.push_back({Kind::app, bucket, {}, 0});
    for (std::size_t index = 0; index < app.android.size(); ++index) rows_.push_back({Kind::review, bucket, "android", index});
    for (std::size_t index = 0; index < app.ios.size(); ++index) rows_.push_back({Kind::review, bucket, "ios", index});
    if (app.androidError) rows_.push_back({Kind::error, bucket, "android", 0});
    if (app.iosError) rows_.push_back({Kind::error, bucket, "ios", 0});
  }
}

int PortfolioReviewRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

std::string PortfolioReviewRows::errorText(const Row& row) const {
  const AppReviewBucket& app = snapshot_.apps[row.bucket];
  return (row.platform == "android" ? app.androidError : app.iosError).value_or(std::string());
}

std::optional<std::string> PortfolioReviewRows::hint(const Row& row) const {
  return ReviewAccessHint::hint(errorText(row),
                                row.platform == "android" ? ReviewAccessHint::Store::play : ReviewAccessHint::Store::appStore);
}

QVariant PortfolioReviewRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& entry = row(index.row());
  const AppReviewBucket& app = snapshot_.apps[entry.bucket];
  const auto text = [](const std::string& value) { return QString::fromStdString(value); };
  if (role == kindRole) return static_cast<int>(entry.kind);
  switch (entry.kind) {
    case Kind::app:
      if (role == Qt::DisplayRole) return text(app.appId);
      return {};
    case Kind::review: {
      const ReviewInboxItem& review = (entry.platform == "android" ? app.android : app.ios)[entry.review];
      if (role == Qt::DisplayRole) return text(review.body);
      if (role == identifierRole) return text("inbox-review-row-" + AXID::stableHash(review.reviewId));
      if (role == starsRole) return text(TileTexts::reviewStars(review.rating));
      if (role == badgeRole) return text(entry.platform == "android" ? "Play" : "App Store");
      return {};
    }
    case Kind::error:
      if (role == Qt::DisplayRole) return text(errorText(entry));
      if (role == Qt::ToolTipRole) return plainToolTip(errorText(entry));
      if (role == hintRole) {
        const auto found = hint(entry);
        return found ? QVariant(text(*found)) : QVariant();
      }
      return {};
  }
  return {};
}

std::optional<PortfolioInboxState> PortfolioReviewRows::choice(int index) const {
  if (index < 0 || index >= rowCount() || row(index).kind != Kind::review) return std::nullopt;
  const Row& entry = row(index);
  const AppReviewBucket& app = snapshot_.apps[entry.bucket];
  return PortfolioInboxState{app.appId, entry.platform, entry.platform == "android" ? app.android : app.ios, std::nullopt};
}

}  // namespace tw
