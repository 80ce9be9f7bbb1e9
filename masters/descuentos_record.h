// RegTablasDescuento: a prompt-payment discount table, up to 15 ranges of
// days with two discounts each (percentages or local-currency amounts),
// stored whole as a 488-byte image in one BLOB field of its owner's row (a
// customer, a supplier, the company configuration). Receivables and
// payments read the same layout.
//
// Image, little-endian, no header:
//   0  Porcent        the discounts are percentages (byte 0 or 1)
//   1  seven bytes, always 0
//   8  EjesDescuento  15 rows of 32 bytes, row i at 8 + 32 i: Eje1 (from
//      days), Eje2 (to days), EjeZ (first discount), EjeZ1 (second), each
//      a signed 64-bit integer holding the value × 10,000.
// A row whose to-days are 0 ends the table; rows not in use are zero.
//
// TDescuentosTable is the editor's data without its window: the four
// columns of the table on screen and the rules of typing into them.
// Invariants:
//  1. No cell is negative; in percentage mode no discount exceeds 100 (a
//     discount larger than the payment is refused).
//  2. SaveData writes nothing until the window has been shown once
//     (HasShow): an owner that never showed it leaves its field as stored.
//     Nothing here clears HasShow again.
//  3. After RebuildData the filled ranges lead, every to value is at least
//     the previous one and every from value at most its own to value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/money.h"
#include "core/range_table_record.h"

namespace nuxtor {
class TDataSet;
}

inline constexpr std::size_t kRegTablasDescuentoSize = 488;

struct RegTablasDescuento {
  bool Porcent = false;
  std::array<EjesTabla, kTablaRows> EjesDescuento{};

  bool operator==(const RegTablasDescuento&) const = default;
};

// The record an image holds: a shorter image reads as if padded with
// zeros, bytes past 488 are ignored, a flag byte other than 0 is true.
RegTablasDescuento TablasDescuentoFromImage(std::span<const uint8_t> image);
// The 488-byte image: flag 0 or 1, padding zero.
std::array<uint8_t, kRegTablasDescuentoSize> TablasDescuentoImage(const RegTablasDescuento& record);

class TDescuentosTable {
 public:
  using Column = std::array<Currency, kTablaRows>;
  enum TColumn { kDesde = 0, kHasta = 2, kResult = 3, kResult2 = 5 };  // grid columns

  Column DescuentoDesde{}, DescuentoHasta{}, DescuentoResult{}, DescuentoResult2{};
  bool CheckPorcentaje = true;  // "Descuento en Porcentaje"
  bool InsideHelp = false;      // read-only instance
  bool HasShow = false;         // shown at least once since creation

  void Load(const RegTablasDescuento& record);
  RegTablasDescuento Record() const;
  // The record of the named BLOB field of the table's current row (at most
  // 488 bytes read). Raises the dataset's error for a missing field.
  void LoadData(nuxtor::TDataSet& table, std::string_view field);
  // Once shown (invariant 2): the field rewritten as exactly 488 bytes.
  // REQUIRES: the row is in insert or edit state; the caller posts it.
  void SaveData(nuxtor::TDataSet& table, std::string_view field) const;
  // Every cell zero, percentages on.
  void CleanForm();

  // A cell of an editable column typed as `text` (the column's mask: whole
  // days of up to four digits, or an amount with the amount decimals; an
  // empty cell is 0). False, and the cell unchanged, for text that is not
  // such a value or breaks invariant 1.
  bool SetCell(TColumn column, int row, std::string_view text);
  Currency Cell(TColumn column, int row) const;

  // Invariant 3 over the day columns.
  void RebuildData();
  // Automatic completion on `row` of the to-days column, after RebuildData:
  // mode 0 proposes the next row from this one, mode 1 this row from the
  // previous one.
  void CheckValue(int mode, int row);

  // "% Descuento" or MonedaLocal + " Descuento".
  std::string DiscountTitle() const;

 private:
  Column& Of(TColumn column);
};
