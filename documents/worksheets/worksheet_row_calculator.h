// The cost and price calculator opened on one row of a sheet whose rows
// carry a cost record in FA_PRECIOS (the offer and price sheets): the
// record is loaded, and on acceptance written back with the row's shown
// price; "&Cancelar" leaves the row as it was.
#pragma once

#include <functional>

#include "core/cost_record.h"

class TKelvoCostosForm;
class TWorksheetModel;
namespace nuxtor {
class TNUXTORTable;
}

struct TRowCalculator {
  TKelvoCostosForm& Calculator;
  TWorksheetModel& Model;
  nuxtor::TNUXTORTable& Sheet;
  // Set by the calculator's "&Cancelar" (it closes as accepting does).
  bool& Cancelled;
  bool HideImpuestos = false;
  // The price column's value for the edited record.
  std::function<Currency(const RegCostos&)> Shown;

  // Opens the calculator on `row`; false when the row is not there. Answers
  // true once shown, accepted or not.
  bool Edit(int row);
};
