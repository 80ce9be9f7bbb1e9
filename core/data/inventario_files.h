// TInventarioFiles: the inventory data module. It holds the table
// components of products, categories, warehouses, the product-supplier
// history, stock per warehouse, composites, serials, lots, offers and bar
// codes, and the dictionaries of products, categories and warehouses. It
// opens nothing when created; callers bracket their work with the paired
// open and close operations. Every table goes through
// TSistemaFiles::Openfiles, so a missing file follows its rules.
#pragma once

#include "engine/dataset/nuxtor_table.h"

class TSistemaFiles;

class TInventarioFiles {
 public:
  // `sistema` must outlive the module.
  explicit TInventarioFiles(TSistemaFiles& sistema);
  // InventarioFilesDestroy: the data tables, then the dictionaries.
  ~TInventarioFiles();
  TInventarioFiles(const TInventarioFiles&) = delete;
  TInventarioFiles& operator=(const TInventarioFiles&) = delete;

  nuxtor::TNUXTORTable FI_INVENTARIOS;  // "Sinventario" + PREFIJOINV
  nuxtor::TNUXTORTable FD_CATEGORIAS;   // "Scategoria" + PREFIJOINV
  nuxtor::TNUXTORTable FDP_DEPOSITO;    // "Sdepositos"
  nuxtor::TNUXTORTable FTP_PROVEEDOR;   // "Sprovinvent"
  nuxtor::TNUXTORTable FT_INVDEPO;      // PREFIXHISTORICO + "SinvDep" + PREFIJOINV, history folder
  nuxtor::TNUXTORTable FC_COMPUESTOS;   // "Scompuesto"
  nuxtor::TNUXTORTable FS_SERIALES;     // "Sseriales" + PREFIJOINV
  nuxtor::TNUXTORTable FL_INVLOTES;     // "Sinvlote" + PREFIJOINV
  nuxtor::TNUXTORTable FII_OFERTAS;     // "SInvOferta"
  nuxtor::TNUXTORTable FDB_CODEBAR;     // "SCodeBar"
  nuxtor::TNUXTORTable FPR_PRESENTA;    // presentations, opened by their users
  nuxtor::TNUXTORTable FI_INVENTCONFIG;  // "Sinventario" + PREFIJOINV + "config"
  nuxtor::TNUXTORTable FD_CATEGCONFIG;   // "Scategoria" + PREFIJOINV + "config"
  nuxtor::TNUXTORTable FDP_DEPCONFIG;    // "Sdepositosconfig"

  // The ten data tables, in the order of the members above.
  void InventarioOpenFiles();
  void InventarioCloseFiles();
  void InventarioConfigOpenFiles();
  void InventarioConfigCloseFiles();

  // After each post of an offer: the change log marks it for the stations.
  void FII_OFERTASAfterPost(nuxtor::TDataSet& dataset);

 private:
  TSistemaFiles& sistema_;
};
