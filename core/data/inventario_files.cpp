/*
 * Opens and closes the inventory tables and their dictionaries, and wires what happens after a
 * post. Data and stock tables are opened and closed by one pair of methods, the dictionaries by
 * another, and the destructor runs both closes. Opening goes through TSistemaFiles::Openfiles, so
 * the connection route must be chosen before these methods are called.
 */
#include "core/data/inventario_files.h"

#include <exception>

#include "core/data/module_support.h"
#include "core/data/sistema_files.h"
#include "core/settings.h"

TInventarioFiles::TInventarioFiles(TSistemaFiles& sistema) : sistema_(sistema) {
  // FPR_PRESENTA gets the handler here although InventarioOpenFiles does not open it; its users
  // find it already wired.
  for (nuxtor::TNUXTORTable* table : {&FI_INVENTARIOS, &FC_COMPUESTOS, &FD_CATEGORIAS, &FDP_DEPOSITO, &FTP_PROVEEDOR,
                                      &FT_INVDEPO, &FS_SERIALES, &FL_INVLOTES, &FII_OFERTAS, &FPR_PRESENTA,
                                      &FDP_DEPCONFIG})
    table->OnPostError = CancelPendingChanges;
  // The lambda holds `this`, which stays valid because the table is a member and the module cannot
  // be copied.
  FII_OFERTAS.AfterPost = [this](nuxtor::TDataSet& dataset) { FII_OFERTASAfterPost(dataset); };
}

TInventarioFiles::~TInventarioFiles() {
  try {
    InventarioCloseFiles();
    InventarioConfigCloseFiles();
  } catch (const std::exception&) {
    // Nothing can be reported from a destructor; the engine closes the rest.
  }
}

// Openfiles returns at once for a table that is already active, so a second call opens only those
// still closed.
void TInventarioFiles::InventarioOpenFiles() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = sistema_;
  const std::string data = DataFolder();
  sf.Openfiles(FI_INVENTARIOS, "Sinventario" + s.PREFIJOINV + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FD_CATEGORIAS, "Scategoria" + s.PREFIJOINV + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FDP_DEPOSITO, "Sdepositos" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FTP_PROVEEDOR, "Sprovinvent" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  // The one table here that follows the period shown: its folder, name prefix and database change
  // together. With a prefix set, HistoryDatabase gives null and Openfiles looks for the file in
  // the history folder.
  sf.Openfiles(FT_INVDEPO, s.PREFIXHISTORICO + "SinvDep" + s.PREFIJOINV + s.EXTDATOS, HistoryFolder(),
               HistoryDatabase(sf.qzDataBaseIII), true);
  sf.Openfiles(FC_COMPUESTOS, "Scompuesto" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FS_SERIALES, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FL_INVLOTES, "Sinvlote" + s.PREFIJOINV + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FII_OFERTAS, "SInvOferta" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  sf.Openfiles(FDB_CODEBAR, "SCodeBar" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
}

void TInventarioFiles::InventarioCloseFiles() {
  for (nuxtor::TNUXTORTable* table : {&FI_INVENTARIOS, &FD_CATEGORIAS, &FDP_DEPOSITO, &FTP_PROVEEDOR, &FT_INVDEPO,
                                      &FC_COMPUESTOS, &FS_SERIALES, &FL_INVLOTES, &FII_OFERTAS, &FDB_CODEBAR})
    table->Close();
}

void TInventarioFiles::InventarioConfigOpenFiles() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = sistema_;
  const std::string config = ConfigFolder();
  // The inventory prefix goes before "config": with prefix "01" and extension ".dat" the name is
  // "Sinventario01config.dat". The warehouse dictionary takes no prefix.
  sf.Openfiles(FI_INVENTCONFIG, "Sinventario" + s.PREFIJOINV + "config" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
  sf.Openfiles(FD_CATEGCONFIG, "Scategoria" + s.PREFIJOINV + "config" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
  sf.Openfiles(FDP_DEPCONFIG, "Sdepositosconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
}

void TInventarioFiles::InventarioConfigCloseFiles() {
  FI_INVENTCONFIG.Close();
  FD_CATEGCONFIG.Close();
  FDP_DEPCONFIG.Close();
}

// Runs only after a successful post, so a rejected offer records no change. Product and offer code
// together identify the entry.
void TInventarioFiles::FII_OFERTASAfterPost(nuxtor::TDataSet& dataset) {
  sistema_.IncludeDataManager(1, dataset.FieldByName("FO_PRODUCTO")->AsString(),
                              dataset.FieldByName("FO_CODE")->AsString());
}
