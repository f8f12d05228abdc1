#pragma once
// What the tiles' sheets share: the header row (title, summary, close), the coloured outcome
// banners and the footer's Close button.
#include <QColor>

#include <functional>
#include <string>

#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tw::TileSheetFrame {

// Title, then the summary (objectName given), a flexible space and the close button that rejects.
QHBoxLayout* header(QDialog* sheet, const std::string& title, const std::string& summary, const char* summaryName,
                    int spacing = 10);
// A symbol and text on the tone at 10 % (none: no symbol).
QWidget* banner(const char* symbol, TileTone tone, const std::string& text, const char* name, QWidget* parent);
QPushButton* closeButton(QDialog* sheet, QWidget* parent);
QWidget* divider(QWidget* parent);

}  // namespace tw::TileSheetFrame
