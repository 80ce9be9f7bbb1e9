/*
 * Settles which currency and exchange factor a supplier document uses, and which header controls
 * show. ActiveGroupMonedas first resets everything to the local currency, then looks up the
 * supplier's currency and picks a combo item. GroupMonedaClick derives the operation currency and
 * the factor controls from ItemIndex, so it has to run after the index is set. BuscarMoneda
 * supplies rows from an open table.
 */
#include "documents/purchases/purchase_currency.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/whole_number.h"
#include "engine/dataset/nuxtor_table.h"

std::optional<TMonedaCompra> BuscarMoneda(nuxtor::TNUXTORTable& monedas, const std::string& code) {
  const std::optional<int32_t> number = WholeNumber(TrimI(code, false, '\0'));
  // A code that is not a number, or a closed table, ends the search before the table is touched.
  if (!number || !monedas.Active()) return std::nullopt;
  monedas.SetIndexName("");
  monedas.Refresh();
  // A successful search leaves the table on the matching row, which the field reads below depend
  // on.
  if (!monedas.FindKey({nuxtor::Variant(*number)})) return std::nullopt;
  TMonedaCompra row;
  row.Code = monedas.FieldByName("FM_CODE")->AsInteger();
  row.Descripcion = monedas.FieldByName("FM_DESCRIPCION")->AsString();
  row.Simbolo = monedas.FieldByName("FM_SIMBOLO")->AsString();
  row.Factor = monedas.FieldByName("FM_FACTOR")->AsCurrency();
  row.Status = monedas.FieldByName("FM_STATUS")->AsBoolean();
  return row;
}

int32_t PurchaseCurrency::LocalCode() const { return WholeNumber(TrimI(CodigoMonedaLocal, false, '\0')).value_or(0); }

void PurchaseCurrency::RewriteLabel() {
  LabelFactordeCambio = "Factor de Cambio Actual : " + FloatToStr(FactorMonedaCurso.ToDouble()) + " " +
                        SimboloMonedaCurso;
}

void PurchaseCurrency::ActiveGroupMonedas(const std::string& supplier_currency, const TBuscarMonedaCompra& find) {
  // Saved before the reset below overwrites them; the choice of factor further down needs both.
  const int32_t previous_code = CodeMonedaCurso;
  const Currency previous_factor = FactorMonedaCurso;
  Items = {"Moneda Local", "Moneda Transacción"};
  ItemIndex = -1;
  CodeMonedaCurso = 0;
  SimboloMonedaCurso.clear();
  FactorMonedaCurso = FactorEdit = kUno;
  MonedaOperacion = LocalCode();

  const std::string supplier = TrimI(supplier_currency, false, '\0');
  const std::string local = TrimI(CodigoMonedaLocal, false, '\0');
  ComboVisible = ManageMonedas && !supplier.empty() && !local.empty() && supplier != local;
  ComboShadowVisible = ComboVisible && ShowShadow;
  LabelVisible = HeaderGrown = ComboVisible;
  if (!ComboVisible) {
    FactorVisible = FactorShadowVisible = false;
    return;
  }
  if (const std::optional<TMonedaCompra> home = find(local)) Items[0] = home->Descripcion;
  const std::optional<TMonedaCompra> row = find(supplier);
  if (!row) return;  // an unknown currency changes nothing further
  // An inactive currency falls back to item 0, so the click handler sets the local code and hides
  // the factor.
  if (!row->Status) {
    ItemIndex = 0;
    ComboVisible = ComboShadowVisible = false;
    LabelVisible = HeaderGrown = Devolucion;
    GroupMonedaClick();
    return;
  }
  Items[1] = row->Descripcion;
  CodeMonedaCurso = row->Code;
  SimboloMonedaCurso = row->Simbolo;
  // If the user typed 36.5 for currency 2 and the table holds 36.2, another supplier in currency 2
  // keeps 36.5, while a return takes 36.2.
  FactorMonedaCurso = row->Code == previous_code && !Devolucion ? previous_factor : row->Factor;
  FactorEdit = FactorMonedaCurso;
  RewriteLabel();
  ItemIndex = 1;
  GroupMonedaClick();
}

void PurchaseCurrency::GroupMonedaClick() {
  const bool supplier = ItemIndex == 1;
  MonedaOperacion = supplier ? CodeMonedaCurso : LocalCode();
  FactorVisible = supplier;
  FactorShadowVisible = supplier && ShowShadow;
  FactorEnabled = supplier && ChangeFactor;
}

void PurchaseCurrency::ComboMonedasCloseUp() {
  // Only the index changes here; the operation currency follows when GroupMonedaClick runs.
  if (ItemIndex < 0) ItemIndex = 0;
}

void PurchaseCurrency::FactorCambioExit(Currency typed) {
  FactorMonedaCurso = FactorEdit = typed.RoundTo(4);
  RewriteLabel();
}
