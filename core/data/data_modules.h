// The application's data modules, created together and owned by one
// context: the system module first (every other module opens its tables
// through it), the area modules after it, and freed in the reverse order so
// that no table outlives the session and databases it uses.
#pragma once

#include "core/data/bancos_files.h"
#include "core/data/clientes_files.h"
#include "core/data/data_module_trans.h"
#include "core/data/inventario_files.h"
#include "core/data/proveedores_files.h"
#include "core/data/sistema_files.h"

class TTerminator;

class TKelvoDataModules {
 public:
  // `terminator` must outlive the context.
  explicit TKelvoDataModules(TTerminator& terminator)
      : SistemaFiles(terminator),
        BancosFiles(SistemaFiles),
        ClientesFiles(SistemaFiles),
        InventarioFiles(SistemaFiles),
        ProveedoresFiles(SistemaFiles),
        DataModuleTrans(SistemaFiles) {}
  TKelvoDataModules(const TKelvoDataModules&) = delete;
  TKelvoDataModules& operator=(const TKelvoDataModules&) = delete;

  TSistemaFiles SistemaFiles;
  TBancosFiles BancosFiles;
  TClientesFiles ClientesFiles;
  TInventarioFiles InventarioFiles;
  TProveedoresFiles ProveedoresFiles;
  TDataModuleTrans DataModuleTrans;
};
