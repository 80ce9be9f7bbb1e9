/*
 * Opens and closes the set of table cursors an annulment works with, and supplies two helpers for
 * its steps. Operation, account and withholding tables go through the history database, the rest
 * through the data database itself.
 */
#include "closing/anulacion_tablas.h"

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/settings.h"

TAnulacionTablas::TAnulacionTablas(TKelvoDataModules& modules) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& files = modules.SistemaFiles;
  nuxtor::TNUXTORDatabase* db = &files.qzDataBaseI;
  nuxtor::TNUXTORDatabase* history = HistoryDatabase(files.qzDataBaseI);
  auto hist = [&](nuxtor::TNUXTORTable& t, const std::string& name) {
    files.Openfiles(t, HistoryFile(name), HistoryFolder(), history, true);
  };
  auto data = [&](nuxtor::TNUXTORTable& t, const std::string& name) {
    files.Openfiles(t, name + s.EXTDATOS, DataFolder(), db, true);
  };
  // Two cursors on one file let a step search for another header while the first stays on its row.
  // The serials are opened twice in the same way.
  hist(header, "SOperacionInv");
  hist(header_local, "SOperacionInv");
  hist(items_venta, "SDetalleVenta");
  hist(items_compra, "SDetalleCompra");
  hist(items_inv, "SDetalleInv");
  hist(parts, "SDetallePartes");
  hist(stock, "SinvDep" + s.PREFIJOINV);
  hist(cxc, "Scuentasxcobrar");
  hist(cxp, "Scuentasxpagar");
  hist(ret_cli, "SRetencioncliente");
  hist(ret_prov, "SRetencionProveedor");
  data(serials, "Sseriales" + s.PREFIJOINV);
  data(serials_local, "Sseriales" + s.PREFIJOINV);
  data(fixed, "SFixed" + s.PREFIJOINV);
  data(inventario, "Sinventario" + s.PREFIJOINV);
  data(cards, "Starjetas");
  data(pagos_flag, "SFormasPagoFlag");
  data(formas_pago, "SFormasPago");
  data(sistema, "SSistema");
}

// Each close has its own try, so one failure neither skips the remaining tables nor escapes the
// destructor.
TAnulacionTablas::~TAnulacionTablas() {
  for (nuxtor::TNUXTORTable* t :
       {&header, &header_local, &items_venta, &items_compra, &items_inv, &parts, &stock, &serials, &serials_local, &cxc,
        &cxp, &ret_cli, &ret_prov, &fixed, &inventario, &cards, &pagos_flag, &formas_pago, &sistema}) {
    try {
      if (t->Active()) t->Close();
    } catch (...) {
    }
  }
}

TRangeScope::~TRangeScope() {
  try {
    table.CancelRange();
  } catch (...) {
  }
}

// Changes only the field values: the caller must have the row in edit or insert state and post it.
// Integer fields, such as keys and types, are untouched.
void ZeroAmounts(nuxtor::TNUXTORTable& table) {
  for (int i = 0; i < table.FieldCount(); ++i) {
    nuxtor::TField* f = table.Fields()[i];
    const nuxtor::TFieldType type = f->DataType();
    if (type == nuxtor::ftFloat || type == nuxtor::ftCurrency || type == nuxtor::ftBCD) f->SetAsCurrency(Currency());
  }
}
