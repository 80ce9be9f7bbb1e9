/*
 * Writes worksheet rows into the company's tables as one transaction. ApplySheetRows walks the
 * sheet inside ApplyInTransaction, which refreshes the tables, runs the body and commits; an
 * exception skips the commit and goes on to the caller. TChangeLog brackets a write, opening the
 * change log when built and closing it when destroyed.
 */
#include "documents/worksheets/worksheet_apply.h"

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

void CancelOpenEdits(const std::vector<nuxtor::TNUXTORTable*>& tables) {
  for (nuxtor::TNUXTORTable* table : tables) {
    // Caught table by table, so one failed Cancel neither stops the others nor replaces the error
    // being handled.
    try {
      if (table->Active() && Editing(*table)) table->Cancel();
    } catch (...) {
    }
  }
}

void ApplyInTransaction(TKelvoDataModules& modules, const std::vector<nuxtor::TNUXTORTable*>& tables,
                        const std::function<void()>& body) {
  if (Settings().InTraining) return;
  // What other stations wrote, read before each row is edited under its lock.
  for (nuxtor::TNUXTORTable* table : tables) table->Refresh();
  try {
    TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI, tables);
    body();
    transaction.Commit();
  } catch (...) {
    // The transaction object is already destroyed here, since it was local to the try block.
    CancelOpenEdits(tables);
    throw;
  }
}

void ApplySheetRows(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet,
                    const std::vector<nuxtor::TNUXTORTable*>& tables, const std::function<void()>& progress,
                    const std::function<void()>& row, bool every_row) {
  if (Settings().InTraining) return;
  TTableStateGuard sheet_guard(sheet);
  ApplyInTransaction(modules, tables, [&] {
    for (sheet.First(); !sheet.Eof(); sheet.Next()) {
      if (progress) progress();
      if (every_row || sheet.FieldByName("FA_HASUPDATE")->AsBoolean()) row();
    }
  });
}

TChangeLog::TChangeLog(TSistemaFiles& files) : files_(files) { files_.ActivarManager = files_.OpenDataManager(0); }

TChangeLog::~TChangeLog() {
  // An exception leaving a destructor during unwinding would end the program.
  try {
    files_.OpenDataManager(1);
  } catch (...) {
  }
}
