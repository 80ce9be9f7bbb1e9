/*
 * Opens and closes the supplier, payable, withholding and payment order tables, plus the supplier
 * dictionary. Master and payment order tables come from the data folder, while payables, their
 * withholdings and their accounts follow the period shown through the history helpers. Opening
 * relies on TSistemaFiles::Openfiles, and the destructor closes both groups.
 */
#include "core/data/proveedores_files.h"

#include <exception>

#include "core/data/module_support.h"
#include "core/data/sistema_files.h"
#include "core/settings.h"

TProveedoresFiles::TProveedoresFiles(TSistemaFiles& sistema) : sistema_(sistema) {
  for (nuxtor::TNUXTORTable* table : {&FP_PROVEEDOR, &FCP_PROVEEDORES, &FP_ORDENPAGO, &FP_DETORDENPAGO,
                                      &FP_ORDENPAGOCUENTAS, &FP_ORDENPAGORETENCION})
    table->OnPostError = CancelPendingChanges;
}

TProveedoresFiles::~TProveedoresFiles() {
  try {
    ProveedoresCloseFiles();
    ProveedoresConfigCloseFiles();
  } catch (const std::exception&) {
    // Nothing can be reported from a destructor; the engine closes the rest.
  }
}

void TProveedoresFiles::ProveedoresOpenFiles(bool open_all) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = sistema_;
  const std::string data = DataFolder();
  const std::string history = HistoryFolder();
  // Taken once for the three history tables, so they share one route: qzDataBaseIII for the active
  // period, or null, which sends them to files, while a closed one is viewed.
  nuxtor::TNUXTORDatabase* history_database = HistoryDatabase(sf.qzDataBaseIII);
  sf.Openfiles(FP_PROVEEDOR, "Sproveedor" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FCP_RETENCION, HistoryFile("SRetencionProveedor"), history, history_database, true);
  sf.Openfiles(FCP_PROVEEDORES, HistoryFile("Scuentasxpagar"), history, history_database, true);
  sf.Openfiles(FP_CTASCONTABLES, HistoryFile("SAdmCuentas"), history, history_database, true);
  sf.Openfiles(FP_ORDENPAGO, "SOrdenesPago" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FP_DETORDENPAGO, "SOrdenPagoDetalle" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FP_ORDENPAGOCUENTAS, "SOrdenPagoCuentas" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FP_ORDENPAGORETENCION, "SOrdenPagoRetencion" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FP_RETENCIONESTIPO, "STipoRetencion" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FP_RETENCIONESDETALLE, "STipoRetencionDetalle" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  // A call with `open_all` after one without it adds just this table, since Openfiles leaves
  // active tables alone.
  if (open_all) sf.Openfiles(FCP_OTRASRETENCIONES, "SOtrasRetenciones" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
}

// Closes more than ProveedoresOpenFiles opens: FCP_OTRASRETENCIONES whether or not it was
// requested, and FP_RETEIVA, which its users open.
void TProveedoresFiles::ProveedoresCloseFiles() {
  for (nuxtor::TNUXTORTable* table :
       {&FP_PROVEEDOR, &FCP_PROVEEDORES, &FCP_RETENCION, &FP_ORDENPAGO, &FP_DETORDENPAGO, &FP_ORDENPAGOCUENTAS,
        &FP_ORDENPAGORETENCION, &FP_RETENCIONESTIPO, &FP_RETENCIONESDETALLE, &FCP_OTRASRETENCIONES,
        &FP_CTASCONTABLES, &FP_RETEIVA})
    table->Close();
}

void TProveedoresFiles::ProveedoresConfigOpenFiles() {
  sistema_.Openfiles(FP_PROVEEDORCONFIG, "Sproveedorconfig" + Settings().EXTDATOS, ConfigFolder(),
                     &sistema_.qzDataBaseII, true);
}

// Kept apart from ProveedoresCloseFiles, so the dictionary can stay open while the data tables are
// closed.
void TProveedoresFiles::ProveedoresConfigCloseFiles() { FP_PROVEEDORCONFIG.Close(); }
