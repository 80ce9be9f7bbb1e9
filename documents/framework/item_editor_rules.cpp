/*
 * The functions here take plain values and hand back a result, or write into the option fields
 * passed to them, and touch no window, table or dialog. The item editor can therefore ask for
 * button states, totals, filter texts and warnings at any moment and apply them itself. Quantities
 * and costs stay in Currency throughout, so rounding happens per line at four decimals. The two
 * Apply functions copy policy and user options by position or by name, so their order and field
 * pairs are the contract to keep.
 */
#include "documents/framework/item_editor_rules.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "documents/framework/transaccion_data.h"

// With Count 1 there is only the placeholder, so Borrar, Insertar and Totalizar come out false,
// and Detalle is true only for an open row with a code.
TBotonesState BotonesState(const TBotonesInput& in) {
  TBotonesState state;
  const bool lines = in.Count > 1;
  state.Borrar = lines && in.EnableEdits && !in.RowVisible && in.NoBlockItem;
  state.Insertar = lines && in.EnableEdits && !in.RowVisible && in.AllowNewCode;
  // An open row with a code in it is a line not yet taken into the list, so closing operations
  // wait until it is accepted or emptied.
  state.Totalizar = lines && (!in.RowVisible || !in.RowHasCode);
  state.Guardar = state.Totalizar;
  state.Consolidar = state.Totalizar;
  state.Detalle = (in.RowVisible && in.RowHasCode) || (!in.RowVisible && lines);
  if (!in.AllowNegative) {
    // Once lines exist the source warehouse is locked: their stock was
    // checked against it.
    state.DepositoSource = !lines && (!in.RowVisible || (!in.RowHasCode && !in.DropDownCode));
  }
  return state;
}

TCostoStatus CostoStatus(const TDocumentEntries& entries, int amount_decimals) {
  Currency costo, cantidad;
  for (const TDocumentEntry& entry : entries) {
    // An entry without an Item, such as the placeholder, adds nothing.
    if (!entry.Item) continue;
    // Rounding each product first can change the sum: three lines of 0.3333 x 0.4 give 0.1333 each
    // and 0.3999 in all, where the unrounded sum would round to 0.4000.
    costo += entry.Item->CostoReal * entry.Item->Cantidad;  // the product is rounded to four decimals
    cantidad += entry.Item->Cantidad;
  }
  return CostoStatus(costo, cantidad, amount_decimals);
}

TCostoStatus CostoStatus(Currency costo, Currency cantidad, int amount_decimals) {
  TCostoStatus status;
  status.Costo = costo;
  status.Cantidad = cantidad;
  status.LabelCosto = TrimI(Format("%20.*N", {amount_decimals, status.Costo}), false, '\0');
  // Truncating detects a fractional quantity: 2.5 is shown with amount_decimals places, while 3 is
  // shown plainly.
  const bool fraction = status.Cantidad.TruncTo(0) != status.Cantidad;
  status.LabelItems = "Items: " + (fraction ? TrimI(Format("%20.*N", {amount_decimals, status.Cantidad}), false, '\0')
                                            : status.Cantidad.ToPlainString());
  return status;
}

// With status_d false the two arms test for both values, so the filter lets warehouses of either
// status through.
std::string FiltroDepositos(bool status_d) {
  return "((FDP_STATUS = " + BooleanString(status_d) + ") OR " + "(FDP_STATUS = " + "True" + "))";
}

// The sub_filter is appended as it is, so it must start with its own AND; an empty one adds
// nothing to the condition.
std::string FiltroProductos(bool status_p, const std::string& sub_filter) {
  return "((FI_STATUS = " + BooleanString(status_p) + ") OR " + "(FI_STATUS = " + "True" + ")) AND " +
         "FI_DEPOSITOS = " + "True" + " AND " + "((FI_CLASIFICACION = " + "0" + ") OR " + " (FI_CLASIFICACION = " +
         "3" + ")) " + sub_filter;
}

std::string AvisoExistenciaText(const std::string& name_existencia, bool show_stock, const std::string& warehouse,
                                Currency difference) {
  std::string text = "La cantidad supera la " + SinPuntos(name_existencia) + " Disponible." + "\r";
  if (show_stock) text += "Disponible en " + warehouse + ": " + difference.ToPlainString();
  return text;
}

// With 25 in the list, 10 in stock and a capacity of 6, the excess is 15; 15 / 6 truncates to 2, 2
// x 6 = 12 is below 15, so 3 packages. The early return also keeps a capacity of 0 out of the
// division.
Currency ExcesoEnUnidades(Currency detailed_in_list, Currency detailed_stock, Currency capacity) {
  if (capacity <= Currency::FromInteger(1) || detailed_in_list <= detailed_stock) return Currency();
  const Currency excess = detailed_in_list - detailed_stock;
  // Whole packages, one more for a part of one (checked by multiplying
  // back, so the quotient's rounding cannot hide a fraction).
  const Currency whole = (excess / capacity).TruncTo(0);
  return whole * capacity < excess ? whole + Currency::FromInteger(1) : whole;
}

void ApplyEntryFlags(const TOptionFlags& f, TTransaccionData& d) {
  d.StatusD = !f[0];
  d.StatusP = !f[1];
  bool* const flags[] = {&d.AllowNegative,        &d.ShowEmpty,          &d.WarmingExist,         &d.ShowExistencia,
                         &d.AllLotes,             &d.AllTallas,          &d.ManageSeriales,       &d.ForceSeriales,
                         &d.NewSeriales,          &d.ActiveVencimientos, &d.WarmingVencimientos,  &d.DialogPrinter,
                         &d.PrintDocument,        &d.Reimpresion,        &d.FirstPrint,           &d.ActiveTransacctionSave,
                         &d.LoadTransaccion,      &d.SaveTransaccion,    &d.AllowPassWord,        &d.UsuarioMasterActivado,
                         &d.ShareDocument,        &d.DeleteAfterLoad,    &d.DeleteAfterLoadPartial, &d.AllowNegativeNumber,
                         &d.AllowModCantidad,     &d.NoBlockItem,        &d.AllowNewCode,         &d.UpdateItems,
                         &d.LookUpFill,           &d.DeleteGuardadas};
  // Position i of the list takes flag i + 2, so f[2] is AllowNegative and f[31] DeleteGuardadas.
  // Adding or moving an entry shifts the later ones, and the bound 30 must match the length of the
  // list.
  for (int i = 0; i < 30; ++i) *flags[i] = f[i + 2];
}

void ApplyUsersOtros(const RegUsersOtros& r, TTransaccionData& d) {
  d.MaxNumeroItems = r.T_MaxNumeroItems;
  d.PrimaryKey = r.T_Primary_Key;
  d.MaxExistencias = r.T_MaxExistencias;
  d.StandarDialogPrint = r.T_StandarDialogPrint;
  d.MaxCopias = r.T_MaxCopias;
  d.NumeroCopias = r.T_NumeroCopias;
  d.ProductosSinDeposito = r.T_ProductosSinDeposito;
  d.PutMessageOnLoad = r.T_PutMessageOnLoad;
  d.CantidadPorDefecto = Currency::FromInteger(r.T_CantidadPorDefecto);
}

// 32767 is the limit Qt gives a line edit by default.
int LookupMaxLength(int width) { return width > 0 ? width : 32767; }
