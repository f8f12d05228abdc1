#pragma once
#include <QString>

class QWidget;

namespace tw {

// The stand-in of a section not drawn yet: its real title, grey rows and a two-line caption, so
// the page has nearly its final length from the start.
QWidget* makeSettingsSectionSkeleton(const QString& title, int rows, bool tall, QWidget* parent);

// The bar widths of short row i: the label bar and the control block.
int skeletonLabelWidth(int row);
int skeletonControlWidth(int row);

}  // namespace tw
