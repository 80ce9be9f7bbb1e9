// The one apply loop of the sheets that write the company's tables row by
// row (the tax-rate and offer sheets): every working-table row marked
// FA_HASUPDATE inside one engine transaction, all of it or none.
#pragma once

#include <functional>
#include <vector>

class TKelvoDataModules;
class TSistemaFiles;
namespace nuxtor {
class TNUXTORTable;
}

// Cancels the edit or insert each table holds open (a failed write leaves
// one); never raises.
void CancelOpenEdits(const std::vector<nuxtor::TNUXTORTable*>& tables);

// Runs `body` inside one transaction over `tables`, committed after it;
// the tables are refreshed first. A failure cancels the edits left open and
// raises with the transaction rolled back. Nothing in training mode.
void ApplyInTransaction(TKelvoDataModules& modules, const std::vector<nuxtor::TNUXTORTable*>& tables,
                        const std::function<void()>& body);

// Calls `row` with the sheet on each row marked FA_HASUPDATE (every row
// with `every_row`; `progress`, when set, on every row walked), inside one transaction over `tables`,
// committed after the last row; the tables are refreshed first. A failure cancels the edits left open and
// raises with the transaction rolled back. Nothing in training mode. The
// sheet's position is kept.
void ApplySheetRows(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet,
                    const std::vector<nuxtor::TNUXTORTable*>& tables, const std::function<void()>& progress,
                    const std::function<void()>& row, bool every_row = false);

// The point-of-sale change log open while a sheet writes, so the stations
// learn of every changed record; it stays outside the transaction, as in
// posting, and is closed also after a failure.
class TChangeLog {
 public:
  explicit TChangeLog(TSistemaFiles& files);
  ~TChangeLog();
  TChangeLog(const TChangeLog&) = delete;
  TChangeLog& operator=(const TChangeLog&) = delete;

 private:
  TSistemaFiles& files_;
};
