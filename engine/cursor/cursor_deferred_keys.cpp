// TDataCursor: appends whose index keys are built at the end. A statement
// filling its result appends every row before anything reads the table;
// inserting each key on its own descends the tree from the root every
// time, where building each index once from all its keys fills its pages
// in one pass.
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"

namespace nuxtor {

bool TDataCursor::BeginDeferredKeys(size_t MaxBytes) {
  if (FDeferKeys) return true;
  if (!FIsOpen || GetIsRemote() || FlushEveryWrite() || GetInTransaction() || FCachedUpdates) return false;
  if (!FAppendUnpositioned && FIndexPos != kPhysicalOrderPos) return false;
  TIndexFile& index_file = FDataTable->IndexFile();
  for (int32_t position = 0; position < WriteIndexCount(); ++position) {
    TWriteIndex& index = WriteIndex(position);
    if (index.Keys.KeySize() <= 0 || index_file.GetRootPageNumber(position) != 0) return false;
    // A unique key checked on each append needs every key in the tree.
    if (index.Keys.KeyUnique() && !HoldsFreshRecordID(index.Keys)) return false;
  }
  // The buffers of the last run are kept: a statement executed again
  // fills them again without growing them.
  FDeferredKeys.resize(static_cast<size_t>(WriteIndexCount()));
  for (auto& keys : FDeferredKeys) keys.Used = 0;
  FDeferredKeyBytes = 0;
  FDeferLimit = MaxBytes;
  FDeferKeys = true;
  return true;
}

void TDataCursor::DropDeferredKeys() {
  FDeferKeys = false;
  FDeferredKeyBytes = 0;
  // The buffers stay for the next run (a result emptied for every run).
  for (auto& keys : FDeferredKeys) keys.Used = 0;
}

void TDataCursor::EndDeferredKeys() {
  if (!FDeferKeys) return;
  FDeferKeys = false;
  FDeferredKeyBytes = 0;
  std::vector<TKeptKeys>& pending = FDeferredKeys;
  bool any = false;
  for (const auto& keys : pending) any = any || keys.Used > 0;
  if (!any) return;
  EnterWriteSection();
  try {
    for (int32_t position = 0; position < WriteIndexCount() && static_cast<size_t>(position) < pending.size();
         ++position) {
      TWriteIndex& index = WriteIndex(position);
      const size_t stride = static_cast<size_t>(index.Keys.KeySize()) + 4;
      TKeptKeys& keys = pending[static_cast<size_t>(position)];
      index.Tree->BuildFromKeys(keys.Bytes.data(), keys.Used / stride);
      keys.Used = 0;
    }
    FlushBuffers(FlushEveryWrite(), false, true, true, false);
  } catch (...) {
    try {
      DiscardFailedWrite();
    } catch (...) {
      // The build's own error is the one to pass on.
    }
    try {
      LeaveWriteSection();
    } catch (...) {
      // As above.
    }
    throw;
  }
  LeaveWriteSection();
  UpdateRange();
}

}  // namespace nuxtor
