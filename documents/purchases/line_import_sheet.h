// TLineImportSheet: what the purchase window gives a line's import sheet
// and takes back from it, without either window. The sheet itself
// (ImportItemSheet) does its own arithmetic; this is the hand-over.
//
// Invariants:
//  1. The FOB cell is quantity × typed cost at four decimals, whatever the
//     amount decimals; the factor cell is the purchase's factor.
//  2. The calculator's average cost is the sheet's local unit cost as its
//     label shows it; a label that is no number gives 0, never a throw.
//  3. The line's cost after the sheet is its foreign unit cost.
#pragma once

#include <string>

#include "core/cost_record.h"
#include "core/import_sheet_record.h"
#include "core/money.h"
#include "documents/purchases/import_item_sheet.h"

struct TLineImportSheet {
  // The line's sheet opened for `quantity` at `typed_cost` (step 3), the
  // general sheet's cells the base of its percentages when there is one
  // (step 7).
  static void Abrir(ImportItemSheet& sheet, Currency quantity, Currency typed_cost, Currency factor,
                    const ImportSheet* general);
  // Only price 1 is shown for a line costed from a batch (step 1).
  static bool SoloPrimerPrecio(bool costos_de_lote) { return costos_de_lote; }
  // The sale prices are off when the supplier's currency is not the
  // product's own (step 8).
  static bool PreciosDesactivados(int moneda_proveedor, int moneda_producto) {
    return moneda_proveedor != moneda_producto;
  }
  // A unit-cost label read as a number; 0 when it holds none (step 9).
  static Currency CostoDeEtiqueta(const std::string& label);
  // Each price's margin again from the price and `cost`, percent or amount
  // as the margin was given: the foreign ones (step 5, prices not 0) or the
  // local ones (step 10, prices without tax not 0).
  static void MargenesExtranjeros(RegCostos& costs, Currency cost);
  static void MargenesNacionales(RegCostos& costs, Currency cost);
  // The sheet taken back (step 11): the line's record, and the cost the
  // line takes when the calculator is accepted.
  struct TRegreso {
    RegPlanillaImportacion Registro;
    Currency CostoFromPlanilla;  // the foreign unit cost
    Currency CostoPromedio;      // the local unit cost
  };
  static TRegreso Regresar(const ImportItemSheet& sheet);
};
