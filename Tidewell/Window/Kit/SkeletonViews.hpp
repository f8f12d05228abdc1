#pragma once
#include <QWidget>

namespace tw {

// A loading placeholder shape: a rounded bar, pill, block or badge in the skeleton fill.
class SkeletonShape final : public QWidget {
 public:
  SkeletonShape(int width, int height, int cornerRadius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int cornerRadius_;
};

SkeletonShape* makeSkeletonBar(int width, int height, QWidget* parent);
SkeletonShape* makeSkeletonPill(int width, int height, QWidget* parent);
SkeletonShape* makeSkeletonBadge(int size, int cornerRadius, QWidget* parent);
// Marks a placeholder group for assistive technology with what is loading.
void applySkeletonLook(QWidget* placeholder, const QString& label);

// The sidebar's placeholder of the apps part before the first scan.
QWidget* makeSidebarScanPlaceholder(QWidget* parent);
// The queue's placeholder rows before its first poll.
QWidget* makeJobRowsSkeleton(QWidget* parent);

}  // namespace tw
