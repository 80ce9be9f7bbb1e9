// The book's records read from the company's tables: the documents table
// ("FTI_" headers, found by their primary key "FTI_AUTOINCREMENT"), the
// receivable or payable entries (found by "<prefix>_KEYAUTOINC") and the
// customers or suppliers (found by their primary key, the code). Every row
// is found by key, never by a pass over the table. The tables' indexes are
// put back when the source goes.
#pragma once

#include <string>

#include "printing/vat_book.h"

class TVatBookTables : public TVatBookSource {
 public:
  // `prefix` is "FCC" or "FCP". Tables may be null (their rows are never
  // found); they must be open and outlive the source.
  TVatBookTables(nuxtor::TNUXTORTable* documents, nuxtor::TNUXTORTable* entries, nuxtor::TNUXTORTable* masters,
                 std::string prefix);
  ~TVatBookTables() override;
  TVatBookTables(const TVatBookTables&) = delete;
  TVatBookTables& operator=(const TVatBookTables&) = delete;

  bool LoadRecord(int origen, int32_t key) override;
  bool FindMaster(const QString& code) override;
  Currency Amount(int origen, std::string_view field) const override;
  QString Text(int origen, std::string_view field) const override;
  QString MasterText(std::string_view field) const override;

 private:
  nuxtor::TNUXTORTable* Table(int origen) const;

  nuxtor::TNUXTORTable* documents_;
  nuxtor::TNUXTORTable* entries_;
  nuxtor::TNUXTORTable* masters_;
  std::string prefix_;
  std::string documents_index_, entries_index_, masters_index_;
};
