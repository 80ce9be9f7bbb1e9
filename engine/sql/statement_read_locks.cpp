#include "engine/sql/statement_read_locks.h"

#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_directory_locks.h"
#include "engine/storage/data_table.h"

namespace nuxtor {

namespace {

int32_t LockTableID(const TDataCursor* cursor) {
  const TDataTableLocks* locks = cursor->GetDataTable()->GetDataTableLocks();
  return locks == nullptr ? 0 : locks->TableID();
}

}  // namespace

TStatementReadLocks::TStatementReadLocks(const TDataQuery& query) {
  Gather(query);
  std::stable_sort(FCursors.begin(), FCursors.end(),
                   [](const TDataCursor* a, const TDataCursor* b) { return LockTableID(a) < LockTableID(b); });
  try {
    for (TDataCursor* cursor : FCursors) cursor->SetReadLockHeld(true);
  } catch (...) {
    Release();
    throw;
  }
}

TStatementReadLocks::~TStatementReadLocks() { Release(); }

void TStatementReadLocks::Gather(const TDataQuery& query) {
  for (const auto& table : query.FSourceTables) {
    TDataCursor* cursor = table->FDataCursor;
    if (cursor == nullptr || !cursor->GetIsOpen() || cursor->GetIsRemote() || cursor->GetReadLockHold() != 0)
      continue;
    if (std::find(FCursors.begin(), FCursors.end(), cursor) == FCursors.end()) FCursors.push_back(cursor);
  }
  for (const auto& sub : query.FSubQueries) Gather(*sub);
  for (const auto& merged : query.FMergeQueries) Gather(*merged);
}

void TStatementReadLocks::Release() noexcept {
  // Cursors of one open table share its lock: every one lets go first.
  for (TDataCursor* cursor : FCursors) {
    try {
      cursor->SetReadLockHeld(false);
    } catch (...) {
      // A refused unlock never replaces the statement's own result or
      // error; the lock goes with the file at the latest.
    }
  }
}

}  // namespace nuxtor
