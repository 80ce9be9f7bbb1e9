// TDocumentLines: the lines of a document window (MasterItems) in order:
// each entry a text and its line, the last one the empty entry row. The
// list view TKelvoList only shows these entries; the posting takes copies of
// them (CopyDocumentEntries). Entries is read freely; lines are added,
// replaced and removed through the members below, which keep the cost and
// quantity totals, the set of line keys and the lines of each code up to
// date, so that accepting a
// line costs the same in a long document as in a short one.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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
  // Inserts a line at `at` (0 .. the entry row's index).
  void InsertLine(int32_t at, const std::string& text, std::shared_ptr<RegItemsProducto> item);
  // Writes `value` into the line at `at` (the same shared record).
  void ModifyLine(int32_t at, const RegItemsProducto& value);
  // Removes the line at `at` (never the entry row).
  void RemoveLine(int32_t at);
  // Back to the entry row alone.
  void Clear();
  // Totals and keys recomputed from Entries: after Entries was replaced as
  // a whole (a load).
  void Recount();

  // Σ round4(CostoReal x Cantidad) and Σ Cantidad over the lines.
  Currency Costo() const { return costo_; }
  Currency Cantidad() const { return cantidad_; }
  // Whether a line holds RandomPosTran `key`.
  bool HoldsKey(int32_t key) const { return keys_.contains(key); }

  // The quantity of `code` already in the list for `warehouse`: the sum over
  // the lines whose DepositoUpdateS is the warehouse and RealCode the code
  // (and DetalleItem the detail unit, when that is 0 or more) of each line
  // not marked SameNodo. `flag` is for descendants.
  Currency InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag) const;
  // The lines of `code`, in no particular order (none: an empty list).
  const std::vector<const RegItemsProducto*>& LinesOfCode(const std::string& code) const;
  // Σ trunc(PesoUnitario x Cantidad) over the lines weighing above 0.
  int32_t GetItemsXCapacidad() const;
  // What the lines sell, line by line: code, unit, warehouse, quantity,
  // prices, line discounts and taxes. Equal texts mean the same sale.
  std::string Huella() const;
  // Copies every persistent field of `source` into `target`, except the
  // attached cost record and sheet line and the history fields after
  // CostoActualAjustado.
  static void AssignNodoItem(const RegItemsProducto& source, RegItemsProducto& target);

 private:
  void Tally(const RegItemsProducto& item, int sign);

  Currency costo_, cantidad_;
  std::unordered_map<int32_t, int32_t> keys_;  // key -> lines holding it
  // RealCode -> its lines; their flags and warehouses are read when asked.
  std::unordered_map<std::string, std::vector<const RegItemsProducto*>> by_code_;
};
