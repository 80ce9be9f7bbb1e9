// What reading a received document needs of a company: the settings of the
// tests and the data-module areas the loaders read, open. Free of the test
// framework, for the fuzz target of the received rows too.
#pragma once

#include "core/data/data_modules.h"
#include "core/settings.h"

inline void OpenReceptionAreas(TKelvoDataModules& modules) {
  TKelvoSettings& s = Settings();
  s.FechaSistema = "15/03/2026";
  s.LenDocument = 8;
  s.ActiveUser = "1";
  modules.SistemaFiles.InitConexionesDatos(false);
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  modules.ClientesFiles.ClientesOpenFiles(true);
  modules.ProveedoresFiles.ProveedoresOpenFiles(true);
  modules.BancosFiles.BancosOpenFiles();
  modules.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules.SistemaFiles.qzDataBaseI, false);
}
