/*
 * Runs one modal round of the cost calculator over a sheet row: the stored bytes become a
 * RegCostos, the dialog edits it, and an accepted record returns to the row in a single edit.
 * Model moves the table that Sheet then reads and writes, so both must stand on the same table.
 */
#include "documents/worksheets/worksheet_row_calculator.h"

#include <vector>

#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/pricing/windows/costos_form.h"
#include "documents/worksheets/worksheet_model.h"

bool TRowCalculator::Edit(int row) {
  if (!Model.Locate(row)) return false;
  TKelvoCostosForm& calculator = Calculator;
  if (!calculator.Model().HasShow) {
    // Only the prices' first page: the costs and taxes are the product's.
    for (const char* name : {"GroupCostos", "GroupImpuestos"})
      if (auto* group = calculator.findChild<QWidget*>(name)) group->hide();
  }
  nuxtor::TNUXTORTable& sheet = Sheet;
  nuxtor::TField& image = *sheet.FieldByName("FA_PRECIOS");
  // A null field is read as an empty image, so a row without a record still goes through the same
  // load.
  RegCostos costos = CostosFromImage(image.IsNull() ? std::vector<uint8_t>() : image.AsBytes());
  calculator.Model().HideImpuestos = HideImpuestos;
  calculator.LoadData(costos);
  calculator.Model().HidePreciosVenta(false);
  calculator.Refresh();
  if (auto* margin = calculator.findChild<QWidget*>("UtilidadRealPrecio1")) margin->setFocus();
  // Cleared before each run, or a cancel on an earlier row would discard this acceptance.
  Cancelled = false;
  const bool accepted = calculator.exec() == mrOk && !Cancelled;
  if (!accepted) return true;
  double adjusted = 0;
  calculator.SaveData(costos, adjusted);
  // The row may have moved while the calculator was open.
  if (!Model.Locate(row)) return true;
  sheet.Edit();
  try {
    const auto bytes = CostosImage(costos);
    sheet.FieldByName("FA_PRECIOS")->SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    sheet.FieldByName("FA_EXISTENCIAMINIMA")->SetAsCurrency(Shown ? Shown(costos) : costos.Precios[0].SinImpuesto);
    sheet.Post();
  } catch (...) {
    sheet.Cancel();
    throw;
  }
  Model.Reload();
  return true;
}
