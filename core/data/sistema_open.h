// TSistemaOpen: keeps the system table SSistema (F_CONFIGINIT) open for one
// call: opened here only when it was closed, and closed again then.
#pragma once

#include "core/data/sistema_files.h"
#include "core/settings.h"

class TSistemaOpen {
 public:
  explicit TSistemaOpen(TSistemaFiles& sistema) : table_(sistema.F_CONFIGINIT) {
    if (table_.Active()) return;
    const TKelvoSettings& settings = Settings();
    sistema.Openfiles(table_, "SSistema" + settings.EXTDATOS, settings.DATABASEPATH + settings.DATAPATH,
                      &sistema.qzDataBaseI, true);
    opened_ = table_.Active();
  }
  ~TSistemaOpen() {
    if (opened_) table_.Close();
  }
  TSistemaOpen(const TSistemaOpen&) = delete;
  TSistemaOpen& operator=(const TSistemaOpen&) = delete;
  nuxtor::TNUXTORTable& Table() { return table_; }

 private:
  nuxtor::TNUXTORTable& table_;
  bool opened_ = false;
};
