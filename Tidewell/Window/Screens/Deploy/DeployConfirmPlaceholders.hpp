#pragma once
// The confirmation sheet's stand-ins while its planner context and inventory are read: the
// selection tree's rows, the Android upload preview and the production selection notice.
class QWidget;

namespace tw {

QWidget* makeSelectionTreeSkeleton(bool android, QWidget* parent);
QWidget* makeUploadPreviewSkeleton(QWidget* parent);
QWidget* makeSelectionLoadingBars(QWidget* parent);

}  // namespace tw
