// TDataCursor: optimizing, copying and emptying a table.
//
// Optimize and copy build the new table whole as a work table (beside the
// table, or in the destination database) and only then put it in place
// through the safe replacement: until the last rename the old table, or an
// existing table of the copy's name, is untouched, and a failure or a
// killed process leaves it so.
#include "engine/cursor/index_tree.h"
#include "engine/cursor/table_rebuild.h"

#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/table_read_hold.h"
#include "engine/cursor/table_work.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"
#include "engine/storage/path_helpers.h"

namespace nuxtor {

namespace {

// A BLOB field takes nine bytes in the record: one flag byte, 1 for a value, then a four-byte
// block number and a four-byte signature. A field flagged 1 whose block number is 0 counts as
// having no value, so the callers never try to open it.
bool HasBlobValue(const TFieldDefinition& field, const uint8_t* record) {
  return record[field.Offset] == 1 && ReadI32({record + field.Offset + 1, 8}, 0) != 0;
}

// Zeroes the flag, the block number and the signature together, which HasBlobValue then reads as
// no value.
void ClearBlobField(const TFieldDefinition& field, uint8_t* record) {
  std::memset(record + field.Offset, 0, 9);
}

}  // namespace

// ---- Shared steps ---------------------------------------------------------------------

TTableCreateParams TTableRebuild::ParamsOf(TDataCursor& cursor) {
  // Reads straight from the table's headers, not from the cursor's view, so hidden fields are
  // included and calculated ones are not turned into stored ones. The table must be open.
  TDataTable& table = *cursor.FDataTable;
  const TDataHeader header = table.GetDataHeader();
  TTableCreateParams params;
  params.NewLocaleID = header.LocaleID;
  params.NewUserMajorVersion = header.UserMajorVersion;
  params.NewUserMinorVersion = header.UserMinorVersion;
  params.NewEncrypted = header.Encrypted;
  // The password is asked for only when the header says the table is encrypted; otherwise the new
  // table gets an empty one.
  params.NewPassword = header.Encrypted ? table.GetPassword() : std::string();
  params.NewDescription = header.Description;
  params.NewIndexPageSize = header.IndexPageSize;
  params.NewBlobBlockSize = header.BlobBlockSize;
  params.NewLastAutoIncID = header.LastAutoIncID;
  for (int32_t position = 1; position <= table.GetFieldCount(); ++position) {
    params.FieldDefinitions.push_back(*table.DataFile().GetFieldDefinitionByPos(position));
  }
  params.NumberOfIndexes = table.GetIndexCount();
  // The index count leaves out position 0, hence the inclusive bound: a count of 2 means three
  // definitions, at 0, 1 and 2. The full-text definition has a slot of its own outside this run
  // and is fetched after the loop.
  for (int32_t position = 0; position <= params.NumberOfIndexes; ++position) {
    params.IndexDefinitions[static_cast<size_t>(position)] = table.IndexFile().GetIndexDefinition(position);
  }
  params.IndexDefinitions[kFullTextIndexPos] = table.IndexFile().GetIndexDefinition(kFullTextIndexPos);
  return params;
}

TTableCreateParams TTableRebuild::CopyParamsOf(TDataCursor& cursor, bool copy_indexes,
                                              std::vector<int32_t>& source_positions) {
  // Field definitions: the visible fields in order, calculated ones stored.
  TTableCreateParams params = ParamsOf(cursor);
  // ParamsOf filled in the table's physical fields; the copy is described by the cursor's fields
  // instead, so that list is built again from nothing.
  params.FieldDefinitions.clear();
  source_positions.clear();
  for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position) {
    TFieldDefinition field = cursor.GetFieldDefinitionByPos(position);
    if (field.Hidden) continue;
    // The copy holds plain stored values, so what ties the field to an expression or to its origin
    // is removed.
    field.ExpressionField = false;
    field.ExpressionTokens = nullptr;
    field.FieldOrigin.clear();
    field.FieldDatabaseOrigin.clear();
    field.OriginFieldNum = 0;
    field.FieldPos = 0;
    // Numbers run without gaps over the fields taken. With cursor fields 1, 2 and 3 of which 2 is
    // hidden, the copy gets fields 1 and 2, and source_positions becomes {1, 3}.
    field.FieldNum = static_cast<uint16_t>(params.FieldDefinitions.size() + 1);
    params.FieldDefinitions.push_back(field);
    source_positions.push_back(position);
  }
  const int32_t field_count = static_cast<int32_t>(params.FieldDefinitions.size());
  std::array<TIndexDefinition, kIndexSlotCount> indexes{};
  int32_t taken = 0;
  if (copy_indexes) {
    for (int32_t position = 0; position <= params.NumberOfIndexes; ++position) {
      const TIndexDefinition& index = params.IndexDefinitions[static_cast<size_t>(position)];
      bool fits = true;
      for (int32_t i = 0; i < index.KeyFieldCount && i < kMaxKeyFields; ++i) {
        const uint16_t number = index.KeyFields[static_cast<size_t>(i)];
        if (number != kRecordIDKeyField && number != kRecordHashKeyField && number > field_count) fits = false;
      }
      // Kept definitions are packed from slot 0 upwards: if 0 and 2 are kept and 1 is dropped,
      // they land in slots 0 and 1.
      if (fits) indexes[static_cast<size_t>(taken++)] = index;
    }
    indexes[kFullTextIndexPos] = params.IndexDefinitions[kFullTextIndexPos];
  }
  if (taken == 0) indexes = {};
  params.IndexDefinitions = indexes;
  // Back to a count without position 0: three kept give 2, and one kept gives 0. None kept also
  // gives 0, so the count alone does not tell these last two cases apart.
  params.NumberOfIndexes = taken > 0 ? taken - 1 : 0;
  return params;
}

std::vector<uint8_t> TTableRebuild::ReadBlob(TDataCursor& source, int32_t source_field, uint8_t* source_record,
                                             bool physical) {
  // OpenBlob reports the value's length here, and the buffer is made to fit it.
  int32_t size = 0;
  source.OpenBlob(source_field, source_record, TDataCursor::kBlobRead, physical, true, size);
  std::vector<uint8_t> value(static_cast<size_t>(size));
  try {
    int32_t count = 0;
    if (size > 0) source.GetBlob(source_field, source_record, 0, value.data(), size, count, physical);
    // Trims the buffer to what GetBlob delivered. For a length of 0 nothing was read, count is
    // still 0 and the result is empty.
    value.resize(static_cast<size_t>(count));
  } catch (...) {
    // The value opened above is given back on this path too, before the error goes on to the
    // caller.
    source.FreeBlob(source_field, source_record, physical, true);
    throw;
  }
  source.FreeBlob(source_field, source_record, physical, true);
  return value;
}

void TTableRebuild::WriteBlob(TDataCursor& target, int32_t target_field, uint8_t* target_record,
                              const std::vector<uint8_t>& value) {
  // No value is opened here, so the target field stays as the caller prepared it, and
  // FreeWrittenBlobs later finds nothing to free in it.
  if (value.empty()) return;
  int32_t size = 0;
  target.OpenBlob(target_field, target_record, TDataCursor::kBlobWrite, true, false, size);
  target.PutBlob(target_field, target_record, 0, value.data(), static_cast<int32_t>(value.size()), true);
}

void TTableRebuild::FreeWrittenBlobs(TDataCursor& target, uint8_t* record) {
  TDataFile& file = target.FDataTable->DataFile();
  for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
    const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position);
    // A negative number where the block number stands marks a value that is open on this record;
    // zero and positive block numbers are passed over. The flag byte plays no part in the test.
    if (field.DataType == kFieldTypeBlob && ReadI32({record + field.Offset + 1, 8}, 0) < 0) {
      target.FreeBlob(field.FieldNum, record, true);
    }
  }
}

void TTableRebuild::AppendCopy(TDataCursor& target, uint8_t* record) {
  try {
    target.AppendRecord(record, false, false, true, true, false);
  } catch (...) {
    try {
      FreeWrittenBlobs(target, record);
    } catch (...) {
      // The append's error is the one to pass on.
    }
    // The inner handler has ended by now, so this passes on the append's exception and not one
    // raised while freeing.
    throw;
  }
  // After a successful append an error from freeing is not swallowed: it reaches the caller and
  // ends the rebuild.
  FreeWrittenBlobs(target, record);
}

std::vector<std::string> TTableRebuild::StopWordsOf(const TTextIndexParams& params) {
  std::vector<std::string> words;
  for (int32_t i = 0; i < params.StopWords.Count(); ++i) words.push_back(params.StopWords.Strings(i));
  return words;
}

void TTableRebuild::CopyTextIndexParams(TDataCursor& source, TDataCursor& target) {
  // Defaults are not stored: a table without its own parameters gets none.
  if (source.GetDataRootPageNumber() == 0) return;
  const TTextIndexParams& params = source.GetTextIndexParams();
  const std::vector<std::string> words = StopWordsOf(params);
  // Setting the parameters and writing them are two steps; the write that follows is what puts
  // them into the target's index file.
  target.SetTextIndexParams(&words, params.SpaceChars, params.IncludeChars);
  target.WriteTextIndexParams();
}

// ---- Optimize -------------------------------------------------------------------------

int32_t TDataCursor::OptimizeTable(std::string_view OptimizeIndexName, bool SuppressBackups, bool SendProgress) {
  // These checks come before the remote hand-over and before anything is opened, so a refusal
  // leaves no work table and no open cursor behind.
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  if (GetIsRemote()) {
    // The server does not say how many records it copied.
    RemoteOptimizeTable(OptimizeIndexName, SuppressBackups, SendProgress);
    return 0;
  }
  const TCursorProgressCallback progress_callback = FProgressCallback;
  void* const progress_data = FProgressClientData;

  int32_t copied = 0;
  // Both live outside the try block: the handler needs the work table to discard it, and progress
  // is finished only after the replacement.
  std::optional<TTableWork> work;
  std::optional<TRebuildProgress> progress;
  try {
    OpenCursor();
    // The chosen index sets the order of the walk below, and records are appended in that order,
    // so it becomes the physical order of the new table.
    SelectIndex(OptimizeIndexName);
    TTableCreateParams params = TTableRebuild::ParamsOf(*this);
    const int32_t record_count = FDataTable->GetRecordCount();
    // The counters are carried over rather than derived from the records copied. If the last ID
    // given was 500 and the highest record left is 480, the new table still stands at 500 and does
    // not hand out 481 to 500 again.
    const int32_t last_record_id = FDataTable->DataFile().GetLastRecordID();
    const int32_t last_auto_inc_id = FDataTable->DataFile().GetLastAutoIncID();

    work.emplace(*FDataDirectory, FTableName);
    TDataCursor& target = work->Cursor(GetProperTableName());
    target.CreateTable(params, true, false);
    target.SetSuppressRecordIDs(true);
    target.OpenCursor();
    TTableRebuild::CopyTextIndexParams(*this, target);

    std::vector<uint8_t> source(static_cast<size_t>(FRecordSize));
    std::vector<uint8_t> record(static_cast<size_t>(target.GetRecordSize()));
    // The smaller of the two physical sizes keeps the block copy within what both records hold.
    const int32_t length = std::min(GetPhysicalRecordSize(), target.GetPhysicalRecordSize());
    TDataFile& file = FDataTable->DataFile();
    progress.emplace(progress_callback, progress_data, FDataDirectory->GetProgressPercent(), record_count);
    SetToBegin();
    while (GetNextRecord(source.data()) == 0) {
      target.ClearRecord(record.data());
      std::memcpy(record.data(), source.data(), static_cast<size_t>(length));
      if (FDataTable->HasBlobs()) {
        for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
          const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position);
          if (field.DataType != kFieldTypeBlob) continue;
          // The block copy brought along the source's block number and signature, which mean
          // nothing in the target's BLOB file. They must go even when there is no value to write.
          ClearBlobField(field, record.data());
          // Asks the source record, because the field in the new one has just been zeroed.
          if (!HasBlobValue(field, source.data())) continue;
          TTableRebuild::WriteBlob(target, position, record.data(),
                                   TTableRebuild::ReadBlob(*this, position, source.data(), true));
        }
      }
      TTableRebuild::AppendCopy(target, record.data());
      ++copied;
      progress->Step(copied);
    }
    // An index that misses records would lose them silently.
    if (copied != record_count) RaiseError(NUXTOR_INDEXCORRUPT, "", GetIndexName());
    target.SetLastAutoIncID(last_auto_inc_id);
    target.SetLastRecordID(last_record_id);
    target.FlushBuffers(true, false, true, true, true);
    // The new table is flushed and both cursors are closed before the swap, so neither still has
    // the files in use when they are replaced.
    target.CloseCursor(false);
    CloseCursor(true);
    work->ReplaceTable(SuppressBackups);
  } catch (...) {
    // The work table does not exist yet when opening the cursor or selecting the index failed.
    if (work) work->Discard();
    CloseCursor(true);
    throw;
  }
  // Reached only once the new table is in place, so a failed run does not report 100 percent here.
  progress->Finish();
  return copied;
}

// ---- Copy -----------------------------------------------------------------------------

void TDataCursor::CopyTable(std::string_view NewDataDirectoryName, std::string_view NewTableName, bool CopyIndexes,
                            bool SendProgress) {
  CheckTransaction();
  if (!FIsOpen) RaiseError(NUXTOR_HEADERCORRUPT);
  if (GetIsRemote()) return RemoteCopyTable(NewDataDirectoryName, NewTableName, CopyIndexes, SendProgress);
  TDataSession& session = *GetDataSession();

  // The destination database: this one, or a directory.
  std::string destination_name(NewDataDirectoryName);
  // Trailing separators are dropped, so "data/sub//" and "data/sub" name the same directory. An
  // empty name means the source's own database.
  while (!destination_name.empty() && (destination_name.back() == '\\' || destination_name.back() == '/')) {
    destination_name.pop_back();
  }
  std::vector<int32_t> source_positions;
  TTableCreateParams params = TTableRebuild::CopyParamsOf(*this, CopyIndexes, source_positions);
  const int32_t field_count = static_cast<int32_t>(params.FieldDefinitions.size());

  const TCursorProgressCallback progress_callback = FProgressCallback;
  void* const progress_data = FProgressClientData;
  // One state of the table from the first record to the last.
  TTableReadHold read_lock(this);
  // An open database of that directory is shared (its use count raised).
  TDataDirectory* destination = FDataDirectory;
  // Remembers whether a directory is opened below, because only then must it be closed again, on
  // success and on failure alike.
  const bool opened_destination = !destination_name.empty();
  if (opened_destination && MemoryDirectory(destination_name)) {
    // The session's own in-memory folder (a server's client has one of his
    // own), as every other open of "Memory" finds it.
    std::string path;
    session.DoGetPath(kMemoryDatabaseName, path);
    destination = session.OpenDataDirectory(kMemoryDatabaseName, path, false, false, false);
  } else if (opened_destination) {
    destination = session.OpenDataDirectory(destination_name, destination_name, false, false, false);
  }
  std::optional<TTableWork> work;
  try {
    const int32_t last_record_id = FDataTable->DataFile().GetLastRecordID();
    const int32_t last_auto_inc_id = FDataTable->DataFile().GetLastAutoIncID();
    work.emplace(*destination, NewTableName);
    TDataCursor& target = work->Cursor(NewTableName);
    target.CreateTable(params, true, false);
    target.SetSuppressRecordIDs(true);
    target.OpenCursor();
    // The parameters belong to the full-text index and go along only when indexes are copied.
    if (CopyIndexes) TTableRebuild::CopyTextIndexParams(*this, target);

    std::vector<uint8_t> source(static_cast<size_t>(FRecordSize));
    std::vector<uint8_t> record(static_cast<size_t>(target.GetRecordSize()));
    int32_t done = 0;
    TRebuildProgress progress(progress_callback, progress_data, FDataDirectory->GetProgressPercent(),
                              GetRecordCount());
    SetToBegin();
    while (GetNextRecord(source.data()) == 0) {
      target.ClearRecord(record.data());
      // The new record is filled field by field, so its ID and hash have to be set separately;
      // AppendCopy then keeps them as they stand here.
      PutRecordID(record.data(), GetRecordID(source.data()));
      PutRecordHash(record.data(), GetRecordHash(source.data()));
      for (int32_t i = 0; i < field_count; ++i) {
        // The two sides are numbered differently: with source_positions {1, 3}, i = 1 reads cursor
        // field 3 and writes field 2 of the copy.
        const int32_t from = source_positions[static_cast<size_t>(i)];
        const TFieldDefinition& field = GetFieldDefinitionByPos(from);
        const TFieldDefinition& to = target.GetFieldDefinitionByPos(i + 1);
        if (field.DataType == kFieldTypeBlob) {
          if (!HasBlobValue(field, source.data())) continue;
          TTableRebuild::WriteBlob(target, i + 1, record.data(),
                                   TTableRebuild::ReadBlob(*this, from, source.data(), false));
          continue;
        }
        // The stored bytes as they are: the copy's field has the same type
        // and size.
        if (source[field.Offset] == 1) {
          // The extra byte is the flag in front of the value: a field with a DataSize of 4 copies
          // 5 bytes. A field without a value is skipped and stays as ClearRecord left it.
          std::memcpy(record.data() + to.Offset, source.data() + field.Offset, static_cast<size_t>(field.DataSize) + 1);
        }
      }
      TTableRebuild::AppendCopy(target, record.data());
      progress.Step(++done);
    }
    target.SetLastAutoIncID(last_auto_inc_id);
    target.SetLastRecordID(last_record_id);
    target.FlushBuffers(true, false, true, true, true);
    target.CloseCursor(false);
    // A table of the destination name that this process keeps open idle
    // must let go of its files.
    work->ReplaceTable(true);
    progress.Finish();
  } catch (...) {
    if (work) work->Discard();
    // The work table was built on the destination directory, so it has to be gone before that
    // directory is closed. The success path below keeps the same order.
    work.reset();
    if (opened_destination) session.CloseDataDirectory(destination, false);
    throw;
  }
  work.reset();
  if (opened_destination) session.CloseDataDirectory(destination, false);
}

// ---- Empty ----------------------------------------------------------------------------

void TDataCursor::EmptyTable() {
  // Unlike optimizing, this works on a cursor that is already open and leaves it open.
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  if (!FIsOpen) RaiseError(NUXTOR_HEADERCORRUPT);
  if (GetIsRemote()) return RemoteEmptyTable();
  // The full-text parameters live in the index file, which empties: stored
  // ones are kept (a statement's result, emptied for every run, has none).
  const bool stored_params = GetDataRootPageNumber() != 0;
  std::vector<std::string> stop_words;
  TCharSet space_chars{};
  TCharSet include_chars{};
  if (stored_params) {
    const TTextIndexParams& current = GetTextIndexParams();
    // Taken as copies, since current refers to the cursor's own parameter set and the values must
    // outlast the emptying below.
    stop_words = TTableRebuild::StopWordsOf(current);
    space_chars = current.SpaceChars;
    include_chars = current.IncludeChars;
  }
  FreeAllBlobs(true);
  // The index tree, the write indexes and the deferred keys describe the index file as it was
  // before, so they are dropped around the emptying and not used on the new contents.
  FIndexTree.reset();
  FDataTable->EmptyTable();
  FWriteIndexes.clear();
  DropDeferredKeys();
  if (stored_params) {
    // Written back after the emptying, which would otherwise take them away, and before the flush,
    // which can then carry them to disk.
    SetTextIndexParams(&stop_words, space_chars, include_chars);
    WriteTextIndexParams();
  }
  // A temporary table's emptied headers reach its files with its next
  // flush: nobody reads them from there before.
  if (!FDataTable->IsTemporary()) FDataTable->FlushBuffers(false, true, true, true, false);
  SynchLastUpdateStamps();
  SyncRecordCount();
  // The active index lost its tree above and is set up again at the same position; physical order
  // needs no tree. The range, the filters and the record position follow, since they depend on the
  // order in force.
  if (FIndexPos != kPhysicalOrderPos && FIndexPos != kIndexPosOpening) InternalSetIndexPos(FIndexPos);
  RefreshRangeAndFilters();
  SetToBegin();
}

}  // namespace nuxtor
