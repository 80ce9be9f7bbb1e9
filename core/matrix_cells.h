// The cells of a size/colour matrix: one title per cell, built from the
// values of the department's two axes, and the matrix's description from
// the axis titles. Used by the product screen and the stock editor.
#pragma once

#include <string>
#include <vector>

// With both axes holding values: "x/y" for every x (outer) and y (inner).
// With one axis empty: the other axis's values in order.
std::vector<std::string> MatrixCellTitles(const std::vector<std::string>& x, const std::vector<std::string>& y);

// "X title/Y title" when both exist, else the two run together.
std::string MatrixDescription(const std::string& x_title, const std::string& y_title);

// The values of an axis stored as a text list, one per line (CR LF or LF);
// empty lines are dropped.
std::vector<std::string> AxisValues(const std::string& stored);
