// TDataCursor: selecting an index, and adding, rebuilding and deleting the
// indexes of a table that already holds records.
//
// Adding an index is all or nothing for the caller who stops it: the index
// file is backed up first, the new index is built over every record, and
// the records that a unique index refuses are only collected during the
// walk. Once the walk is complete they leave the table (their keys in every
// other index, their words and BLOBs, their slots); a walk stopped through
// the data-lost callback, or broken by a read, write or corruption error,
// puts the backup back and leaves the data and BLOB files untouched. With
// no callback to ask, the first duplicate fails the add in the same way
// unless the caller asked for duplicates to be removed silently.
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/field_sizes.h"
#include "engine/cursor/full_text_words.h"
#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/index_header.h"
#include "engine/storage/index_page.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestSetIndexName = 180;
constexpr uint16_t kRequestAddPrimaryIndex = 600;
constexpr uint16_t kRequestAddSecondaryIndex = 610;
constexpr uint16_t kRequestDeleteIndex = 620;
constexpr uint16_t kRequestDeleteAllIndexes = 630;
constexpr const char* kPrimaryName = "Primary";

bool SameIndexName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && OSCompareStrings(0, a, b, 0, true) == 0;
}

std::string TrimmedName(std::string_view name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = name.find_last_not_of(' ');
  return std::string(name.substr(first, last - first + 1));
}

// Errors that mean the files cannot be trusted: never a lost record.
bool IsFileError(uint16_t code) {
  return code == NUXTOR_READERR || code == NUXTOR_WRITEERR || (code >= 8961 && code <= 8965);
}

// Runs `step` and swallows what it raises: clean-up on a path that is
// already passing an error on must not replace that error.
template <typename Step>
void Quietly(Step step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

// ---- Selecting ------------------------------------------------------------------------

int32_t TDataCursor::GetIndexCount() const { return FDataTable->GetIndexCount(); }

bool TDataCursor::GetAutoPrimaryIndex() const { return FDataTable->IndexFile().GetAutoPrimaryIndex(); }

void TDataCursor::SetIndexName(std::string_view IndexName) {
  if (FIndexPos != kPhysicalOrderPos && SameIndexName(IndexName, FIndexName)) return;
  int32_t position = -1;
  for (int32_t i = 0; i <= GetIndexCount() && position < 0; ++i)
    if (SameIndexName(GetIndexDefinition(i).IndexName, IndexName)) position = i;
  if (position < 0) RaiseError(NUXTOR_INVALIDINDEXNAME, "", IndexName);
  if (GetIsRemote()) return RemoteIndexChange(kRequestSetIndexName, &IndexName, {}, static_cast<uint8_t>(position));
  SetIndexPos(static_cast<uint8_t>(position));
}

void TDataCursor::RemoteIndexChange(uint16_t Code, const std::string_view* IndexName,
                                    const std::function<void()>& Mirror, uint8_t NewIndexPos) {
  RemoteExchange(
      Code,
      [&](TRemoteCodec& codec) {
        PackPosition(codec);
        if (IndexName != nullptr) codec.PackString(*IndexName);
      },
      [&](TReplyReader& reader) {
        // The client's copy of the structure follows the server's, and the
        // bookmark that comes back is a key of the index selected now.
        if (Mirror) Mirror();
        FRangeInEffect = false;
        FIndexPos = kIndexPosOpening;
        InternalSetIndexPos(NewIndexPos);
        UnpackCursorInfo(reader);
      });
}

void TDataCursor::SetIndexPos(uint8_t IndexPos) {
  if (IndexPos == FIndexPos) return;
  if (GetIsRemote()) {
    // The server selects indexes by name; physical order has none.
    if (IndexPos == kPhysicalOrderPos) DataEngine()->RaiseUnsupported("physical order on a remote cursor");
    return SetIndexName(GetIndexDefinition(IndexPos).IndexName);
  }
  TCursorReadSection section(*this);
  CancelRange();
  InternalSetIndexPos(IndexPos);
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::InternalUpdateKeyInformation() {
  const uint8_t position = FIndexPos;
  // InternalSetIndexPos loads whatever the slot now holds.
  FIndexPos = kIndexPosOpening;
  InternalSetIndexPos(position);
}

// ---- Adding ---------------------------------------------------------------------------

void TDataCursor::AddPrimaryIndex(TIndexDefinition Definition, bool RemoveDuplicatesSilently) {
  AddIndex(std::move(Definition), true, RemoveDuplicatesSilently);
}

void TDataCursor::AddSecondaryIndex(TIndexDefinition Definition, bool RemoveDuplicatesSilently) {
  AddIndex(std::move(Definition), false, RemoveDuplicatesSilently);
}

void TDataCursor::AddIndex(TIndexDefinition Definition, bool Primary, bool RemoveDuplicatesSilently) {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  TDataFile& data_file = FDataTable->DataFile();
  const std::string error_name = Primary ? kPrimaryName : Definition.IndexName;
  int32_t size = 0;
  int32_t count = 0;
  for (; count < kMaxKeyFields && Definition.KeyFields[static_cast<size_t>(count)] != 0; ++count) {
    const uint16_t number = Definition.KeyFields[static_cast<size_t>(count)];
    const int32_t lookup = number == kRecordIDKeyField ? -1 : number == kRecordHashKeyField ? -2 : int32_t{number};
    const TFieldDefinition* field = data_file.GetFieldDefinitionByNumber(lookup);
    // A field the table does not have is the registration's to refuse.
    if (field != nullptr) size += GetKeyFieldSize(number, field);
  }
  if (Primary) {
    Definition.IndexName.clear();
    Definition.KeyUnique = true;
  } else {
    Definition.IndexName = TrimmedName(Definition.IndexName);
  }
  if (size == 0 && Primary) size = 1;  // an empty list is the registration's error
  CheckKeyFieldsSize(size, GetIndexPageSize(), error_name, GetProperTableName(), GetProperDataDirectoryName());
  Definition.KeyFieldCount = static_cast<uint8_t>(count);
  Definition.KeySize = static_cast<uint16_t>(nuxtor::GetKeySize(size, Definition.KeyUnique));
  if (GetIsRemote()) {
    RemoteExchange(
        Primary ? kRequestAddPrimaryIndex : kRequestAddSecondaryIndex,
        [&](TRemoteCodec& codec) {
          PackPosition(codec);
          std::vector<uint8_t> area(kIndexDefinitionSize);
          PackIndexDefinition(Definition, area.data());
          codec.Pack(area.data(), area.size());
          codec.PackBool(FProgressCallback != nullptr);
          // The server removes duplicates only when the client answers; a
          // client with no callback answers continue, which is what asking
          // for silent removal means.
          codec.PackBool(FDataLostCallback != nullptr || RemoveDuplicatesSilently);
        },
        [&](TReplyReader& reader) {
          // The client's copy of the structure follows the server's.
          if (Primary) {
            FDataTable->IndexFile().AddPrimaryIndex(Definition);
            if (FIndexPos == kPrimaryIndexPos) InternalUpdateKeyInformation();
          } else {
            FDataTable->IndexFile().AddSecondaryIndex(Definition);
          }
          UnpackCursorInfo(reader);
        });
    return;
  }

  TIndexFile& index_file = FDataTable->IndexFile();
  const uint8_t former_pos = FIndexPos;
  EnterWriteSection();
  bool backup_pending = false;
  auto restore = [&] {
    if (!backup_pending) return;
    backup_pending = false;
    try {
      FDataTable->InternalRestoreIndex(FDataDirectory, false, true);
    } catch (...) {
      // The error that stopped the add is the one to report.
    }
    try {
      FDataTable->FreeBuffers(false, true, true);
    } catch (...) {
    }
    FWriteIndexes.clear();
  };
  int32_t new_pos = 0;
  std::vector<int32_t> duplicates;
  bool stopped = false;
  try {
    FDataTable->InternalBackupIndex(FDataDirectory);
    backup_pending = true;
    if (Primary) {
      if (index_file.GetAutoPrimaryIndex() && index_file.GetRootPageNumber(kPrimaryIndexPos) != 0) {
        // The automatic primary's pages go back to the free chain; the
        // backup brings them back should the add fail.
        std::vector<bool> visited;
        DeleteNextIndexPage(kPrimaryIndexPos, index_file.GetRootPageNumber(kPrimaryIndexPos), visited);
        index_file.SetRootPageNumber(kPrimaryIndexPos, 0);
      }
      index_file.AddPrimaryIndex(Definition);
    } else {
      index_file.AddSecondaryIndex(Definition);
      new_pos = index_file.GetIndexCount();
    }
    FWriteIndexes.clear();
    FIndexTree.reset();

    TKeyInformation keys;
    keys.Assign(new_pos, GetIndexDefinition(new_pos), data_file);
    TIndexTree tree(&index_file, new_pos, &keys, this);
    std::vector<uint8_t> key(static_cast<size_t>(keys.KeySize()));
    std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
    const int32_t used = FDataTable->GetPhysicalRecordsUsed();
    const uint16_t step = std::max<uint16_t>(GetDataSession()->GetProgressPercent(), 1);
    int32_t last_reported = -1;
    bool stop_asking = false;
    if (FDataTable->GetRecordCount() > 0) {
      for (int32_t number = 1; number <= used && !stopped; ++number) {
        try {
          ReadRecordInto(number, record.data(), 1);
          if (GetRecordStatus(record.data()) != kRecordDeleted) {
            keys.GetKeyValues(record, key);
            if (keys.KeyUnique() && tree.CheckForKeyViolation(key.data())) {
              if (!RemoveDuplicatesSilently) tree.RaiseKeyViolationError();
              duplicates.push_back(number);
            } else {
              tree.AddIndexKey(key.data(), number);
            }
          }
        } catch (const ENUXTOREngineError& error) {
          // Only the caller decides that records may go: without a callback
          // to ask, the add fails and the backup puts the index file back.
          if (IsFileError(error.ErrorCode) || FDataLostCallback == nullptr) throw;
          bool go_on = true;
          if (error.ErrorCode == NUXTOR_KEYVIOL) {
            if (!stop_asking) {
              FDataLostCallback(FDataLostClientData, kDataLossKeyViolation, error.what(), go_on, stop_asking);
            }
            if (go_on) duplicates.push_back(number);
          } else if (!stop_asking) {
            FDataLostCallback(FDataLostClientData, kDataLossUnknown, "", go_on, stop_asking);
          }
          if (!go_on) stopped = true;
        }
        const auto percent = static_cast<int32_t>(static_cast<int64_t>(number) * 100 / used);
        if (FProgressCallback != nullptr && (last_reported < 0 || percent >= last_reported + step)) {
          FProgressCallback(FProgressClientData, static_cast<uint16_t>(percent));
          last_reported = percent;
        }
      }
      if (!stopped && FProgressCallback != nullptr && last_reported != 100) FProgressCallback(FProgressClientData, 100);
    }
    if (stopped) {
      restore();
    } else {
      for (int32_t number : duplicates) RemoveDuplicateRecord(number, {new_pos}, true);
      FlushBuffers(true, false, true, true, FDataTable->HasBlobs());
      backup_pending = false;
      FDataTable->InternalRestoreIndex(FDataDirectory, true, true);
    }
  } catch (...) {
    restore();
    Quietly([&] { LeaveWriteSection(); });
    // Back on the index the cursor had (the restored file still has it).
    FIndexPos = kIndexPosOpening;
    Quietly([&] { InternalSetIndexPos(former_pos == kIndexPosOpening ? kPrimaryIndexPos : former_pos); });
    throw;
  }
  LeaveWriteSection();
  CancelRange();
  FIndexPos = kIndexPosOpening;
  InternalSetIndexPos(former_pos == kIndexPosOpening ? static_cast<uint8_t>(kPrimaryIndexPos) : former_pos);
  RefreshRangeAndFilters();
  SetToBegin();
}

void TDataCursor::RemoveDuplicateRecord(int32_t RecordNumber, const std::vector<int32_t>& IndexesWithoutKey,
                                        bool RemoveWords) {
  std::vector<uint8_t> stored(static_cast<size_t>(FRecordSize));
  ReadRecordInto(RecordNumber, stored.data(), 0);
  if (GetRecordStatus(stored.data()) == kRecordDeleted) return;
  // Only indexes that hold the record's key are searched: in a unique index
  // being built, its key value may be another record's.
  for (int32_t position = 0; position <= GetIndexCount(); ++position) {
    if (std::find(IndexesWithoutKey.begin(), IndexesWithoutKey.end(), position) != IndexesWithoutKey.end()) continue;
    TWriteIndex& index = WriteIndex(position);
    index.Keys.GetKeyValues({stored.data(), stored.size()}, index.OldKey);
    if (index.Tree->SearchIndexKeys(index.OldKey.data())) index.Tree->RemoveIndexKey(index.OldKey.data());
  }
  if (RemoveWords) RemoveTextIndexes(stored.data());
  FDataTable->DataFile().DecRecordCount();
  TRecord* record = nullptr;
  if (!GetRecord(RecordNumber, false, true, record, 0) && !GetRecord(RecordNumber, false, true, record, 0)) {
    RaiseError(NUXTOR_HEADERCORRUPT);
  }
  try {
    if (FDataTable->HasBlobs()) {
      EmptyBlobs(stored.data());
      std::memcpy(record->Data(), stored.data(), static_cast<size_t>(GetPhysicalRecordSize()));
      record->SetDirty();
    }
    SetNextFreeRecord(record, RecordNumber);
  } catch (...) {
    PutRecord(record);
    throw;
  }
  PutRecord(record);
}

void TDataCursor::AddAutoPrimaryIndex() {
  TIndexFile& index_file = FDataTable->IndexFile();
  TDataFile& data_file = FDataTable->DataFile();
  TKeyInformation keys;
  keys.Assign(kPrimaryIndexPos, index_file.GetIndexDefinition(kPrimaryIndexPos), data_file);
  TIndexTree tree(&index_file, kPrimaryIndexPos, &keys, this);
  std::vector<uint8_t> key(static_cast<size_t>(keys.KeySize()));
  std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
  const int32_t used = FDataTable->GetPhysicalRecordsUsed();
  int32_t live = 0;
  data_file.SetRecordCount(0);
  for (int32_t number = 1; number <= used; ++number) {
    ReadRecordInto(number, record.data(), 1);
    if (GetRecordStatus(record.data()) == kRecordDeleted) continue;
    data_file.SetRecordCount(++live);
    keys.GetKeyValues(record, key);
    tree.AddIndexKey(key.data(), number);
  }
  FWriteIndexes.clear();
}

void TDataCursor::RebuildMissingIndex() {
  FDataTable->WriteLockTable();
  try {
    TIndexFile& index_file = FDataTable->IndexFile();
    index_file.SetIndexDefinition(kPrimaryIndexPos, AutoPrimaryIndexDefinition());
    AddAutoPrimaryIndex();
    index_file.SetIndexDefinition(kFullTextIndexPos, FullTextIndexDefinition());
    FDataTable->FlushBuffers(false, true, true, false, false);
  } catch (...) {
    Quietly([&] { FDataTable->WriteUnlockTable(); });
    throw;
  }
  FDataTable->WriteUnlockTable();
}

void TDataCursor::RebuildAllIndexes() {
  CheckExclusive();
  CheckNotReadOnly();
  // No request of the protocol rebuilds a remote table's indexes.
  if (GetIsRemote()) DataEngine()->RaiseUnsupported("rebuilding the indexes of a remote table");
  // The stored parameters live in pages that the emptied file loses.
  const TTextIndexParams& kept = GetTextIndexParams();
  std::vector<std::string> stop_words;
  for (int32_t i = 0; i < kept.StopWords.Count(); ++i) stop_words.push_back(kept.StopWords.Strings(i));
  const TCharSet space = kept.SpaceChars;
  const TCharSet include = kept.IncludeChars;
  const bool stored_params = GetDataRootPageNumber() != 0;
  const uint8_t former_pos = FIndexPos;
  EnterWriteSection();
  try {
    FIndexTree.reset();
    FWriteIndexes.clear();
    FDataTable->EmptyIndex();
    TDataFile& data_file = FDataTable->DataFile();
    std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
    const int32_t used = FDataTable->GetPhysicalRecordsUsed();
    int32_t live = 0;
    data_file.SetRecordCount(0);
    for (int32_t number = 1; number <= used; ++number) {
      ReadRecordInto(number, record.data(), 1);
      if (GetRecordStatus(record.data()) == kRecordDeleted) continue;
      data_file.SetRecordCount(++live);
      for (int32_t position = 0; position < WriteIndexCount(); ++position) {
        TWriteIndex& index = WriteIndex(position);
        index.Keys.GetKeyValues({record.data(), record.size()}, index.NewKey);
        if (index.Keys.KeyUnique() && index.Tree->CheckForKeyViolation(index.NewKey.data())) {
          index.Tree->RaiseKeyViolationError();
        }
        index.Tree->AddIndexKey(index.NewKey.data(), number);
      }
      CreateTextIndexes(record.data(), number);
    }
    FlushBuffers(true, false, true, true, false);
  } catch (...) {
    DiscardFailedWrite();
    Quietly([&] { LeaveWriteSection(); });
    throw;
  }
  LeaveWriteSection();
  if (stored_params) {
    SetTextIndexParams(&stop_words, space, include);
    WriteTextIndexParams();
  }
  FIndexPos = kIndexPosOpening;
  InternalSetIndexPos(former_pos == kIndexPosOpening ? static_cast<uint8_t>(kPrimaryIndexPos) : former_pos);
  RefreshRangeAndFilters();
  SetToBegin();
}

// ---- Deleting -------------------------------------------------------------------------

void TDataCursor::DeleteNextIndexPage(int32_t IndexPos, int32_t PageNumber, std::vector<bool>& Visited) {
  TIndexFile& index_file = FDataTable->IndexFile();
  const int32_t pages_used = index_file.GetHeader().NextEndingPage - 1;
  if (Visited.size() != static_cast<size_t>(pages_used) + 1) Visited.assign(static_cast<size_t>(pages_used) + 1, false);
  // Pages of the tree, each met once: a page met again is a cycle.
  struct TPending {
    int32_t Number;
    int32_t Depth;
  };
  std::vector<TPending> pending{{PageNumber, 1}};
  while (!pending.empty()) {
    const TPending next = pending.back();
    pending.pop_back();
    if (next.Number <= 0 || next.Number > pages_used || Visited[static_cast<size_t>(next.Number)] || next.Depth > 64) {
      RaiseError(NUXTOR_INDEXCORRUPT);
    }
    Visited[static_cast<size_t>(next.Number)] = true;
    TPage* page = nullptr;
    int32_t tries = 0;
    while (!FDataTable->GetPage(this, IndexPos, page, next.Number))
      if (++tries >= kPageReadTries) RaiseError(NUXTOR_INDEXCORRUPT);
    try {
      if (page->IsDataPage()) RaiseError(NUXTOR_INDEXCORRUPT);
      if (page->IsBranch())
        for (int32_t c = 1; c <= page->GetNumberOfKeys(); ++c) pending.push_back({page->GetRecordNumber(c), next.Depth + 1});
    } catch (...) {
      PutPage(page);
      throw;
    }
    index_file.FreePage(page);
  }
}

void TDataCursor::DeleteIndex(std::string_view IndexName) {
  CheckExclusive();
  CheckNotReadOnly();
  const std::string wanted = TrimmedName(IndexName);
  int32_t position = -1;
  for (int32_t i = 0; i <= GetIndexCount() && position < 0; ++i)
    if (SameIndexName(TrimmedName(GetIndexDefinition(i).IndexName), wanted)) position = i;
  if (position < 0) RaiseError(NUXTOR_INVALIDINDEXNAME, "", IndexName);
  if (GetIsRemote()) {
    return RemoteIndexChange(
        kRequestDeleteIndex, &IndexName, [&] { FDataTable->IndexFile().DeleteIndex(position, true); },
        kPrimaryIndexPos);
  }
  CancelRange();
  DeleteIndexByPos(position, true, true);
  FIndexPos = kIndexPosOpening;
  InternalSetIndexPos(kPrimaryIndexPos);
  RefreshRangeAndFilters();
  SetToBegin();
}

void TDataCursor::DeleteIndexByPos(int32_t IndexPos, bool AddAutoPrimaryIndex, bool AdjustDefinitions) {
  TIndexFile& index_file = FDataTable->IndexFile();
  if (IndexPos < 0 || IndexPos >= kIndexSlotCount) RaiseError(NUXTOR_INDEXCORRUPT);
  const bool was_auto = IndexPos == kPrimaryIndexPos && index_file.GetAutoPrimaryIndex();
  EnterWriteSection();
  try {
    FIndexTree.reset();
    FWriteIndexes.clear();
    if (!was_auto && index_file.GetRootPageNumber(IndexPos) > 0) {
      std::vector<bool> visited;
      DeleteNextIndexPage(IndexPos, index_file.GetRootPageNumber(IndexPos), visited);
      index_file.SetRootPageNumber(IndexPos, 0);
    }
    index_file.DeleteIndex(IndexPos, AdjustDefinitions);
    if (IndexPos == kPrimaryIndexPos && !was_auto && AddAutoPrimaryIndex) this->AddAutoPrimaryIndex();
    FlushBuffers(true, false, true, true, false);
  } catch (...) {
    // Deleting is not undone; the caches hold nothing half-written.
    Quietly([&] { LeaveWriteSection(); });
    FIndexPos = kIndexPosOpening;
    Quietly([&] { InternalSetIndexPos(kPrimaryIndexPos); });
    throw;
  }
  LeaveWriteSection();
}

void TDataCursor::DeleteAllIndexes() {
  CheckExclusive();
  CheckNotReadOnly();
  if (GetIsRemote()) {
    return RemoteIndexChange(
        kRequestDeleteAllIndexes, nullptr,
        [&] {
          for (int32_t position = GetIndexCount(); position >= 0; --position)
            FDataTable->IndexFile().DeleteIndex(position, true);
        },
        kPrimaryIndexPos);
  }
  CancelRange();
  for (int32_t position = GetIndexCount(); position >= 0; --position) DeleteIndexByPos(position, true, true);
  FIndexPos = kIndexPosOpening;
  InternalSetIndexPos(kPrimaryIndexPos);
  RefreshRangeAndFilters();
  SetToBegin();
}

}  // namespace nuxtor
