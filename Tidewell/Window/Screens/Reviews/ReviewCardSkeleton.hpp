#pragma once
class QWidget;

namespace tw {

// The placeholder of a review card while reviews are fetched; `index` varies two widths so that
// neighbouring placeholders differ.
QWidget* makeReviewCardSkeleton(int index, QWidget* parent);

}  // namespace tw
