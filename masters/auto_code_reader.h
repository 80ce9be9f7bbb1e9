// TAutoCodeReader: the next automatic code of a master table, read from the
// table itself. With the lock, workstations take turns through semaphore 1
// of the system table SSistema while the highest code is read; the
// semaphore is let go before the candidate is tested, so the table's unique
// index settles two workstations that post the same code at once.
//
// Invariants:
//  1. The table's index, range and filter, and the semaphore, are back as
//     they were on every way out, an exception included.
//  2. The semaphore is tried with the engine's retry count and wait; then
//     the user is asked whether to try again. Refusing gives no code (the
//     save is refused and nothing is written).
//  3. A candidate already in the table (with the lock) is replaced by one
//     made from a random number.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace nuxtor {
class TNUXTORTable;
}

// "Otro usuario está asignando un código en este momento. Desea intentarlo
// de nuevo ?"
extern const char* const kCodigoOcupadoText;

struct TAutoCodeRequest {
  std::string Prefix;
  bool Lock = false;
  std::string FillField;  // the entity's "FILLCODE…" field of SSistema
  int Length = 0;         // 0: the code field's size
  std::string KeyField;   // the code field of the table
};

class TAutoCodeReader {
 public:
  // `table` is the master table (read through its primary index); `sistema`
  // the open SSistema table. Both must outlive the reader.
  TAutoCodeReader(nuxtor::TNUXTORTable& table, nuxtor::TNUXTORTable& sistema);

  // 0 … kAutoCodeRandomMax; the default draws from the standard engine.
  std::function<std::int64_t()> Random;
  // Asked when the semaphore stays taken; true tries again. The default
  // asks the user (Yes/No).
  std::function<bool()> TryAgain;

  // The next code; nothing when the user gave up waiting for the semaphore.
  // The fill setting is read once per reader (a reader serves one save).
  std::optional<std::string> GetAutoCode(const TAutoCodeRequest& request);

 private:
  nuxtor::TNUXTORTable& table_;
  nuxtor::TNUXTORTable& sistema_;
  std::optional<std::pair<std::string, bool>> fill_;  // fill field, its value
};
