// The cells of a size/colour matrix: one title per cell, built from the
// values of the department's two axes, and the matrix's description from
// the axis titles. Used by the product screen and the stock editor.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// With both axes holding values: "x/y" for every x (outer) and y (inner).
// With one axis empty: the other axis's values in order.
std::vector<std::string> MatrixCellTitles(const std::vector<std::string>& x, const std::vector<std::string>& y);

// "X title/Y title" when both exist, else the two run together.
std::string MatrixDescription(const std::string& x_title, const std::string& y_title);

// The values of an axis stored as a text list, one per line (CR LF or LF);
// empty lines are dropped.
std::vector<std::string> AxisValues(const std::string& stored);

// --- The stored axes ---
// A category keeps each axis as its values in order, each in Windows-1252
// followed by CR LF: no count, no byte-order mark, nothing after the last.
// These two are the one writer and reader of that form; values are UTF-8.

// The stored bytes of an axis. REQUIRES: every value passed AxisValueToAdd.
std::string EncodeAxis(const std::vector<std::string>& values);
// The values of stored bytes (a last value without CR LF still counts;
// empty lines are dropped).
std::vector<std::string> DecodeAxis(std::string_view bytes);

// The longest value an axis holds, in characters.
inline constexpr std::size_t kAxisValueLength = 30;

// The position of the value of `axis` equal to `typed` without its commas,
// regardless of case; -1 when none.
int FindAxisValue(const std::vector<std::string>& axis, std::string_view typed);
// The value `typed` adds to `axis`: commas dropped, cut to 30 characters;
// none when that is empty, already on the axis (regardless of case), or
// holds a control character or one Windows-1252 cannot store.
std::optional<std::string> AxisValueToAdd(const std::vector<std::string>& axis, std::string_view typed);
