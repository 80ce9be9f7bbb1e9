/*
 * Answers layout, typing and movement questions from plain values, keeping no state between calls.
 * The grid supplies the sizes, the cell's text and the current position, and applies the result
 * itself.
 */
#include "documents/worksheets/worksheet_grid_rules.h"

#include <algorithm>
#include <cstdlib>

std::vector<int> TWorksheetGridRules::SectionWidths(const std::vector<int>& designed, int header_width,
                                                    double max_code_share) {
  std::vector<int> widths = designed;
  if (widths.empty()) return widths;
  widths[0] = std::min(widths[0], static_cast<int>(header_width * max_code_share));
  int sum = 0;
  for (int width : widths) sum += width;
  // Also guards the division below against a zero sum.
  if (sum == header_width || sum <= 0) return widths;
  const int difference = header_width - sum;
  const int magnitude = std::abs(difference);
  for (size_t i = 1; i < widths.size(); ++i) {
    // Shares are measured against the sum that includes column 0, whose part is left for the
    // remainder. Designed 300, 100, 100 in a header of 1000: column 0 is capped at 200, the others
    // grow by 150 to 250, and the remaining 300 splits 60 and 240, giving 260, 490, 250.
    const int share = static_cast<int>(static_cast<double>(widths[i]) / sum * magnitude);
    widths[i] += difference > 0 ? share : -share;
  }
  int now = 0;
  for (int width : widths) now += width;
  const int remainder = header_width - now;
  if (remainder > 0) {
    widths[0] += static_cast<int>(remainder * 0.2);
    if (widths.size() > 1) widths[1] += static_cast<int>(remainder * 0.8);
  }
  return widths;
}

bool TWorksheetGridRules::AcceptKey(const TCellState& cell, char key) {
  // Tested before Backspace, so an unmanaged detail cell refuses that too.
  if (cell.DetailColumn && !cell.ManagedDetail) return false;
  if (key == '\b') return true;
  const size_t separator = cell.Text.find(cell.Separator);
  if (key == cell.Separator) return cell.Decimals && separator == std::string::npos;
  if (key < '0' || key > '9') return false;
  // Only digits going after the separator are limited: with two decimals, "1.25" takes a digit at
  // cursor 1 but not at cursor 4.
  if (separator != std::string::npos && cell.Cursor > static_cast<int>(separator)) {
    const int decimals = static_cast<int>(cell.Text.size() - separator - 1);
    if (decimals >= cell.DecimalAllowCtd) return false;
  }
  return true;
}

TWorksheetGridRules::TCell TWorksheetGridRules::Move(const TGrid& grid, TCell from, TKey key) {
  // Zero for an empty sheet, which keeps the clamp's bounds in order.
  const int last_row = std::max(0, grid.Rows - 1);
  auto row = [&](int r) { return std::clamp(r, 0, last_row); };
  TCell to = from;
  switch (key) {
    case TKey::Enter:
      if (from.Column == 0) {
        to.Column = 1;
      } else if (from.Column == 1) {
        to.Column = grid.FirstEditable;
      } else if (from.Column < grid.Columns - 1) {
        // Past the last column Enter wraps to the next row's first editable cell: with 7 columns
        // and FirstEditable 4, row 2 column 6 leads to row 3 column 4. On the last row it stays
        // put.
        to.Column = from.Column + 1;
      } else if (from.Row < last_row) {
        to = {from.Row + 1, grid.FirstEditable};
      }
      break;
    case TKey::Up:
      // Up climbs a row only from these two columns; from the others it steps one column left,
      // undoing Enter.
      if (from.Column == grid.FirstEditable || from.Column == 0) {
        to.Row = row(from.Row - 1);
      } else {
        to.Column = from.Column == 1 ? 0 : from.Column - 1;
      }
      break;
    case TKey::Down:
      to.Row = row(from.Row + 1);
      break;
    case TKey::PageUp:
      to.Row = row(from.Row - grid.VisibleRows);
      break;
    case TKey::PageDown:
      to.Row = row(from.Row + grid.VisibleRows);
      break;
    case TKey::Home:
      to.Row = 0;
      break;
    case TKey::End:
      to.Row = last_row;
      break;
  }
  return to;
}
