// TRangeTableEditor: the data of the range-table editor (a stepped table of
// up to 15 ranges and a result per range), without its window. It keeps
// the table of record (Ventas), the working copy the window shows (Data),
// and the record's second table (Cobros), which has no tab: loaded, kept
// and written back unchanged.
//
// Invariants:
//  1. Data and Ventas meet only in Show (Data := Ventas) and Accept
//     (Ventas := Data): closing the window otherwise discards the edit.
//  2. After RebuildData the filled rows lead, every to value is at least
//     the previous one and every from value at most its own to value;
//     results are never touched.
//  3. SaveData writes nothing until the window has been shown once
//     (HasShow), so an instance never shown leaves the stored table as it
//     is. Nothing of this class clears HasShow again.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/money.h"
#include "core/range_table_record.h"

namespace nuxtor {
class TDataSet;
}

// The consistency pass of a stepped table's day or value columns: walking
// rows 1 to 14, the first row whose to value is below the previous row's,
// or below its own from value, clears from and to of itself and of every
// later row (the result columns are never touched).
void RebuildRanges(std::array<Currency, kTablaRows>& desde, std::array<Currency, kTablaRows>& hasta);
// Proposes a range after RebuildRanges. Without `from_previous`: when
// row's to value is positive, the next row's empty from takes it and its
// empty to keeps the same width. With it: `row` is filled the same way
// from the row above. A from value past its to value clears that to.
void ProposeRange(std::array<Currency, kTablaRows>& desde, std::array<Currency, kTablaRows>& hasta, int row,
                  bool from_previous);

class TRangeTableEditor {
 public:
  using Column = std::array<Currency, kTablaRows>;

  // The working copy shown by the grids.
  Column DataDesde{}, DataHasta{}, DataResult{};
  // The table of record and the record's second table.
  Column VentasDesde{}, VentasHasta{}, VentasResult{};
  Column CobrosDesde{}, CobrosHasta{}, CobrosResult{};
  bool CheckPorcentaje = true;  // "Comisión en Porcentaje": results are percentages
  bool CheckUtilidad = true;    // "Utilidad en Porcentaje": ranges are percentages
  bool ApplyInt = false;        // the range columns take whole numbers
  bool InsideHelp = false;      // read-only display
  bool HasShow = false;         // shown at least once since creation

  // The record's tables and flags from the named BLOB field of the
  // table's current row (a shorter BLOB reads as zeros past its end).
  // Raises the dataset's error for a missing field.
  void LoadData(nuxtor::TDataSet& table, std::string_view field);
  // Once shown: the BLOB rewritten whole from the flags, Ventas and Cobros.
  // REQUIRES: the row is in insert or edit state. Raises like LoadData.
  void SaveData(nuxtor::TDataSet& table, std::string_view field) const;
  void Load(const RegTablasToleran& record);
  RegTablasToleran Record() const;
  // All nine columns zero, both flags on.
  void CleanForm();

  // The window is shown: HasShow, and the working copy from Ventas.
  void Show();
  // "&Aceptar": Ventas from the working copy.
  void Accept();

  // The consistency pass over the working copy (invariant 2).
  void RebuildData();
  // RebuildData, then proposes a range: from_previous fills `row` from the
  // row above, otherwise the row below from `row`.
  void CheckValue(int row, bool from_previous);

  // The result column's title: "% Comisión" or MonedaLocal + " Comisión".
  std::string ResultTitle() const;
};
