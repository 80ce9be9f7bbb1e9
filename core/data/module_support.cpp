/*
 * Builds folders and file names from the current settings for the data modules. Settings are read
 * on each call, so a change of company or period counts from the next open.
 */
#include "core/data/module_support.h"

#include "core/settings.h"

std::string DataFolder() { return Settings().DATABASEPATH + Settings().DATAPATH; }
std::string HistoryFolder() { return Settings().DATABASEPATH + Settings().HISTORIADATAPATH; }
std::string ConfigFolder() { return Settings().DATABASEPATH + Settings().CONFIGPATH; }

nuxtor::TNUXTORDatabase* HistoryDatabase(nuxtor::TNUXTORDatabase& database) {
  return Settings().PREFIXHISTORICO.empty() ? &database : nullptr;
}

// With prefix "P" and extension ".dat", "Scuentasxpagar" becomes "PScuentasxpagar.dat"; with no
// prefix it is "Scuentasxpagar.dat".
std::string HistoryFile(const std::string& name) {
  return Settings().PREFIXHISTORICO + name + Settings().EXTDATOS;
}

void CancelPendingChanges(nuxtor::TDataSet& dataset, const nuxtor::EDatabaseError&, nuxtor::TDataAction&) {
  dataset.Cancel();
}
