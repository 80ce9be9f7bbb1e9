// TProveedoresFiles: the supplier data module: suppliers, payables and the
// withholdings taken from suppliers, accounting accounts of payables,
// payment orders with their detail, accounts and withholdings, withholding
// types, and the code tables of the electronic tax annex (declared here,
// opened by their users). Same pattern as TInventarioFiles.
#pragma once

#include "engine/dataset/nuxtor_table.h"

class TSistemaFiles;

class TProveedoresFiles {
 public:
  explicit TProveedoresFiles(TSistemaFiles& sistema);
  // ProveedoresFilesDestroy: the data tables, then the dictionary.
  ~TProveedoresFiles();
  TProveedoresFiles(const TProveedoresFiles&) = delete;
  TProveedoresFiles& operator=(const TProveedoresFiles&) = delete;

  nuxtor::TNUXTORTable FP_PROVEEDOR;           // "Sproveedor"
  nuxtor::TNUXTORTable FCP_RETENCION;          // PREFIXHISTORICO + "SRetencionProveedor", history
  nuxtor::TNUXTORTable FCP_PROVEEDORES;        // PREFIXHISTORICO + "Scuentasxpagar", history
  nuxtor::TNUXTORTable FP_CTASCONTABLES;       // PREFIXHISTORICO + "SAdmCuentas", history
  nuxtor::TNUXTORTable FP_ORDENPAGO;           // "SOrdenesPago"
  nuxtor::TNUXTORTable FP_DETORDENPAGO;        // "SOrdenPagoDetalle"
  nuxtor::TNUXTORTable FP_ORDENPAGOCUENTAS;    // "SOrdenPagoCuentas"
  nuxtor::TNUXTORTable FP_ORDENPAGORETENCION;  // "SOrdenPagoRetencion"
  nuxtor::TNUXTORTable FP_RETENCIONESTIPO;     // "STipoRetencion"
  nuxtor::TNUXTORTable FP_RETENCIONESDETALLE;  // "STipoRetencionDetalle"
  nuxtor::TNUXTORTable FCP_OTRASRETENCIONES;   // "SOtrasRetenciones", only on request
  nuxtor::TNUXTORTable FP_RETEIVA;             // set by its users; closed with the data tables
  nuxtor::TNUXTORTable SRI_FGASTOS, SRI_FIVAS, SRI_AGENTERET, SRI_FRETENIDO, SRI_FReteiva, SRI_FSUSTENTO,
      SRI_FFORMASPAGO, SRI_FTIPOCOMPROBANTE, SRI_FICES;  // set by their users
  nuxtor::TNUXTORTable FP_PROVEEDORCONFIG;     // "Sproveedorconfig"

  // The ten data tables in the order above; FCP_OTRASRETENCIONES last, only
  // with `open_all`.
  void ProveedoresOpenFiles(bool open_all);
  void ProveedoresCloseFiles();
  void ProveedoresConfigOpenFiles();
  void ProveedoresConfigCloseFiles();

 private:
  TSistemaFiles& sistema_;
};
