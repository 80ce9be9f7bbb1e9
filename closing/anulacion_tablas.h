// The annulment run's own cursors on the company's tables, opened through
// the data database (so that the windows' shared components keep their
// index, range and position, and the run's transaction covers them).
#pragma once

#include "engine/dataset/nuxtor_table.h"

class TKelvoDataModules;

struct TAnulacionTablas {
  nuxtor::TNUXTORTable header, header_local, items_venta, items_compra, items_inv, parts, stock, serials, serials_local,
      cxc, cxp, ret_cli, ret_prov, fixed, inventario, cards, pagos_flag, formas_pago, sistema;

  // Opens every table (a missing one stops as Openfiles does).
  explicit TAnulacionTablas(TKelvoDataModules& modules);
  TAnulacionTablas(const TAnulacionTablas&) = delete;
  TAnulacionTablas& operator=(const TAnulacionTablas&) = delete;
  ~TAnulacionTablas();
};

// Cancels a table's range when the scope ends, also on an exception.
struct TRangeScope {
  nuxtor::TNUXTORTable& table;
  ~TRangeScope();
};

// Every float and currency field of the current row := 0 (an annulled
// header, a voided voucher or derived document).
void ZeroAmounts(nuxtor::TNUXTORTable& table);
