/*
 * Fills a TAdjustmentPosting from the caller's header and the count's options, lets its window
 * drive it, and returns the header and the result it leaves.
 */
#include "documents/worksheets/count_posting.h"

#include <exception>

#include "documents/worksheets/adjustment_posting.h"
#include "documents/worksheets/unit_update_ajustes_form.h"

bool TCountPosting::UpdateTransaccion(RegEncOperacion& header) {
  TAdjustmentPosting posting(modules_, sheet_);
  posting.ActiveTransacction = true;
  posting.UpdateDetallado = UpdateDetallado;
  posting.Dep_Source = header.Dep_Source;
  posting.TipoOperacion = 4;
  // The pointer alone picks serial mode: a list that is set but empty still counts as serial.
  posting.AjusteDeSeriales = Seriales != nullptr;
  posting.ListSerialesUpdate = Seriales;
  posting.EncabezadoOperacion = header;
  posting.EncabezadoOperacion.StatusOp = 1;
  std::exception_ptr error;
  {
    TKelvoUnitUpdateAjustesForm window(posting, owner_);
    window.exec();
    error = window.Error();
  }
  // Copied back also after a failure: it then carries no number.
  header = posting.EncabezadoOperacion;
  if (error) std::rethrow_exception(error);
  return posting.OkUpdate;
}
