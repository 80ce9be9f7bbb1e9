// The item editor's decisions that need no window: which buttons of the
// tool panel are enabled, the document's cost and item count, the filter
// texts of its look-ups, the texts of its stock warning and the whole
// packages a composite's detailed units take. TKelvoTrasladosForm applies
// them to its controls.
#pragma once

#include <optional>
#include <string>

#include "core/document_records.h"
#include "core/money.h"
#include "core/startup/user_options.h"

struct TTransaccionData;

// What the enabling of the tool panel depends on.
struct TBotonesInput {
  int Count = 1;              // entries of the item list, the entry row's placeholder included
  bool RowVisible = false;    // the entry row is open
  bool RowHasCode = false;    // its code field is not empty
  bool DropDownCode = false;  // the code look-up is dropped down
  bool EnableEdits = true;
  bool NoBlockItem = false;
  bool AllowNewCode = false;
  bool AllowNegative = false;
};

struct TBotonesState {
  bool Borrar = false, Insertar = false, Totalizar = false, Guardar = false, Consolidar = false, Detalle = false;
  // The source warehouse's look-up; empty: left as it is (negative stock
  // allowed, so it may change at any time).
  std::optional<bool> DepositoSource;
};

TBotonesState BotonesState(const TBotonesInput& in);

// The document's cost and item count as the status shows them.
struct TCostoStatus {
  Currency Costo;     // Σ round4(CostoReal x Cantidad)
  Currency Cantidad;  // Σ Cantidad
  std::string LabelCosto;  // "%20.dN", trimmed
  std::string LabelItems;  // "Items: " + the quantity
};

// The full recomputation over `entries`; the window shows the running
// totals of its lines through the second form, which only formats them.
TCostoStatus CostoStatus(const TDocumentEntries& entries, int amount_decimals);
TCostoStatus CostoStatus(Currency costo, Currency cantidad, int amount_decimals);

// The warehouse look-ups' filter: only active warehouses with `status_d`.
std::string FiltroDepositos(bool status_d);
// The product look-ups' filter: active products (all without `status_p`)
// with warehouse control, products and assemblies only, then `sub_filter`.
std::string FiltroProductos(bool status_p, const std::string& sub_filter);

// "La cantidad supera la <name> Disponible.\r" and, with `show_stock`,
// "Disponible en <warehouse>: <difference>".
std::string AvisoExistenciaText(const std::string& name_existencia, bool show_stock, const std::string& warehouse,
                                Currency difference);

// The whole units `detailed_in_list` detailed units take beyond
// `detailed_stock`, in packages of `capacity` (rounded up); 0 when they
// fit or the capacity is not above 1.
Currency ExcesoEnUnidades(Currency detailed_in_list, Currency detailed_stock, Currency capacity);

// The 32 entry flags of a kind's policy into the document's option fields
// (0 and 1 inverted into StatusD and StatusP), the same positions in every
// kind.
void ApplyEntryFlags(const TOptionFlags& flags, TTransaccionData& data);
// The user options every document window keeps (item limit, key field,
// copies, default quantity, ...).
void ApplyUsersOtros(const RegUsersOtros& options, TTransaccionData& data);

// The most characters a look-up's edit takes for a field listed `width`
// wide: a width of 0 (or less) sets no limit, as the layouts mean it.
int LookupMaxLength(int width);
