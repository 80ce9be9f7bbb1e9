/*
 * Looks up one product or one associated code in the company's tables and hands back plain values,
 * so the import never touches a table itself. FindProduct reads the product row first and then its
 * cost record, keyed by the code just found. A closed product or code table counts as not found.
 */
#include "documents/worksheets/collector_catalog.h"

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

std::optional<TCollectorProduct> TCollectorTables::FindProduct(const std::string& key, bool by_reference) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  if (!products.Active()) return std::nullopt;
  TCollectorProduct product;
  {
    // The guard lives only for this block, so the product table is handed back before the cost
    // table is moved.
    TTableStateGuard guard(products);
    products.SetIndexName(by_reference ? "FI_KEYREFERENCIA" : "");
    if (!products.FindKey({Variant(key)})) return std::nullopt;
    product.Codigo = products.FieldByName("FI_CODIGO")->AsString();
    product.Descripcion = products.FieldByName("FI_DESCRIPCION")->AsString();
    product.Clasificacion = products.FieldByName("FI_CLASIFICACION")->AsInteger();
    product.Seriales = products.FieldByName("FI_SERIALES")->AsBoolean();
  }
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (fixed.Active()) {
    TTableStateGuard guard(fixed);
    fixed.SetIndexName("");
    // The code comes from the row, not from `key`, which may be a reference. With no cost record
    // or a null image the product is still returned, at cost 0.
    if (fixed.FindKey({Variant("B"), Variant(product.Codigo)})) {
      nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
      if (!field.IsNull()) {
        RegCostos costs = CostosFromImage(field.AsBytes());
        ReadFixedCostos(costs);
        product.CostoPromedio = costs.CostoPromedioBs;
      }
    }
  }
  return product;
}

bool TCollectorTables::FindAssociated(const std::string& code, std::string& product, std::string& lot) {
  TNUXTORTable& codes = modules_.InventarioFiles.FDB_CODEBAR;
  if (!codes.Active()) return false;
  TTableStateGuard guard(codes);
  codes.SetIndexName("");
  if (!codes.FindKey({Variant(code)})) return false;
  product = codes.FieldByName("FBARRA_PRODUCTO")->AsString();
  lot = codes.FieldByName("FBARRA_LOTETALLA")->AsString();
  return true;
}
