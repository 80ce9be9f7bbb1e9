#include "closing/cierre_tables.h"

#include "core/data/sistema_files.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"

void OpenCierreData(TSistemaFiles& sistema, nuxtor::TNUXTORTable& table, const std::string& name) {
  const TKelvoSettings& s = Settings();
  sistema.Openfiles(table, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema.qzDataBaseI, true);
}

void OpenCierreHistory(nuxtor::TNUXTORTable& table, const std::string& history_folder, const std::string& name) {
  table.SetDatabaseName(history_folder);
  table.SetTableName("HIST_" + name + Settings().EXTDATOS);
  table.Open();
}
