// The item editor's stock checks: the entry row's quantity against the
// source warehouse, the detailed-unit stock of a product, and the parts of
// a composite line.
#include <QComboBox>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/stock_lookup.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Goes through Currency so that the stock comparisons below are not made on raw floating values.
Currency AmountOf(nuxtor::TDataSet& table, const char* field) {
  return Currency::FromDouble(table.FieldByName(field)->AsFloat());
}

// Puts the products table back on its row on every path.
class TBookmarkGuard {
 public:
  // A closed or empty table gives no bookmark, and the destructor then leaves the cursor alone.
  explicit TBookmarkGuard(nuxtor::TNUXTORTable& table) : table_(table) {
    if (table_.Active() && !table_.IsEmpty()) mark_ = table_.GetBookmark();
  }
  ~TBookmarkGuard() {
    // The destructor may run while another exception is unwinding, where a second one would end
    // the program, so a failed return to the row is dropped.
    try {
      if (mark_ && table_.Active()) table_.GotoBookmark(*mark_);
    } catch (...) {
    }
  }
  TBookmarkGuard(const TBookmarkGuard&) = delete;
  TBookmarkGuard& operator=(const TBookmarkGuard&) = delete;

 private:
  nuxtor::TNUXTORTable& table_;
  std::optional<nuxtor::TBookmark> mark_;
};

}  // namespace

// The method only ever sets ok to true. The caller must pass it in as false, because a missing
// product row or a shortage simply leaves it untouched.
void TKelvoTrasladosForm::CheckExistenciaItems(Currency quantity, bool& ok) {
  TKelvoLookupCombo* chosen = FromCodeSelected ? EditCode : EditDescripcion;
  nuxtor::TNUXTORTable* products = chosen->LookupTable();
  if (products == nullptr || !products->Active() || products->IsEmpty()) return;
  const std::string code = products->FieldByName("FI_CODIGO")->AsString();
  const int32_t kind = products->FieldByName("FI_CLASIFICACION")->AsInteger();
  Currency available;
  Currency in_list;
  const int chosen_entry = SelectDescripcion->currentIndex();
  // A chosen entry with a node is checked against its own stock and the lines holding that same
  // entry. Otherwise the product's InternalExist is used, with -1 standing for no entry.
  if (SelectDescripcion->isVisible() && chosen_entry >= 0 && chosen_entry < SelectItems.Count() &&
      SelectItems.Entries()[chosen_entry].Node) {
    available = SelectItems.Entries()[chosen_entry].Node->Existencia;
    in_list = InsideTheList(code, chosen_entry, DepParticularOrigen, false);
  } else {
    available = InternalExist;
    in_list = InsideTheList(code, -1, DepParticularOrigen, false);
  }
  // With 10 available and 4 already in the list, a quantity of 6 passes and 7 does not. Kinds
  // other than 0 and 3 pass whatever the stock.
  if (available - in_list >= quantity || (kind != 0 && kind != 3)) {
    ok = true;
    return;
  }
  if (!WarmingExist) return;
  std::string warehouse;
  DepositoOrigenTransaccion(warehouse);
  // The figure shown is what remains after the lines already entered, not the warehouse's full
  // stock.
  MessageDlg(AvisoExistenciaText(Settings().NameExistencia, ShowExistencia, warehouse, available - in_list),
             mtWarning, mbOK);
  if (AllowNegative) ok = true;
}

// Adds up the detailed units of the visible stock rows for one product and warehouse; no matching
// row gives zero.
double TKelvoTrasladosForm::FindFixedDetalle(const std::string& code, int32_t warehouse) {
  nuxtor::TNUXTORTable& stock = Modules().InventarioFiles.FT_INVDEPO;
  stock.Refresh();
  // Taken before the index and range change, so that what it keeps is the caller's state.
  TTableStateGuard guard(stock);
  stock.SetIndexName("");
  const nuxtor::TKeyValues key{nuxtor::Variant(kTipoExistencia), nuxtor::Variant(code), nuxtor::Variant(warehouse)};
  stock.SetRange(key, key);
  Currency total;
  for (stock.First(); !stock.Eof(); stock.Next())
    if (stock.FieldByName("FT_VISIBLE")->AsBoolean()) total += AmountOf(stock, "FT_EXISTENCIADETALLADA");
  return total.ToDouble();
}

// Answers true without looking at stock when the part is not in the products table or its kind is
// neither 0 nor 3. It moves the products cursor and searches under whatever index the caller has
// set.
bool TKelvoTrasladosForm::ParteDisponible(const std::string& part, Currency per_unit) {
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  if (!products.FindKey({nuxtor::Variant(part)})) return true;
  const int32_t kind = products.FieldByName("FI_CLASIFICACION")->AsInteger();
  if (kind != 0 && kind != 3) return true;
  // Without a current line the check falls back to the form's source warehouse and a quantity of
  // one.
  const int32_t warehouse = NodosProducto ? NodosProducto->DepositoUpdateS : DepParticularOrigen;
  const Currency line_quantity = NodosProducto ? NodosProducto->Cantidad : Currency::FromInteger(1);
  const Currency capacity = AmountOf(products, "FI_CAPACIDAD");
  Currency detailed;
  const Currency stock = Stock().FindExistencia(detailed, false, true, warehouse, part, "", 0);
  // A part can be used up by its own lines and by composites already in the list, so both are
  // counted.
  Currency in_list = InsideTheList(part, -1, warehouse, false) + Currency::FromInteger(InsideCompuesto(part, warehouse));
  if (capacity > Currency::FromInteger(1)) {
    const Currency detailed_in_list = InsideTheList(part, -1, warehouse, true);
    nuxtor::TNUXTORTable& fixed = Modules().SistemaFiles.FX_FIXED;
    Currency detailed_stock;
    // If the table is closed or has no row for the part, the detailed stock stays zero.
    if (fixed.Active()) {
      TTableStateGuard fixed_guard(fixed);
      fixed.SetIndexName("");
      if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(part)}))
        detailed_stock = AmountOf(fixed, "FX_EXISTENCIADETALLADA");
    }
    in_list += ExcesoEnUnidades(detailed_in_list, detailed_stock, capacity);
  }
  // With 20 in stock and 5 in the list, a part needed 3 times per unit allows a line of 5 (15
  // against 15) but not of 6 (18).
  return stock - in_list >= per_unit * line_quantity;
}

// Walks the product's current composition and stops at the first part that falls short. A closed
// table or a product without parts passes.
bool TKelvoTrasladosForm::CheckExistenciaNormal(const std::string& code) {
  nuxtor::TNUXTORTable& parts = Modules().InventarioFiles.FC_COMPUESTOS;
  if (!parts.Active()) return true;
  parts.Refresh();
  TTableStateGuard guard(parts);
  parts.SetIndexName("FI_KEYPARTE");
  parts.SetRange({nuxtor::Variant(code)}, {nuxtor::Variant(code)});
  for (parts.First(); !parts.Eof(); parts.Next()) {
    if (!parts.FieldByName("FC_VISIBLE")->AsBoolean()) continue;
    if (!ParteDisponible(parts.FieldByName("FC_CODIGOP")->AsString(), AmountOf(parts, "FC_CANTIDAD"))) return false;
  }
  return true;
}

// Same walk over the parts stored with one document line, found by the document's autoincrement
// and the line's serial, so later changes to the composition do not matter.
bool TKelvoTrasladosForm::CheckExistenciaPartes(int32_t autoincrement, int32_t serial) {
  nuxtor::TNUXTORTable& parts = Modules().DataModuleTrans.FTI_PARTES;
  if (!parts.Active()) return true;
  parts.Refresh();
  TTableStateGuard guard(parts);
  parts.SetIndexName("");
  parts.SetRange({nuxtor::Variant(autoincrement), nuxtor::Variant(serial)},
                 {nuxtor::Variant(autoincrement), nuxtor::Variant(serial)});
  for (parts.First(); !parts.Eof(); parts.Next()) {
    if (!ParteDisponible(parts.FieldByName("FDC_CODEPARTE")->AsString(), AmountOf(parts, "FDC_CANTIDADPRODUCTO")))
      return false;
  }
  return true;
}

bool TKelvoTrasladosForm::OkExistenciasDeCompuestos(const std::string& code, int32_t autoincrement, int32_t serial) {
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  if (!products.Active()) return true;
  products.Refresh();
  Modules().SistemaFiles.FX_FIXED.Refresh();
  // Declared before the state guard and therefore destroyed after it: the table's state is dealt
  // with first and the cursor is moved back last.
  TBookmarkGuard mark(products);
  TTableStateGuard guard(products);
  // ParteDisponible calls FindKey on this table without choosing an index, so it has to be set
  // here.
  products.SetIndexName("");
  return Settings().AllowDetallePartes ? CheckExistenciaPartes(autoincrement, serial) : CheckExistenciaNormal(code);
}
