/*
 * Opens and closes the customer tables in groups that can be used separately: the data group,
 * which draws on both the data folder and the history folder, the dictionaries in the config
 * folder, and the receivables alone. The receivables calls work on the same FCC_CLIENTE object as
 * the data group, so the two share its open state. Commissions join the data group on request when
 * opening, but are closed apart from it.
 */
#include "core/data/clientes_files.h"

#include <exception>

#include "core/data/module_support.h"
#include "core/data/sistema_files.h"
#include "core/settings.h"

// The handler also goes on tables that no method here opens, such as FC_GUIA and FCL_CLASIFICA, so
// it is already in place when their users open them.
TClientesFiles::TClientesFiles(TSistemaFiles& sistema) : sistema_(sistema) {
  for (nuxtor::TNUXTORTable* table :
       {&FC_CLIENTE, &FTC_TRANSACCIONE, &FCC_CLIENTE, &FCA_AUTORIZADO, &FCF_CARGOSFIJO, &FTJ_TARJETA, &FZ_ZONA,
        &FV_VENDEDORE, &FCL_CLASIFICA, &FC_PLANILLA, &FC_PLANILLADETALLE, &FC_GUIA, &FC_GUIADETALLE,
        &FC_GUIAPRODUCTOS, &FC_DETALLE})
    table->OnPostError = CancelPendingChanges;
}

TClientesFiles::~TClientesFiles() {
  try {
    ClientesCloseFiles();
    // ClientesCloseFiles leaves the commissions open, so they need their own close here.
    FV_COMISIONES.Close();
    ClientesConfigCloseFiles();
  } catch (const std::exception&) {
    // Nothing can be reported from a destructor; the engine closes the rest.
  }
}

void TClientesFiles::ClientesOpenFiles(bool open_all) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = sistema_;
  const std::string data = DataFolder();
  const std::string history = HistoryFolder();
  // Used for the withholding and receivables tables below, which live in the history folder; the
  // other tables go through qzDataBaseI.
  nuxtor::TNUXTORDatabase* history_database = HistoryDatabase(sf.qzDataBaseIII);
  sf.Openfiles(FC_CLIENTE, "Sclientes" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FHC_HISTORICO, "SHistoricoCliente" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FZ_ZONA, "Szonas" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FTJ_TARJETA, "Starjetas" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FV_VENDEDORE, "Svendedores" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FCA_AUTORIZADO, "Sautorizados" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FCV_CONVENIO, "Sconvenios" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FCF_CARGOSFIJO, "Scargosfijos" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FCC_RETENCIONES, HistoryFile("SRetencioncliente"), history, history_database, true);
  sf.Openfiles(FCC_CLIENTE, HistoryFile("Scuentasxcobrar"), history, history_database, true);
  sf.Openfiles(FEC_EVENTUAL, "SclientesEventuales" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FC_DETALLE, "SClientesDetalle" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  // Without open_all the commissions are left untouched: a table opened by an earlier call stays
  // open.
  if (open_all) sf.Openfiles(FV_COMISIONES, "SComisiones" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
}

void TClientesFiles::ClientesCloseFiles() {
  for (nuxtor::TNUXTORTable* table : {&FC_CLIENTE, &FHC_HISTORICO, &FZ_ZONA, &FTJ_TARJETA, &FV_VENDEDORE,
                                      &FCA_AUTORIZADO, &FCV_CONVENIO, &FCF_CARGOSFIJO, &FCC_RETENCIONES, &FCC_CLIENTE,
                                      &FEC_EVENTUAL, &FC_DETALLE})
    table->Close();
}

void TClientesFiles::ClientesConfigOpenFiles() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = sistema_;
  const std::string config = ConfigFolder();
  sf.Openfiles(FC_CLIENTECONFIG, "Sclientesconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
  sf.Openfiles(FZ_ZONACONFIG, "Szonasconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
  sf.Openfiles(FTJ_TARJETACONFIG, "Starjetasconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
  sf.Openfiles(FV_VENDEDORCONFIG, "Svendedoresconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
  sf.Openfiles(FCA_AUTORIZACONFIG, "Sautorizadosconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
}

void TClientesFiles::ClientesConfigCloseFiles() {
  for (nuxtor::TNUXTORTable* table :
       {&FC_CLIENTECONFIG, &FZ_ZONACONFIG, &FTJ_TARJETACONFIG, &FV_VENDEDORCONFIG, &FCA_AUTORIZACONFIG})
    table->Close();
}

// Passes qzDataBaseIII directly, where ClientesOpenFiles takes the database HistoryDatabase
// chooses; folder and file name are the same in both.
void TClientesFiles::ClientesCxCOpenFiles() {
  sistema_.Openfiles(FCC_CLIENTE, HistoryFile("Scuentasxcobrar"), HistoryFolder(), &sistema_.qzDataBaseIII, true);
}

// This also closes receivables that ClientesOpenFiles opened, while the rest of that group stays
// open.
void TClientesFiles::ClientesCxCCloseFiles() { FCC_CLIENTE.Close(); }
