// TBrowserRows: the record browser without its window. It decides which
// fields are shown and how wide (from the field configuration), keeps the
// buffer of the visible rows and formats every cell, reading the table only
// for the rows on screen: nothing ever holds the whole table.
//
// Invariants:
//   1. TabCampo[0][c] is the left pixel of column c, TabCampo[1][c] the field
//      number shown there (negative: a computed column); TabCampo[0][NCampos]
//      is the total width.
//   2. RecordArray[0][r][c] is the text of row r, column c; RecordArray[1][r][0]
//      the key of row r. Both hold MaxRecordBuffer rows.
//   3. Items holds the list's markers: "Data" for a filled row, "$" for a
//      placeholder; in table mode exactly MaxItem of them once filled.
//   4. MarkRec is the position after the last row read; empty after any jump.
//   5. The lookup cache holds one entry per (table, field, code); an empty
//      answer is searched again on the next read, a found one never.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/widgets/new_control.h"
#include "engine/dataset/dataset_states.h"
#include "core/browser/browser_hooks.h"

namespace nuxtor {
class TDataSet;
class TField;
class TNUXTORTable;
}  // namespace nuxtor

// Text widths in the window's font, injected so set-up runs without a display.
struct TTextMeasure {
  std::function<int(std::string_view)> TextWidth;  // pixels of a text
  int FontSize = 8;                                 // the active window's font size
};

// One header section as set-up decides it.
struct TColumnSection {
  std::string Title;
  int Width = 0;
  int MaxWidth = 0;
  int MinWidth = 0;
};

inline constexpr std::string_view kNoFieldsMessage = "No existen campos configurados para este usuario.";
inline constexpr std::string_view kDataMarker = "Data";
inline constexpr std::string_view kPlaceholderMarker = "$";

class TBrowserRows {
 public:
  explicit TBrowserRows(TBrowserHooks& hooks);
  TBrowserRows(const TBrowserRows&) = delete;
  TBrowserRows& operator=(const TBrowserRows&) = delete;

  // ---- Set by the caller before SetUp.
  nuxtor::TNUXTORTable* TableSource = nullptr;      // the open table browsed (required)
  nuxtor::TNUXTORTable* TablePersistent = nullptr;  // its persistent fields say what may show
  const std::vector<TNewControl>* AllowField = nullptr;  // configured controls
  std::string SourceFieldOrigen;  // field giving a row's key; empty: the first field
  std::string ActiveMascara;      // display mask of a "CODIGO" column
  int ActiveMinWidth = 50;
  TTextMeasure Measure;

  // ---- Set-up (the browser's InitForm without its window).
  // Decides the shown fields, their titles, widths, sections and TabCampo.
  // `window_client_width` is the client width of the window passed to
  // InitForm; `window_width` receives its new width (narrowed to the
  // columns, else unchanged). False when no field may be shown (the caller
  // then shows kNoFieldsMessage).
  bool SetUp(int window_client_width, int& window_width);
  // The base of OkVisible: type check, VisiblePersistent, Ok_UserAllow.
  bool OkVisibleBase(int field_number, const std::string& primary_field_name);
  bool VisiblePersistent(const nuxtor::TField& field) const;
  bool Ok_UserAllow(nuxtor::TField& field, const std::string& primary_field_name);
  // The configured title, widths, lengths or decimals flag of a field (modes 0-4).
  std::string FindTitleInfo(std::string_view field_name, int mode) const;
  // The column width of `field` given a configured width `size`.
  int SizeOfField(const nuxtor::TField& field, int size) const;
  // Sizes RecordArray to `rows` rows; MaxRecordBuffer := rows.
  void AsignarLengthArray(int rows);

  // ---- Rows.
  // From the first record of the range: ScrollP 0, MarkRec freed, ReadRecord.
  void LoadRegister(bool append_rows);
  // Reads rows from MarkRec (or the current record) into the buffer.
  void ReadRecord(bool append_rows, int start);
  // Shows the records from 0-based position `first`: RecNo := first + 1.
  void ShowFrom(int first);
  // The last MaxItem records.
  void MoveLastRegistro();
  // Empties (when `clear`) and fills the list with MaxItem placeholders.
  void CleanGridDatos(bool clear, bool enabled);
  // The table's record count (of its range and filter).
  int RecordCount() const;

  // ---- Cell texts.
  // The cell text of field `field_number` on the current record of `dataset`.
  std::string CellText(nuxtor::TDataSet& dataset, int field_number);
  // Mask, item list, lookup or GetSpecialFormat applied to a text.
  std::string ReviewField(nuxtor::TDataSet& dataset, int field_number, const std::string& text);
  // A cell as the record detail shows it: as in the list, but floats,
  // currencies and BCD values always with DecimalAllowMto decimals; trimmed.
  std::string DetailText(nuxtor::TDataSet& dataset, int field_number);
  std::string ProcessMascara(const nuxtor::TField& field, std::string text) const;
  static std::string ProcessMemo(std::string_view text);
  // Code + "-" for the six tables whose lookups show their code.
  static std::string IncludeCodigo(std::string_view table, const std::string& code);
  // The lookup text of kind-11 entry `control` for `code`.
  std::string LookupText(const TNewControl& control, nuxtor::TField& field, const std::string& code);
  // Fills row `row` of RecordArray from the current record of `dataset`.
  void FormatRow(nuxtor::TDataSet& dataset, int row);
  // Whether column `column` is drawn right-aligned.
  bool RightAligned(int column) const;

  // ---- State.
  TBrowserHooks& Hooks;
  int NCampos = 0;
  int MaxItem = 16;         // visible rows
  int MaxRecordBuffer = 0;  // rows of the buffer (this browser's own)
  int ScrollP = 0;
  double RealWidth = 0;
  std::array<std::vector<int>, 2> TabCampo;
  std::array<std::vector<int>, 2> IndexKey;
  std::array<std::vector<std::vector<std::string>>, 2> RecordArray;
  std::vector<TColumnSection> Sections;
  std::vector<std::string> Items;  // list markers
  bool ListEnabled = false;
  nuxtor::TBookmark MarkRec;
  std::vector<int> FieldTag;  // per field: AllowField position (kinds 4, 5, 11) or -1
  int LookupFinds = 0;        // searches of lookup tables (for tests)
  // Called before a row is appended to a locked list (DisabledLocked).
  std::function<void()> OnUnlock;

 private:
  std::string KeyOf(nuxtor::TDataSet& dataset) const;
  const TNewControl* FirstEntry(std::string_view field_name) const;
  int DecimalsFor(nuxtor::TDataSet& dataset, const nuxtor::TField& field);
  const std::string& NumberFormat(int decimals);

  static constexpr int kFlagUnknown = -2;
  static constexpr int kFlagNone = -1;
  std::vector<int> decimals_flag_;           // per field: its decimals flag field, kFlagNone, or unknown
  std::vector<std::string> number_formats_;  // "%100.dN" by decimals

  std::unordered_map<std::string, std::string> lookup_cache_;  // (table, field, code) -> text
  std::string lookup_key_;                                      // the key being looked up
};
