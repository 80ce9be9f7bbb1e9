// How the closing's row steps open their tables: the current ones in the
// data folder through the system's opening (exclusive while the closing
// holds single-user mode), the "HIST_" copies in the new period folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TDataTransaction;
class TSistemaFiles;
namespace nuxtor {
class TNUXTORDatabase;
class TNUXTORTable;
}

void OpenCierreData(TSistemaFiles& sistema, nuxtor::TNUXTORTable& table, const std::string& name);
void OpenCierreHistory(nuxtor::TNUXTORTable& table, const std::string& history_folder, const std::string& name);

// Rows written in batches of `size`, each batch one engine transaction over
// `tables` (their database's): a row at a time would flush each table's
// journal per row. The rows a closing carries into the emptied tables, and
// the headers the reconversion recalculates. A batch left by an exception
// is rolled back; what makes the whole work undoable or redoable is the
// caller's (the closing's snapshot, the reconversion's journal).
class TCierreBatch {
 public:
  TCierreBatch(nuxtor::TNUXTORDatabase& database, std::vector<nuxtor::TNUXTORTable*> tables, int size = 500);
  ~TCierreBatch();
  TCierreBatch(const TCierreBatch&) = delete;
  TCierreBatch& operator=(const TCierreBatch&) = delete;
  // Before a row's writes: a transaction is started when none is open.
  void Begin();
  // After them: every `size` rows the batch is committed.
  void Done();
  // Commits what is left.
  void Finish();

 private:
  nuxtor::TNUXTORDatabase& database_;
  std::vector<nuxtor::TNUXTORTable*> tables_;
  int size_;
  int rows_ = 0;
  std::unique_ptr<TDataTransaction> transaction_;
};
