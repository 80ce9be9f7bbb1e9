// TWorksheetTable: the private working table of one worksheet, one per
// letter, user and company: "AJUSTE" + letter + user + inventory suffix in
// the station's temporary folder. It is a copy of the installed template
// "SAjustesTmp" and survives closing the window and a crash, so a sheet can
// be resumed.
//
// Invariants:
//  1. The table is opened exclusively: one window of one user at a time.
//  2. A missing working table is made by copying the template; a missing
//     template is never made here (message 88), the company lacks it.
//  3. Nothing else writes the company's tables.
#pragma once

#include <string>

#include "engine/dataset/nuxtor_table.h"

class TSistemaFiles;

class TWorksheetTable {
 public:
  enum class TOpen { Ok, NoTemplate, InUse };

  explicit TWorksheetTable(TSistemaFiles& sistema) : sistema_(sistema) {}
  TWorksheetTable(const TWorksheetTable&) = delete;
  TWorksheetTable& operator=(const TWorksheetTable&) = delete;

  // "AJUSTE" + letter + ActiveUser + PREFIJOINV.
  static std::string NameFor(char letter);

  // Copies the template when the working table is missing, then opens it
  // exclusively. NoTemplate: the copy failed (message 88); InUse: the
  // exclusive open failed (message 87). Nothing raised.
  TOpen Open(char letter);
  bool Active() const { return table_.Active(); }
  // Rows held (0 when closed).
  int32_t Rows();
  // Closes (when open), empties and reopens the table (EmptyFileAjuste's
  // table part).
  void Empty();
  // Closing the window: `keep` leaves the rows for the next opening,
  // otherwise the table is emptied. A closed table is left alone.
  void Close(bool keep);

  const std::string& NameFile() const { return name_; }
  nuxtor::TNUXTORTable& Table() { return table_; }

 private:
  TSistemaFiles& sistema_;
  std::string name_;
  nuxtor::TNUXTORTable table_;
};
