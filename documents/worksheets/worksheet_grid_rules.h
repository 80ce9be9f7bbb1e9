// TWorksheetGridRules: the display-free rules of the worksheet grid: the
// column widths the header is laid out with, the keys a quantity cell
// accepts, and where Enter, the arrows and the paging keys move the current
// cell. The grid window only applies them.
#pragma once

#include <string>
#include <vector>

class TWorksheetGridRules {
 public:
  // ---- Widths (ResizeGrid steps 1 to 3).
  // `designed` are the widths of the column titles (the five leading digits
  // of HeaderTitle). Column 0 takes at most the integer part of
  // header_width × max_code_share; when the sum differs from the header,
  // every column after the first grows or shrinks by its truncated share of
  // the difference, and what the truncation leaves short goes 20 % to
  // column 0 and 80 % to column 1 (integer parts).
  static std::vector<int> SectionWidths(const std::vector<int>& designed, int header_width,
                                        double max_code_share = 0.2);

  // ---- Keys of a quantity cell (DbDescripcionKeyPress).
  struct TCellState {
    std::string Text;        // the cell's text with any selection already taken out
    int Cursor = 0;          // where the key would go, 0 to Text's length
    bool Decimals = false;   // FA_EXISTENCIADECIMAL of the row
    int DecimalAllowCtd = 2;
    bool DetailColumn = false;    // the "Detallada" column
    bool ManagedDetail = false;   // FA_MANAGEDETALLADO of the row
    char Separator = '.';         // the locale's decimal separator
  };
  // Whether `key` (a character, or '\b' for Backspace) reaches the cell.
  // A digit past the allowed decimals is dropped and the text kept (one
  // stray key never turns a count into 0).
  static bool AcceptKey(const TCellState& cell, char key);
  // The text a cell keeps on leaving it: "0" for an empty one.
  static std::string ExitText(const std::string& text) { return text.empty() ? "0" : text; }

  // ---- Moves (DbCodeKeyDown and ProcessReturn).
  enum class TKey { Enter, Up, Down, PageUp, PageDown, Home, End };
  struct TCell {
    int Row = 0;
    int Column = 0;
    bool operator==(const TCell&) const = default;
  };
  struct TGrid {
    int Rows = 0;           // rows of the sheet
    int VisibleRows = 0;    // rows the grid shows at once
    int Columns = 0;        // TitElementos
    int FirstEditable = 4;  // FirstControl's column
  };
  // The cell `key` moves to from `from`; a move past either end stays on
  // the first or last row.
  static TCell Move(const TGrid& grid, TCell from, TKey key);
};
