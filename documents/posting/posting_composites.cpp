// Composite products in a posting: the cost a purchased (or charged) part
// carries into every composite that holds it.
#include <string>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::TIndexRestore;

namespace {

// The SFixed "B" row of `product` found (the cursor on it).
bool FindFixedB(TNUXTORTable& fixed, const std::string& product) {
  return fixed.FindKey({Variant("B"), Variant(product)});
}

}  // namespace

void PostingRun::UpdateCostoCompuestosCompras(int32_t index, bool force) {
  if (!UpdateCostCompuesto && !force) return;
  const std::string part = Line(index).RealCode.str();
  const Currency cost = NewCosto;
  TNUXTORTable& composites = modules_.InventarioFiles.FC_COMPUESTOS;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!composites.Active()) return;
  TIndexRestore restore_composites(composites);
  TIndexRestore restore_fixed(fixed);
  composites.SetIndexName("FI_KEYCOSTOS");
  fixed.SetIndexName("");
  fixed.Refresh();
  composites.Refresh();
  if (!FindFixedB(fixed, part)) return;
  const nuxtor::TKeyValues key{Variant(part)};
  composites.SetRange(key, key);
  struct TCancelRange {
    TNUXTORTable& table;
    ~TCancelRange() {
      try {
        table.CancelRange();
      } catch (...) {
      }
    }
  } cancel_range{composites};
  const RegCostos kept = CostosProducto;
  for (composites.First(); !composites.Eof(); composites.Next()) {
    if (!composites.FieldByName("FC_VISIBLE")->AsBoolean()) continue;
    const std::string composite = composites.FieldByName("FC_CODIGOC")->AsString();
    if (!FindFixedB(fixed, composite)) continue;
    Currency old, quantity;
    composites.Edit();
    try {
      old = composites.FieldByName("FC_LASTCOSTO")->AsCurrency();
      quantity = composites.FieldByName("FC_CANTIDAD")->AsCurrency();
      composites.FieldByName("FC_LASTCOSTO")->SetAsCurrency(cost);
      composites.Post();
    } catch (...) {
      if (composites.State() == nuxtor::dsEdit) composites.Cancel();
      throw;
    }
    fixed.Edit();
    try {
      ReadCostosProducto();
      RegCostos& c = CostosProducto;
      c.CostoAnteriorBs = c.CostoActualBs;
      c.CostoActualBs = c.CostoPromedioBs - old * quantity + cost * quantity;
      c.CostoPromedioBs = c.CostoActualBs;
      if (UpdatePrecCompuesto) {
        CalculalosPreciosManteniendoMargen(false, index);
      } else {
        posting::MargenesSobre(c, c.CostoPromedioBs);
      }
      WriteCostosProducto();
      fixed.Post();
    } catch (...) {
      if (fixed.State() == nuxtor::dsEdit) fixed.Cancel();
      CostosProducto = kept;
      throw;
    }
  }
  CostosProducto = kept;
}
