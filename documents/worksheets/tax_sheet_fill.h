// TTaxSheetFill: how the tax-rate sheet is filled. One row per product
// (lots and size/colour cells are not expanded), holding the product's
// cost record as it stands, the tax changed and the value typed; the
// filter lets exempt products in only when asked, and products whose rate
// of that tax is 0 only when all are asked for.
#pragma once

#include "core/cost_record.h"
#include "documents/worksheets/worksheet_fill.h"

class TTaxSheetFill : public TWorksheetFill {
 public:
  TTaxSheetFill(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet);

  // ---- Set by the window before each fill.
  int Tax = 1;            // the tax changed
  Currency Value;         // "Nuevo Valor :", shown in each row
  bool Exentos = false;   // "Activar productos Exentos"
  bool Todos = false;     // "Incluir todos los productos"

  // The current product's cost record (zero when it has none).
  RegCostos Costos;

  bool OkParameters() override;
  void BuildNodoLocal(bool matrix_description, bool filling, const std::string& lot, const std::string& suffix,
                      int32_t lot_number, bool decimals, bool detail, bool lot_row, bool presentation) override;
};
