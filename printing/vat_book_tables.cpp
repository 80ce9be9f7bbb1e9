/*
 * Serves the book's records from three tables that it neither opens nor owns. LoadRecord and
 * FindMaster move a table's cursor to a row, and Amount, Text and MasterText then read fields from
 * wherever that cursor stands. A read is therefore meaningful only after a successful find, and
 * other code moving the same tables in between would change what it returns. Missing tables or
 * columns read as zero or empty text.
 */
#include "printing/vat_book_tables.h"

#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

#include <exception>

namespace {

bool Usable(const nuxtor::TNUXTORTable* table) { return table && table->Active(); }

// Positions `table` on `key` by `index`; false when there is no such row.
bool FindBy(nuxtor::TNUXTORTable* table, const std::string& index, const nuxtor::Variant& key) {
  if (!Usable(table)) return false;
  // The key is searched in the current index, so that must be right first; it is set only when it
  // differs.
  if (table->IndexName() != index) table->SetIndexName(index);
  return table->FindKey({key});
}

// Called from the destructor, so no error may leave it.
void PutBack(nuxtor::TNUXTORTable* table, const std::string& index) {
  try {
    if (Usable(table) && table->IndexName() != index) table->SetIndexName(index);
  } catch (...) {
    // A table closed meanwhile keeps whatever index it had.
  }
}

}  // namespace

TVatBookTables::TVatBookTables(nuxtor::TNUXTORTable* documents, nuxtor::TNUXTORTable* entries,
                               nuxtor::TNUXTORTable* masters, std::string prefix)
    : documents_(documents), entries_(entries), masters_(masters), prefix_(std::move(prefix)) {
  // Index names are noted before any search can change them, and only for tables that are already
  // open.
  if (Usable(documents_)) documents_index_ = documents_->IndexName();
  if (Usable(entries_)) entries_index_ = entries_->IndexName();
  if (Usable(masters_)) masters_index_ = masters_->IndexName();
}

TVatBookTables::~TVatBookTables() {
  PutBack(documents_, documents_index_);
  PutBack(entries_, entries_index_);
  PutBack(masters_, masters_index_);
}

// Origin 3, the voucher rows, has no table, so its amounts read as zero and its texts as empty.
nuxtor::TNUXTORTable* TVatBookTables::Table(int origen) const {
  return origen == 1 ? documents_ : origen == 2 ? entries_ : nullptr;
}

bool TVatBookTables::LoadRecord(int origen, int32_t key) {
  if (origen == 1) return FindBy(documents_, "", nuxtor::Variant(key));
  // With the prefix "FCC" the index is "FCC_KEYAUTOINC".
  if (origen == 2) return FindBy(entries_, prefix_ + "_KEYAUTOINC", nuxtor::Variant(key));
  return false;
}

bool TVatBookTables::FindMaster(const QString& code) {
  return FindBy(masters_, "", nuxtor::Variant(code.toStdString()));
}

Currency TVatBookTables::Amount(int origen, std::string_view field) const {
  nuxtor::TNUXTORTable* table = Table(origen);
  if (!Usable(table)) return Currency();
  const nuxtor::TField* column = table->FindField(std::string(field));
  // Only the conversion is guarded, so one unreadable value counts as zero and the book goes on.
  try {
    return column ? column->AsCurrency() : Currency();
  } catch (const std::exception&) {
    return Currency();  // a text that is no number
  }
}

QString TVatBookTables::Text(int origen, std::string_view field) const {
  nuxtor::TNUXTORTable* table = Table(origen);
  if (!Usable(table)) return {};
  const nuxtor::TField* column = table->FindField(std::string(field));
  return column ? QString::fromStdString(column->AsString()) : QString();
}

QString TVatBookTables::MasterText(std::string_view field) const {
  if (!Usable(masters_)) return {};
  const nuxtor::TField* column = masters_->FindField(std::string(field));
  return column ? QString::fromStdString(column->AsString()) : QString();
}
