// TDataCursor: creation, opening, closing and change detection.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/full_text_words.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/blob_buffer.h"

#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/path_helpers.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

// Remote requests of the cursor's lifecycle.
constexpr uint16_t kRequestCloseCursor = 160;
// Freeing is separate from closing: CloseCursor sends the close request only for an open cursor,
// while the destructor sends this one afterwards whether or not the cursor was open.
constexpr uint16_t kRequestFreeCursor = 170;
constexpr uint16_t kRequestRefresh = 330;

// Reduces whatever the caller passes, with or without path and data extension, to a bare table
// name. Overlong names are cut without an error, so two names that differ only after
// kMaxTableNameLength characters become the same table.
std::string NormalizedTableName(std::string_view value) {
  std::string name = StripFilePathAndExtension(value, DataEngine()->DataExtension());
  if (name.size() > kMaxTableNameLength) name.resize(kMaxTableNameLength);
  return name;
}

}  // namespace

// The remote call comes before registration: if it throws, no destructor runs, and the directory
// must not be left with a pointer to a cursor that was never constructed.
TDataCursor::TDataCursor(TDataDirectory* owner, bool NoRemoteCall) : FDataDirectory(owner) {
  if (FDataDirectory->GetIsRemote() && !NoRemoteCall) RemoteCreateCursor();
  FDataDirectory->AddDataCursor(this);
}

TDataCursor::~TDataCursor() {
  FDataDirectory->RemoveDataCursor(this);
  try {
    Reset();
  } catch (const ENUXTOREngineError&) {
    // A destructor cannot pass the failed final write of a temporary table
    // on; the table's own close has already kept the files consistent.
  }
  if (GetIsRemote()) RemoteCloseCursor(kRequestFreeCursor);
}

void TDataCursor::Reset() { CloseCursor(true); }

// Replaces the client data only where a callback is registered; a null callback keeps whatever
// data it had.
void TDataCursor::CheckCallbacks(void* client_data) {
  if (FSteppedProgressCallback != nullptr) FSteppedProgressClientData = client_data;
  if (FLogCallback != nullptr) FLogClientData = client_data;
  if (FProgressCallback != nullptr) FProgressClientData = client_data;
}

void TDataCursor::SetSteppedProgressCallback(void* client_data, TSteppedProgressCallback callback) {
  FSteppedProgressClientData = client_data;
  FSteppedProgressCallback = callback;
}

void TDataCursor::SetLogCallback(void* client_data, TLogCallback callback) {
  FLogClientData = client_data;
  FLogCallback = callback;
}

void TDataCursor::SetProgressCallback(void* client_data, TCursorProgressCallback callback) {
  FProgressClientData = client_data;
  FProgressCallback = callback;
}

void TDataCursor::SetTableName(std::string_view Value) {
  CheckNotOpen();
  std::string name = NormalizedTableName(Value);
  if (name != FTableName) FTableName = std::move(name);
}

void TDataCursor::SetErrorTableName(std::string_view Value) { FErrorTableName = NormalizedTableName(Value); }

// The error name, when set, stands in for the table name in every error raised through RaiseError.
std::string TDataCursor::GetProperTableName() const {
  return FErrorTableName.empty() ? FTableName : FErrorTableName;
}

bool TDataCursor::DirectoryIsRemote() const { return FDataDirectory->GetIsRemote(); }
bool TDataCursor::GetIsEncrypted() const { return FDataDirectory->GetIsEncrypted(); }
bool TDataCursor::GetConnected() const { return FDataDirectory->GetConnected(); }
TDataSession* TDataCursor::GetDataSession() const { return FDataDirectory->GetDataSession(); }
std::string TDataCursor::GetProperDataDirectoryName() const { return FDataDirectory->GetProperDataDirectoryName(); }

void TDataCursor::RaiseError(uint16_t code, std::string_view field_name, std::string_view index_name) const {
  DataEngine()->RaiseError(code, GetDataSession()->GetRemoteLocation(), "", GetProperDataDirectoryName(),
                           GetProperTableName(), field_name, index_name, "", "", "", 0, 0);
}

// ---- Opening and closing ---------------------------------------------------

void TDataCursor::OpenCursor(bool NoRemoteCall, bool InitializeOnly) {
  // Opening an open cursor does nothing, so its position, filters and the lost-writes flag stay
  // untouched.
  if (FIsOpen) return;
  FLostUnflushedWrites = false;
  FOpenedRemote = DirectoryIsRemote();
  if (FOpenedRemote) {
    // A result set's table comes in the reply of its statement, still
    // being read.
    if (NoRemoteCall) return OpenFromReply(RemoteSession().Codec().Reader());
    return RemoteOpenCursor();
  }
  FreeFieldDefinitions();
  // Marks the cursor as having no order yet. ForceRefresh checks for this value and then leaves
  // ranges, filters and position alone; InternalSetIndexPos replaces it near the end of the open.
  FIndexPos = kIndexPosOpening;
  // With InitializeOnly the table is not opened here, so FDataTable must already be set:
  // InitializeOpenCursor dereferences it at once.
  if (!InitializeOnly) {
    FDataTable = FDataDirectory->OpenDataTable(FTableName, FErrorTableName, FExclusive, FTemporary, FResultSet,
                                               FSourceTable, FSystemOpen, !(FRepairing || FAlteringStructure));
    if (FUnseen && FExclusive) FDataTable->SetUnseen(true);
  }
  // Set before the try block because CloseCursor returns at once on a cursor that is not open; the
  // cleanup in the catch would otherwise do nothing. If OpenDataTable itself throws, the flag is
  // still false and the cursor stays closed.
  FIsOpen = true;
  try {
    InitializeOpenCursor();
    // A repair gets record buffers and field definitions but no index order and no position, so
    // FIndexPos remains kIndexPosOpening.
    if (FRepairing) return;
    // An index file the open had to recreate holds no keys yet: the
    // records come back in record-ID order (once, by the first cursor).
    if (FDataTable->GetMissingIndex() && !FReadOnly && FDataTable->GetPhysicalRecordsUsed() > 0 &&
        FDataTable->IndexFile().GetRootPageNumber(kPrimaryIndexPos) == 0) {
      RebuildMissingIndex();
    }
    InternalSetIndexPos(FSourceTable ? kPhysicalOrderPos : kPrimaryIndexPos);
    SetToBegin();
  } catch (...) {
    CloseCursor(true);
    throw;
  }
}

void TDataCursor::InitializeOpenCursor() {
  // The table can only add the read-only restriction, never lift one the cursor already has. The
  // marked state is kept separately because PerformChangeDetection skips its comparison for such
  // tables.
  if (FDataTable->GetReadOnly()) FReadOnly = true;
  FMarkedReadOnly = FDataTable->GetMarkedReadOnly();
  if (FMarkedReadOnly) FReadOnly = true;
  FLocaleID = FDataTable->GetLocaleID();
  FFieldCount = static_cast<uint16_t>(FDataTable->GetFieldCount());
  FRecordSize = FDataTable->DataFile().GetHeader().RecordLength;
  // Takes the baseline that PerformChangeDetection later compares with the table's stamps.
  SynchLastUpdateStamps();
  GetPhysicalFields();

  FCurrentRecord = CreateRecord();
  FLastRecord = CreateRecord();
  FScratchRecord = CreateRecord();
  FHashRecord = CreateRecord();
  FRangeInEffect = false;
  FFiltersInEffect = false;
  FFilterRecordCount = 0;
  FCurRecordNumber = 0;
  // Both ends are set at once, as for an empty set, until SetToBegin finds a first record.
  FBOF = true;
  FEOF = true;
}

void TDataCursor::CloseCursor(bool FreeIfTemporary) {
  if (!FIsOpen) return;
  FreeCachedUpdates();
  if (GetIsRemote()) {
    RemoteCloseCursor(kRequestCloseCursor);
    ResizeLocalReceiveBuffer(0);
  }
  // Changed full-text parameters are the table's: written before it goes.
  if (FTextParamsDirty) WriteTextIndexParams();
  // Must follow the write above, which still needs the parameters and the open table.
  FTextParams.reset();
  FreeAllBlobs(true);
  FreeRecordBuffers();
  FRangeInEffect = false;
  FFiltersInEffect = false;
  // The cursor is fully reset before the table is handed back, so an exception from CloseDataTable
  // leaves it closed, and a second CloseCursor returns at once instead of closing the table twice.
  TDataTable* table = FDataTable;
  FDataTable = nullptr;
  FIsOpen = false;
  FLocaleID = 0;
  FreeFieldDefinitions();
  FHasValidityChecks = false;
  FHasDefaultValues = false;
  FHasExpressionFields = false;
  FHasAutoIncFields = false;
  // Callbacks last for one open only; a caller that reopens the cursor has to register them again.
  FSteppedProgressCallback = nullptr;
  FSteppedProgressClientData = nullptr;
  FLogCallback = nullptr;
  FLogClientData = nullptr;
  FProgressCallback = nullptr;
  FProgressClientData = nullptr;
  FIndexPos = kIndexPosOpening;
  FIndexName.clear();
  FKeyInformation.AssignPhysicalOrder();
  FDataDirectory->CloseDataTable(table, FreeIfTemporary, FResultSet, FSourceTable, FSystemOpen);
}

void TDataCursor::FreeRecordBuffers() {
  FHashRecordAsIs = -1;
  // The tree points into the table's index file and at FKeyInformation, so it has to go before
  // CloseCursor gives up the table.
  FIndexTree.reset();
  FWriteIndexes.clear();
  DropDeferredKeys();
  FCurrentRecord.reset();
  FLastRecord.reset();
  FScratchRecord.reset();
  FHashRecord.reset();
  FCurRecordNumber = 0;
  FFilterRecordCount = 0;
  FBOF = false;
  FEOF = false;
}

void TDataCursor::FreeFieldDefinitions() {
  FFieldDefinitions.clear();
  FFieldCount = 0;
  FRecordSize = 0;
}

// Rebuilds the cursor's own copies of the table's field definitions and derives the FHas flags
// from them. The flags are cleared first because the loop only ever sets them.
void TDataCursor::GetPhysicalFields() {
  FHashRecordAsIs = -1;
  FHasAutoIncFields = false;
  FHasValidityChecks = false;
  FHasDefaultValues = false;
  FHasExpressionFields = false;
  FFieldDefinitions.clear();
  TDataFile& file = FDataTable->DataFile();
  const int32_t count = file.GetFieldCount();
  const std::string database_origin =
      DataEngine()->IsServer() ? FDataDirectory->GetName() : FDataDirectory->GetDirectory();
  // Field positions in the data file start at 1, so the last one equals count.
  for (int32_t position = 1; position <= count; ++position) {
    auto field = std::make_unique<TFieldDefinition>(*file.GetFieldDefinitionByPos(position));
    if (field->DataType == kFieldTypeInteger && field->SubType == 29) FHasAutoIncFields = true;
    if (field->Required || !field->Minimum.empty() || !field->Maximum.empty()) FHasValidityChecks = true;
    if (!field->Default.empty()) FHasDefaultValues = true;
    // An ordinary table is its own origin, so name, number and database are all filled in. A
    // result set keeps the origin names copied from its definitions and gets only its own field
    // numbers; a result set opened as a source table keeps the numbers too.
    if (!FResultSet) {
      // Origins are cut at 100 characters: a table and field name that join to 111 characters lose
      // the last 11.
      field->FieldOrigin = (FTableName + "." + field->FieldName).substr(0, 100);
      field->OriginFieldNum = field->FieldNum;
      field->FieldDatabaseOrigin = database_origin.substr(0, 100);
    } else if (!FSourceTable) {
      field->OriginFieldNum = field->FieldNum;
    }
    FFieldDefinitions.push_back(std::move(field));
  }
  FFieldCount = static_cast<uint16_t>(count);
}

// ---- Selected index -----------------------------------------------------------

void TDataCursor::InternalSetIndexPos(uint8_t IndexPos) {
  // The old tree refers to FKeyInformation, which is about to be overwritten, so it is dropped
  // first. In physical order no tree takes its place, and code using FIndexTree must allow for
  // null.
  FIndexTree.reset();
  if (IndexPos == kPhysicalOrderPos) {
    FKeyInformation.AssignPhysicalOrder();
    FIndexPos = IndexPos;
    FIndexName.clear();
    FKeyCompressionType = icNone;
    FKeyDescending = false;
    FNoKeyStatistics = false;
    return;
  }
  const TIndexDefinition& index = GetIndexDefinition(IndexPos);
  // Keys are built from the stored record, so from the physical fields.
  try {
    FKeyInformation.Assign(IndexPos, index, FDataTable->DataFile());
  } catch (const ENUXTOREngineError& error) {
    // A damaged definition is named with this table and index.
    if (!error.ErrorTableName.empty()) throw;
    RaiseError(error.ErrorCode, "", IndexPos == kPrimaryIndexPos ? "Primary" : index.IndexName);
  }
  FIndexPos = IndexPos;
  FIndexName = index.IndexName;
  FKeyCompressionType = index.KeyCompressionType;
  FKeyDescending = index.KeyDescending;
  FNoKeyStatistics = index.NoKeyStatistics;
  // A remote cursor's position is the server's.
  if (!GetIsRemote()) CreateIndexTree();
}

// The order matters: the tree must exist before SyncRecordCount can pass it the record count, and
// both come before the filter bitmap is built for the new order.
void TDataCursor::CreateIndexTree() {
  FIndexTree = std::make_unique<TIndexTree>(&FDataTable->IndexFile(), FIndexPos, &FKeyInformation, this);
  SyncRecordCount();
  // Active filters follow the cursor into its new order, never silently
  // dropped.
  if (FFiltersInEffect) BuildFilterBitmap();
}

void TDataCursor::SyncRecordCount() {
  if (FIndexTree != nullptr) FIndexTree->SetTotalRecordCount(FDataTable->GetRecordCount());
}

void TDataCursor::SelectIndex(std::string_view IndexName) {
  if (GetIsRemote()) {
    // The remote side selects the primary index by an empty name, so the literal "Primary" is
    // translated.
    SetIndexName(IndexName == "Primary" ? std::string_view() : IndexName);
    return SetToBegin();
  }
  uint8_t position = kNoIndexPos;
  if (IndexName.empty() || IndexName == "Primary") {
    position = kPrimaryIndexPos;
  } else {
    const int32_t count = FDataTable->GetIndexCount();
    // The bound is inclusive: with an index count of 2, positions 0, 1 and 2 are compared. The
    // search stops at the first match.
    for (int32_t i = 0; i <= count && position == kNoIndexPos; ++i) {
      // The lengths must agree as well, so a name the comparison treats as equal despite a
      // different length is not accepted.
      if (OSCompareStrings(0, GetIndexDefinition(i).IndexName, IndexName, 0, true) == 0 &&
          GetIndexDefinition(i).IndexName.size() == IndexName.size()) {
        position = static_cast<uint8_t>(i);
      }
    }
  }
  // Raised before InternalSetIndexPos, so an unknown name leaves the current order and position as
  // they were.
  if (position == kNoIndexPos) RaiseError(NUXTOR_INVALIDINDEXNAME, "", IndexName);
  InternalSetIndexPos(position);
  SetToBegin();
}

// ---- Change detection ------------------------------------------------------

void TDataCursor::SynchLastUpdateStamps() {
  FLastDataUpdateStamp = FDataTable->GetLastDataUpdateStamp();
  FLastIndexUpdateStamp = FDataTable->GetLastIndexUpdateStamp();
  FLastBlobUpdateStamp = FDataTable->GetLastBlobUpdateStamp();
}

// One differing stamp is enough: with 5, 5, 5 recorded for data, index and blobs, a table now at
// 5, 6, 5 counts as changed. Exclusive and marked read-only cursors report no change without
// comparing.
bool TDataCursor::PerformChangeDetection() const {
  if (FExclusive || FMarkedReadOnly) return false;
  return FLastDataUpdateStamp != FDataTable->GetLastDataUpdateStamp() ||
         FLastIndexUpdateStamp != FDataTable->GetLastIndexUpdateStamp() ||
         FLastBlobUpdateStamp != FDataTable->GetLastBlobUpdateStamp();
}

void TDataCursor::CheckForCursorChanges() {
  if (FNoCursorChangeDetection) return;
  if (PerformChangeDetection()) ForceRefresh();
}

// FNoCursorChangeDetection matters only on the non-strict path; a strict session takes the read
// lock regardless.
void TDataCursor::CheckForChangeDetection() {
  if (GetDataSession()->GetStrictChangeDetection()) {
    // The lock re-reads the headers and drops stale buffers itself.
    if (FDataTable->ReadLockTable()) ForceRefresh();
    return;
  }
  CheckForCursorChanges();
}

// While the lock is held through SetReadLockHeld, ordinary unlocks do nothing; only
// SetReadLockHeld(false) releases it.
void TDataCursor::ReadUnlockTable() {
  if (!FReadLockHeld) FDataTable->ReadUnlockTable();
}

void TDataCursor::SetReadLockHeld(bool held) {
  // Holds do not nest: a second request to hold changes nothing, and a single release ends it.
  if (held == FReadLockHeld) return;
  FReadLockHeld = held;
  if (held) ++FReadLockHold;
  if (!held) {
    // The hold is lifted first, and the table is unlocked directly because the hold was the reason
    // ReadUnlockTable skipped its work.
    FDataTable->HoldReadLock(false);
    return FDataTable->ReadUnlockTable();
  }
  try {
    ReadLockTable();
    FDataTable->HoldReadLock(true);
  } catch (...) {
    FReadLockHeld = false;
    try {
      FDataTable->ReadUnlockTable();
    } catch (...) {
      // The failure of the lock is the one to report.
    }
    throw;
  }
}

void TDataCursor::Refresh() {
  if (GetIsRemote()) return RemotePositioning(kRequestRefresh, [&](TRemoteCodec& codec) { PackPosition(codec); });
  // Taking the read lock re-reads the headers; a change drops stale
  // buffers and gives the cursor its new baseline.
  const bool changed = FDataTable->ReadLockTable();
  try {
    // Both tests are needed: the lock may find nothing new for the table while this cursor's
    // recorded stamps are still older than the table's.
    if (changed || PerformChangeDetection()) ForceRefresh();
  } catch (...) {
    // The lock is released on failure too, and the original exception goes on to the caller.
    FDataTable->ReadUnlockTable();
    throw;
  }
  FDataTable->ReadUnlockTable();
}

void TDataCursor::ForceRefresh() {
  // The new baseline is taken first, so the same change is not detected again by later checks.
  SynchLastUpdateStamps();
  SyncRecordCount();
  if (FIndexPos == kIndexPosOpening || FRepairing) return;
  // Range and filters are brought up to date before repositioning, so the current record is sought
  // in the refreshed set.
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

}  // namespace nuxtor
