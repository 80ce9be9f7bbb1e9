// The sales entry window's stock hooks: the quantity check at acceptance,
// the quantities already in the document, the committed stock of other
// operations, lines taken from earlier documents cut to the stock, the
// stock of the price options and the package list (Ctrl+H). The rules are
// TSalesStock's.
#include <QApplication>
#include <QComboBox>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/stock_lookup.h"
#include "documents/sales/kelvo_help_empaque_form.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/price_engine.h"
#include "documents/sales/sales_stock.h"
#include "engine/dataset/nuxtor_table.h"

// The last two arguments change places on the way: TSalesStock takes the flag, as 1 or 0, before
// the warehouse.
Currency TKelvoVentasForm::InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag) {
  return TSalesStock::InsideTheList(Lines, code, detail, flag ? 1 : 0, warehouse);
}

// An index outside the grid throws from at(). A row without an item answers false and leaves
// RemoveOrden as it was.
bool TKelvoVentasForm::IsOrdenCompra(bool& RemoveOrden, int index, bool whole) {
  const RegItemsProducto* line = Lines.Entries.at(static_cast<size_t>(index)).Item.get();
  if (line == nullptr) return false;
  bool partial = false;
  const bool answer = TSalesStock::IsOrdenCompra(SourceOperacion, *line, whole, RemoveOrden, partial);
  // The mark is set here and not cleared, so one partial line is enough for the whole load.
  if (partial) DeleteAfterLoadPartial = true;
  return answer;
}

// The fraction is dropped, not rounded: 2.75 parts count as 2.
int TKelvoVentasForm::InsideCompuesto(const std::string& code, int warehouse) {
  // The framework counts whole parts here.
  return static_cast<int>(
      (TSalesStock::InsideCompuesto(ItemsCompuesto, Lines, code, warehouse).Scaled() / Currency::kScale));
}

// Reads the row the stock table stands on, so the caller must have placed it on the product first.
// A closed or empty table gives zero.
Currency TKelvoVentasForm::ExistenciaEnOtrasOperaciones() {
  nuxtor::TNUXTORTable& stock = Modules().InventarioFiles.FT_INVDEPO;
  if (!stock.Active() || stock.IsEmpty()) return Currency();
  return TSalesStock::ExistenciaEnOtrasOperaciones(stock.FieldByName("FT_EXISTENCIAPEDIDO")->AsCurrency(),
                                                   stock.FieldByName("FT_EXISTENCIAAPARTADA")->AsCurrency(),
                                                   IncluirExistPedidos, IncluirExistApartada);
}

// ok is set to true on acceptance and is not touched otherwise, so the caller must pass it in as
// false to see a refusal.
void TKelvoVentasForm::CheckExistenciaItems(Currency quantity, bool& ok) {
  const RegItemsProducto* current = SelectedLine();
  // The selected line is passed along only while it is being modified. A resulting quantity of
  // zero or less needs no stock and is accepted at once.
  quantity = CantidadAProbar(SourceOperacion, current != nullptr && current->IsModify ? current : nullptr, quantity);
  if (quantity <= Currency()) {
    ok = true;
    return;
  }
  TKelvoLookupCombo* chosen = FromCodeSelected ? EditCode : EditDescripcion;
  nuxtor::TNUXTORTable* products = chosen->LookupTable();
  if (products == nullptr || !products->Active() || products->IsEmpty()) return;
  const std::string code = products->FieldByName("FI_CODIGO")->AsString();
  TStockCheckInput in;
  in.Quantity = quantity;
  in.Kind = products->FieldByName("FI_CLASIFICACION")->AsInteger();
  int32_t variant = -1;
  const int entry = SelectDescripcion->currentIndex();
  // The order of the tests keeps entry inside the list before it is used as an index. Without a
  // usable detail, the product's own stock serves and variant stays at -1.
  if (!SelectDescripcion->isHidden() && entry >= 0 && entry < SelectItems.Count() && SelectItems.Entries()[entry].Node) {
    in.Available = SelectItems.Entries()[entry].Node->Existencia;
    variant = entry;
  } else {
    in.Available = InternalExist;
  }
  const int32_t warehouse = DepParticularOrigen;
  in.InList = InsideTheList(code, variant, warehouse, false) +
              TSalesStock::InsideCompuesto(ItemsCompuesto, Lines, code, warehouse);
  in.LooseInList = InsideTheList(code, variant, warehouse, true);
  const std::vector<TRegDetallePrecios>& options = Engine().DetallePrecios;
  TSalesStock::GetExistDetallada(options, in.LooseStock, in.LooseCapacity);
  in.CantidadPromocion = TSalesStock::CantidadPromocion(options, Engine().ItemIndex);
  // Without a selected loose option, both option fields keep their defaults.
  if (const TRegDetallePrecios* option = Engine().Selected(); option != nullptr && option->EsDetallada) {
    in.OptionLoose = true;
    in.OptionCapacity = option->UndCapacidad;
  }
  const TStockCheckResult result = TSalesStock::CheckExistenciaItems(in);
  if (result.Passes) {
    ok = true;
  } else {
    // The notice and the decision are separate: WarmingExist governs the message, AllowNegative
    // whether the line goes in.
    if (WarmingExist) {
      std::string name;
      DepositoOrigenTransaccion(name);
      MessageDlg(AvisoExistenciaVentasText(Settings().NameExistencia, ShowExistencia, name, result.Remaining),
                 mtWarning, mbOK);
    }
    if (!AllowNegative) return;
    ok = true;
  }
  // The minimum stock warns; it never refuses the line.
  if ((in.Kind != 0 && in.Kind != 3) || ExistenciaMinima <= 0) return;
  Currency in_warehouse;
  const Currency total =
      Stock().FindTotalExistencia(IncluirExistPedidos, IncluirExistApartada, in_warehouse, warehouse, false, code, "");
  // Stays at zero when the fixed table is closed or has no row for the product.
  Currency minimo;
  nuxtor::TNUXTORTable& fixed = Modules().SistemaFiles.FX_FIXED;
  if (fixed.Active()) {
    TTableStateGuard guard(fixed);
    fixed.SetIndexName("");
    if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}))
      minimo = Currency::FromDouble(fixed.FieldByName("FX_EXISTENCIAMINIMA")->AsFloat());
  }
  // The stock left after this line is what is compared: with a total of 20, 5 already in the
  // document and 4 typed, it is 11.
  if (TSalesStock::WarningExistencia(minimo, ExistenciaMinima, total - in.InList - quantity))
    MessageDlg(kExistenciaCercaMinimo, mtWarning, mbOK);
}

// A product without nodes passes with no check. Otherwise the amounts are only repacked for
// TSalesStock, which decides.
bool TKelvoVentasForm::OkChequeo(nuxtor::TNUXTORTable&, bool keep, Currency& available, Currency& in_list,
                                 Currency& detailed, Currency& detailed_in_list, Currency capacity) {
  if (!NodosProducto) return true;
  TChequeoInput in;
  in.NegativeAllowed = keep;
  in.ProductCapacity = capacity;
  in.LooseInList = detailed_in_list;
  in.LooseStock = detailed;
  in.InList = in_list;
  in.Stock = available;
  return TSalesStock::OkChequeo(*NodosProducto, in);
}

// InternalExist, passed here, is the stock that CheckExistenciaItems uses when no detail is
// chosen.
void TKelvoVentasForm::RebuildExistenciaVentas() {
  TSalesStock::RebuildExistenciaVentas(Engine().DetallePrecios, ShowExistencia, false, InternalExistDet,
                                       InternalExist);
}

// Works only while the quantity field has the focus and no list is dropped down, so the key does
// nothing elsewhere in the window.
void TKelvoVentasForm::ActiveCapacity() {
  if (QApplication::focusWidget() != EditCantidad || _DropDown) return;
  TKelvoLookupCombo* chosen = FromCodeSelected ? EditCode : EditDescripcion;
  nuxtor::TNUXTORTable* products = chosen->LookupTable();
  if (products == nullptr || !products->Active() || products->IsEmpty()) return;
  const Currency capacity = products->FieldByName("FI_CAPACIDAD")->AsCurrency();
  // A package of one unit, or of none, offers nothing to choose from.
  if (capacity <= Currency() || capacity == Currency::FromInteger(1)) return;
  TKelvoHelpEmpaqueForm help(this);
  help.NCapacidad = capacity;
  help.LoadCapacidad();
  // Esc keeps the typed quantity; a closed list gives its choice.
  if (help.exec() == mrOk) {
    const Currency chosen = help.Chosen();
    // A choice of zero or less leaves the typed quantity in place.
    if (chosen > Currency()) EditCantidad->SetInitText(chosen);
  }
  EditCantidad->SetInitText(EditCantidad->Value());
  EditCantidad->setFocus();
}
