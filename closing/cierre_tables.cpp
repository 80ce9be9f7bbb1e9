/*
 * Opens the closing's tables by name plus the configured extension, and groups row writes into
 * engine transactions. A caller puts Begin and Done around each row and calls Finish after the
 * last one, since a batch still open when the object goes away is not committed.
 */
#include "closing/cierre_tables.h"

#include <utility>

#include "core/data/data_transaction.h"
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

TCierreBatch::TCierreBatch(nuxtor::TNUXTORDatabase& database, std::vector<nuxtor::TNUXTORTable*> tables, int size)
    : database_(database), tables_(std::move(tables)), size_(size) {}

TCierreBatch::~TCierreBatch() = default;

void TCierreBatch::Begin() {
  if (!transaction_) transaction_ = std::make_unique<TDataTransaction>(database_, tables_);
}

void TCierreBatch::Done() {
  // With size 500 and 1200 rows this commits at 500 and 1000, and Finish commits the other 200.
  if (++rows_ % size_ == 0) Finish();
}

void TCierreBatch::Finish() {
  if (!transaction_) return;
  transaction_->Commit();
  transaction_.reset();
}
