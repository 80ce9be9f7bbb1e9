/*
 * Walks a sheet table inside one transaction over the target tables and hands the chosen rows to
 * the caller's callback, committing after the last one. An exception skips the commit and reaches
 * the caller once open edits are cancelled.
 */
#include "inventory/worksheets/worksheet_apply.h"

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

void CancelOpenEdits(const std::vector<nuxtor::TNUXTORTable*>& tables) {
  for (nuxtor::TNUXTORTable* table : tables) {
    try {
      if (table->Active() && Editing(*table)) table->Cancel();
    } catch (...) {
    }
  }
}

void ApplySheetRows(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet,
                    const std::vector<nuxtor::TNUXTORTable*>& tables, const std::function<void()>& progress,
                    const std::function<void()>& row, bool every_row) {
  if (Settings().InTraining) return;
  // What other stations wrote, read before each row is edited under its lock.
  for (nuxtor::TNUXTORTable* table : tables) table->Refresh();
  TTableStateGuard sheet_guard(sheet);
  try {
    TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI, tables);
    for (sheet.First(); !sheet.Eof(); sheet.Next()) {
      if (progress) progress();
      // With every_row false, a row whose FA_HASUPDATE is false is passed over, though progress
      // has already been called for it.
      if (every_row || sheet.FieldByName("FA_HASUPDATE")->AsBoolean()) row();
    }
    transaction.Commit();
  } catch (...) {
    // The transaction lives in the try block, so it is already destroyed when the edits are
    // cancelled here.
    CancelOpenEdits(tables);
    throw;
  }
}

TChangeLog::TChangeLog(TSistemaFiles& files) : files_(files) { files_.ActivarManager = files_.OpenDataManager(0); }

TChangeLog::~TChangeLog() {
  try {
    files_.OpenDataManager(1);
  } catch (...) {
  }
}
