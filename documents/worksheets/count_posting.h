// The count's posting as "Totalizar" runs it (UpdateTransaccion of the
// count sheet, and of the serial adjustment document): TAdjustmentPosting
// over the working table, shown by its window, the numbered header copied
// back.
#pragma once

#include <vector>

#include "documents/worksheets/worksheet_totalizar.h"

class QWidget;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

class TCountPosting : public IWorksheetPosting {
 public:
  // All three outlive the object.
  TCountPosting(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet, QWidget* owner)
      : modules_(modules), sheet_(sheet), owner_(owner) {}

  // Detail units counted (ManageDetallado), read at each posting.
  bool UpdateDetallado = false;
  // The counted serials: set, the posting runs in serial mode.
  const std::vector<TNodosSeriales>* Seriales = nullptr;

  // Raises the posting's error (rolled back) after its window closed.
  bool UpdateTransaccion(RegEncOperacion& header) override;

 private:
  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable& sheet_;
  QWidget* owner_;
};
