// What the area data modules share: the folders they open tables from, the
// database a history table takes, and the post-error handler that drops a
// failed row's pending changes.
#pragma once

#include <string>

#include "engine/dataset/dataset.h"

namespace nuxtor {
class TNUXTORDatabase;
}

// DATABASEPATH + DATAPATH, + HISTORIADATAPATH, + CONFIGPATH.
std::string DataFolder();
std::string HistoryFolder();
std::string ConfigFolder();
// `database`, or none while a closed period is viewed (PREFIXHISTORICO not
// empty): those tables are files named with the prefix.
nuxtor::TNUXTORDatabase* HistoryDatabase(nuxtor::TNUXTORDatabase& database);
// PREFIXHISTORICO + name + EXTDATOS.
std::string HistoryFile(const std::string& name);

// Post-error handler of the area modules: cancels the pending insert or edit
// and leaves the error action alone, so the engine error still reaches the
// caller.
void CancelPendingChanges(nuxtor::TDataSet& dataset, const nuxtor::EDatabaseError& error,
                          nuxtor::TDataAction& action);
