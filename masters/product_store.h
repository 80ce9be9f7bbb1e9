// TProductStore: what the product screen reads and writes of a product
// besides its own row, with no display: the running-totals row of SFixed
// ("B", code: statistics, cost record, stock figures), the stock total from
// the warehouse rows, the composite costs rebuilt when a part's average cost
// changes, and the serials left over by a product that stopped handling
// them.
//
// Invariants:
//  1. The snapshot taken at load holds every field of the row, BLOBs by
//     their bytes: a save finds any change made meanwhile by another
//     station, and never overwrites it (SaveFixed answers Changed, after
//     refreshing the stock total).
//  2. Nothing here starts a transaction or shows anything: the product's
//     save runs these inside its own, and asks and tells around it.
//  3. A write that fails raises, with the pending SFixed row cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/money.h"
#include "inventory/editors/product_editors.h"

namespace nuxtor {
class TNUXTORTable;
}

inline constexpr const char* kFixedProductType = "B";

// The row as loaded: every field's bytes in order ("found" is false when
// there was no row).
struct TFixedSnapshot {
  bool Found = false;
  std::vector<uint8_t> Bytes;
  // The bytes of field `index` as loaded (a BLOB's content, another
  // field's text; empty when null): what was read once is not read again.
  std::vector<uint8_t> FieldBytes(int index) const;
};

// What LoadFixed reads.
struct TFixedData {
  TFixedSnapshot Snapshot;
  RegCostos Costos;                 // working form
  std::vector<uint8_t> Statistics;  // 8,568 bytes, or empty when skipped
  TStockFigures Stock;
};

// What SaveFixed writes.
struct TFixedSave {
  bool Including = false;
  std::string Code;
  std::vector<uint8_t> Statistics;
  RegCostos Costos;  // working form
  TStockFigures Stock;
  bool ListEnabled = false;  // the stock editor lists the product's lines
  Currency Capacidad;        // FI_CAPACIDAD
};

// The initial-stock figures of a product no document has moved yet.
struct TInitialCost {
  Currency CostoInicialInv;         // FX_COSTOINICIALINV
  Currency InventarioInicialCosto;  // FI_INVENTARIOINICIALCOSTO: whole units
};
// With the stock editor's lines (T their cost): u = T / stock, d = u /
// capacity, cost = detail × d + T; else W = stock × average cost, d = (W /
// stock) / capacity, cost = detail × d + W. Each division by 0 gives 0.
TInitialCost InitialCost(const TStockFigures& stock, Currency capacidad, bool list_enabled, Currency costo_promedio);

class TProductStore {
 public:
  // The tables must be open and outlive the store.
  struct TTables {
    nuxtor::TNUXTORTable* Fixed = nullptr;       // SFixed
    nuxtor::TNUXTORTable* Stock = nullptr;       // SinvDep
    nuxtor::TNUXTORTable* Serials = nullptr;     // Sseriales
    nuxtor::TNUXTORTable* Composites = nullptr;  // Scompuesto
  };
  explicit TProductStore(TTables tables) : t_(tables) {}

  // Reads the product's row afresh; a missing row leaves `data` empty
  // (Found false) and the figures zero.
  TFixedData LoadFixed(const std::string& code, bool skip_statistics);

  enum class TSaveResult { Saved, Changed };
  // Include: fills the row the caller appended. Modify: edits the row when
  // it equals the snapshot, or appends one when there was none at load and
  // still is none; otherwise refreshes the stock total and answers Changed
  // (message 69 after the commit).
  TSaveResult SaveFixed(const TFixedSave& save, const TFixedSnapshot& snapshot);

  // The sum of the product's warehouse stock written into FX_EXISTENCIA
  // when it differs; answers the sum.
  Currency UpdateExistencias(const std::string& code);

  // Part `part`'s new average cost `x` carried into every composite using
  // it. `recalc` recomputes a composite's prices from its cost record
  // (raises when it cannot: no composite cost without its prices).
  void UpdateCostosCompuesto(const std::string& part, Currency x, const std::function<void(RegCostos&)>& recalc);

  // The serial rows (type 2) of the product.
  int CountSerials(const std::string& code);
  // Deletes them; `progress` after each.
  void DeleteSerials(const std::string& code, const std::function<void()>& progress = {});

  // The snapshot of the current SFixed row.
  static TFixedSnapshot Snapshot(nuxtor::TNUXTORTable& fixed);

  // Makes the next find on `table` see what other processes wrote. Under
  // strict change detection every find already takes the read lock and
  // rereads the table's header, so there is nothing to do.
  static void SeeOthersChanges(nuxtor::TNUXTORTable& table);

 private:
  bool FindFixed(const std::string& code);
  TTables t_;
};

// The price recomputation of a composite through the calculator's model
// (the headless sequence).
void RecalcCompositePrices(RegCostos& record);
