/*
 * Guards a group of table writes with one database transaction. The constructor checks the tables
 * and then starts a transaction or joins the one in progress; Commit or Rollback ends only what
 * was started here. `active_` carries that state, and the destructor rolls back while it is still
 * set.
 */
#include "core/data/data_transaction.h"

#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"

std::string TablaFueraDeTransaccionText(const std::string& table_name) {
  return "La tabla " + table_name + " no está abierta en los datos de la empresa; no puede actualizarse.";
}

TDataTransaction::TDataTransaction(nuxtor::TNUXTORDatabase& database,
                                   const std::vector<nuxtor::TNUXTORTable*>& tables)
    : database_(database) {
  // The checks come before StartTransaction, so a refused table leaves no transaction behind. Null
  // entries are skipped.
  for (const nuxtor::TNUXTORTable* table : tables) {
    if (table == nullptr) continue;
    // Through the database: named after it, or opened on it (a folder's
    // own database, which the session names after the folder).
    const bool named = table->DatabaseName() == database.DatabaseName() && table->SessionName() == database.SessionName();
    if (!table->Active() || !database.Connected() || (!named && table->Database() != &database))
      throw EDataTransactionError(TablaFueraDeTransaccionText(table->TableName()));
  }
  if (database.InTransaction()) return;  // invariant 2
  database.StartTransaction();
  owner_ = active_ = true;
}

TDataTransaction::~TDataTransaction() {
  if (!active_) return;
  try {
    database_.Rollback();
  } catch (...) {
  }
}

void TDataTransaction::Commit() {
  if (!active_) return;
  // `active_` is cleared only after the commit returns; if it throws, the destructor still rolls
  // back.
  database_.Commit(true);
  active_ = false;
}

void TDataTransaction::Rollback() {
  if (!active_) return;
  // Cleared first, so a rollback that throws is not tried again by the destructor.
  active_ = false;
  database_.Rollback();
}
