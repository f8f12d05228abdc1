#pragma once
// The loading placeholders of the tiles' bodies and of the plan sheet's table, as skeleton
// pieces laid out for a width.
#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

class QWidget;

namespace tw::TileSkeletons {

// A big count, its unit and a right-hand column of `trailingLines` short bars (64, then 48 wide).
SkeletonShapes::Pieces count(int trailingLines, double width);
// `rows` short list rows whose name bars shorten down the list (96, 78, 60, ...); at most six.
SkeletonShapes::Pieces rows(int rows, double width);
// The plan table's eight column titles' row is drawn by the sheet; these are its six bar rows.
SkeletonShapes::Pieces planTable(double width);
// The width of a bar of the plan placeholder: column width times the cycling factor, at least 10.
double planBarWidth(int column, int row);

QWidget* makeCount(int trailingLines, QWidget* parent);
QWidget* makeRows(int rows, QWidget* parent);

}  // namespace tw::TileSkeletons
