// TDocumentLines: the lines of a document window (MasterItems) in order:
// each entry a text and its line, the last one the empty entry row. The
// list view TKelvoList only shows these entries; the posting takes copies of
// them (CopyDocumentEntries).
#pragma once

#include <cstdint>
#include <string>

#include "core/document_records.h"
#include "core/money.h"

class TDocumentLines {
 public:
  // Only the entry row.
  TDocumentLines() { Clear(); }

  TDocumentEntries Entries;

  // Entries, the entry row included.
  int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
  // Adds a line before the entry row.
  void AddLine(const std::string& text, std::shared_ptr<RegItemsProducto> item);
  // Back to the entry row alone.
  void Clear();

  // The quantity of `code` already in the list for `warehouse`: the sum over
  // the lines whose DepositoUpdateS is the warehouse and RealCode the code
  // (and DetalleItem the detail unit, when that is 0 or more) of each line
  // not marked SameNodo. `flag` is for descendants.
  Currency InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag) const;
  // Σ trunc(PesoUnitario x Cantidad) over the lines weighing above 0.
  int32_t GetItemsXCapacidad() const;
  // Copies every persistent field of `source` into `target`, except the
  // attached cost record and sheet line and the history fields after
  // CostoActualAjustado.
  static void AssignNodoItem(const RegItemsProducto& source, RegItemsProducto& target);
};
