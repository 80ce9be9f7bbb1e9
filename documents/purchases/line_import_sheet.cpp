/*
 * Hands a purchase line's figures to its import sheet and turns the sheet's results back into a
 * record and two unit costs. Abrir fills the cells, and Regresar later reads the unit costs from
 * the sheet's labels through CostoDeEtiqueta. The two margin functions work on a cost record alone
 * and assign only its margins.
 */
#include "documents/purchases/line_import_sheet.h"

#include "core/kelvo_library.h"
#include "inventory/pricing/price_arithmetic.h"

void TLineImportSheet::Abrir(ImportItemSheet& sheet, Currency quantity, Currency typed_cost, Currency factor,
                             const ImportSheet* general) {
  sheet.CalcArrayPlanilla.fill(true);
  // 12 units at a typed cost of 5.5 put 66 in this cell.
  sheet.ArrayPlanillaCells[ImportSheet::Index_CostoFOB] = quantity * typed_cost;
  sheet.ArrayPlanillaCells[ImportSheet::Index_Cambio] = factor;
  sheet.TasaCambio = factor;
  sheet.Cantidad = quantity;
  if (general != nullptr) sheet.ArrayFromTable = general->ArrayPlanillaCells;
}

Currency TLineImportSheet::CostoDeEtiqueta(const std::string& label) {
  Currency value;
  return Currency::TryParse(Convert_Mask(label, 2), value) ? value : Currency();
}

void TLineImportSheet::MargenesExtranjeros(RegCostos& costs, Currency cost) {
  // A price of 0 keeps the margin it had.
  for (RegUnPrecio& p : costs.Precios)
    if (p.TotalPrecioEx != Currency()) p.UtilidadEx = ResultUtilidad(p.PorcUtilEx, p.TotalPrecioEx, cost);
}

void TLineImportSheet::MargenesNacionales(RegCostos& costs, Currency cost) {
  for (RegUnPrecio& p : costs.Precios)
    if (p.SinImpuesto != Currency()) p.Utilidad = ResultUtilidad(p.PorcUtil, p.SinImpuesto, cost);
}

TLineImportSheet::TRegreso TLineImportSheet::Regresar(const ImportItemSheet& sheet) {
  TRegreso back;
  back.Registro = sheet.ToRecord();
  back.CostoFromPlanilla = CostoDeEtiqueta(sheet.LabelExtranjeraUnitario());
  back.CostoPromedio = CostoDeEtiqueta(sheet.LabelNacionalUnitario());
  return back;
}
