#include "Tidewell/Window/Kit/SkeletonViews.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"

namespace tw {

SkeletonShape::SkeletonShape(int width, int height, int cornerRadius, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {
  setFixedSize(width, height);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SkeletonShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.10f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(rect(), cornerRadius_, cornerRadius_);
}

SkeletonShape* makeSkeletonBar(int width, int height, QWidget* parent) {
  return new SkeletonShape(width, height, height / 2, parent);
}

SkeletonShape* makeSkeletonPill(int width, int height, QWidget* parent) {
  return new SkeletonShape(width, height, height / 2, parent);
}

SkeletonShape* makeSkeletonBadge(int size, int cornerRadius, QWidget* parent) {
  return new SkeletonShape(size, size, cornerRadius, parent);
}

void applySkeletonLook(QWidget* placeholder, const QString& label) {
  placeholder->setAccessibleName(label);
  placeholder->setProperty("twSkeleton", true);
}

QWidget* makeSidebarScanPlaceholder(QWidget* parent) {
  auto* placeholder = new QWidget(parent);
  placeholder->setObjectName(QStringLiteral("sidebar-scan-placeholder"));
  auto* layout = new QVBoxLayout(placeholder);
  layout->setContentsMargins(0, 10, 0, 0);
  layout->setSpacing(2);
  auto* header = new QWidget(placeholder);
  header->setFixedHeight(20);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(8, 0, 8, 0);
  headerLayout->addWidget(makeSkeletonBar(34, 8, header));
  headerLayout->addStretch();
  layout->addWidget(header);
  for (int row = 0; row < 5; ++row) {
    auto* line = new QWidget(placeholder);
    line->setMinimumHeight(24);
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(8, 0, 8, 0);
    lineLayout->setSpacing(8);
    lineLayout->addWidget(makeSkeletonBadge(16, 4, line));
    auto* bar = makeSkeletonBar(70 + 18 * (row % 3), 9, line);
    bar->setObjectName(QStringLiteral("sidebar-scan-placeholder-bar"));
    lineLayout->addWidget(bar);
    lineLayout->addStretch();
    layout->addWidget(line);
  }
  applySkeletonLook(placeholder, QString::fromStdString(localized("Scanning portfolio")));
  return placeholder;
}

QWidget* makeJobRowsSkeleton(QWidget* parent) {
  auto* placeholder = new QWidget(parent);
  placeholder->setObjectName(QStringLiteral("queue-rows-skeleton"));
  auto* layout = new QVBoxLayout(placeholder);
  layout->setContentsMargins(24, 0, 24, 0);
  for (int row = 0; row < 3; ++row) {
    auto* line = new QWidget(placeholder);
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setSpacing(10);
    lineLayout->addWidget(makeSkeletonBadge(28, 7, line));
    lineLayout->addWidget(makeSkeletonBar(140 + 30 * row, 10, line));
    lineLayout->addStretch();
    lineLayout->addWidget(makeSkeletonPill(60, 18, line));
    layout->addWidget(line);
  }
  layout->addStretch();
  applySkeletonLook(placeholder, QString::fromStdString(localized("Loading active jobs")));
  return placeholder;
}

}  // namespace tw
