#include "engine/dataset/nuxtor_dataset.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

#include "engine/dataset/nuxtor_cursor.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/engine_instance.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_defs.h"
#include "engine/dataset/nuxtor_record_dataset.h"
#include "engine/dataset/nuxtor_update_object.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/safe_object.h"

namespace nuxtor {

namespace {

// TRecInfo behind the calculated area.
constexpr int32_t kRecordNumberOffset = 0;
constexpr int32_t kBookmarkFlagOffset = 4;
constexpr int32_t kRecInfoSize = 5;

}  // namespace

// ------------------------------------------------------- TNUXTORBaseDataSet

TNUXTORBaseDataSet::~TNUXTORBaseDataSet() {
  // Streams that outlive the dataset must not reach back into it; its
  // cursor and buffers are gone, so nothing is released.
  for (TNUXTORBlobStream* stream : FBlobStreams) {
    stream->FDataSet = nullptr;
    stream->FBuffer = nullptr;
    stream->FOpened = false;
  }
  FBlobStreams.clear();
}

void TNUXTORBaseDataSet::AddFieldDefinition(int32_t field_no, const std::string& name, TFieldType data_type,
                                            int32_t size, bool required) {
  TFieldDef* definition = FieldDefs().AddFieldDef();
  definition->SetName(name);
  definition->SetFieldNo(field_no);
  definition->SetDataType(data_type);
  if (size != 0) definition->SetSize(size);
  definition->SetRequired(required);
}

void TNUXTORBaseDataSet::DetachLiveBlobStreams(const uint8_t* buffer) {
  const std::vector<TNUXTORBlobStream*> streams = FBlobStreams;
  for (TNUXTORBlobStream* stream : streams) {
    if (buffer == nullptr || stream->FBuffer == buffer) stream->Detach();
  }
}

void TNUXTORBaseDataSet::ReleaseBlobs(uint8_t* buffer) {
  if (!FModifiedBlobs.empty())
    std::erase_if(FModifiedBlobs, [&](const auto& entry) { return entry.first == buffer; });
  if (FHandle == nullptr || !FHandle->GetIsOpen() || buffer == nullptr) return;
  // A local table without BLOBs has nothing to release.
  if (!FHandle->GetIsRemote() && FHandle->GetBlobFieldCount() == 0) return;
  // Nor one whose cursor holds no open value: no field can carry a handle.
  // A pass that reads a value per record closes each as it goes, and every
  // step would otherwise look at each of the table's fields.
  if (FHandle->GetOpenBlobCount() == 0) return;
  for (int32_t position = 1; position <= FHandle->GetFieldCount(); ++position) {
    if (FHandle->GetFieldDefinition(position).DataType != kFieldTypeBlob) continue;
    // Each open of the value counted one use; the last release gives the
    // field its block number back.
    while (FHandle->ValidBlobHandle(position, buffer)) FHandle->FreeBlob(position, buffer);
  }
}

bool TNUXTORBaseDataSet::BlobModified(const uint8_t* buffer, int32_t field_no) const {
  return std::find(FModifiedBlobs.begin(), FModifiedBlobs.end(), std::make_pair(buffer, field_no)) !=
         FModifiedBlobs.end();
}

void TNUXTORBaseDataSet::SetBlobModified(const uint8_t* buffer, int32_t field_no) {
  if (!BlobModified(buffer, field_no)) FModifiedBlobs.emplace_back(buffer, field_no);
}

// ----------------------------------------------------------- TNUXTORDataSet

TNUXTORDataSet::TNUXTORDataSet(TComponent* owner) : TNUXTORBaseDataSet(owner) {}

TNUXTORDataSet::~TNUXTORDataSet() {
  if (Active()) {
    try {
      Close();
    } catch (...) {
      InternalHandleException();
    }
  }
  DestroyHandle();
  SetUpdateObject(nullptr);
}

std::unique_ptr<TDataCursor> TNUXTORDataSet::CreateHandle() { return nullptr; }

void TNUXTORDataSet::OpenCursor(bool info_query) {
  if (FHandle == nullptr) {
    FCursor = CreateHandle();
    if (FCursor == nullptr) DatabaseErrorFmt(kCreateHandleText, {}, this);
    FHandle = FCursor.get();
  }
  try {
    TNUXTORBaseDataSet::OpenCursor(info_query);
  } catch (...) {
    // Past dsOpening the base closes what it opened; before it nobody does.
    if (State() != dsOpening) DestroyHandle();
    throw;
  }
  if (info_query) DestroyHandle();
}

void TNUXTORDataSet::CloseCursor() {
  // Closing drops the collected changes: the source cursor is the one closed.
  if (FCachingUpdates) EndCaching();
  DetachBlobStreams();
  try {
    TNUXTORBaseDataSet::CloseCursor();
  } catch (...) {
    DestroyHandle();
    throw;
  }
  DestroyHandle();
}

void TNUXTORDataSet::DestroyHandle() {
  if (FHandle == nullptr) return;
  FHandle = nullptr;
  FBloblessHandle = nullptr;
  // The engine database frees its cursors when it is freed itself; such a
  // cursor is gone already. A result set belongs to its statement.
  if (!TSafeObject::IsObject(static_cast<TSafeObject*>(FCursor.get())) || FCursor->GetResultSet()) {
    [[maybe_unused]] TDataCursor* not_ours = FCursor.release();
    return;
  }
  std::unique_ptr<TDataCursor> cursor = std::move(FCursor);
  cursor->CloseCursor();
}

void TNUXTORDataSet::InternalOpen() {
  FRecordSize = FHandle->GetRecordSize();
  FBookmarkSize = FHandle->GetBookmarkSize();
  FCanModify = !FHandle->GetReadOnly();
  NoteBlobFields();
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetFieldDisplayLabels();
  SetFieldOrigins();
  InitBufferPointers(false);
  FOldRecordBuffer = AllocRecordBuffer();
  PrepareCursor();
  FHandle->SetToBegin();
}

void TNUXTORDataSet::SetUpdateObject(TNUXTORDataSetUpdateObject* value) {
  if (value == FUpdateObject) return;
  if (FUpdateObject != nullptr) {
    if (FUpdateObject->FDataSet == this) FUpdateObject->FDataSet = nullptr;
    RemoveFreeNotification(FUpdateObject);
  }
  FUpdateObject = value;
  if (value == nullptr) return;
  if (value->FDataSet != nullptr && value->FDataSet != this) value->FDataSet->SetUpdateObject(nullptr);
  value->FDataSet = this;
  FreeNotification(value);
}

void TNUXTORDataSet::Notification(TComponent* component, TOperation operation) {
  TNUXTORBaseDataSet::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FUpdateObject) FUpdateObject = nullptr;
}

void TNUXTORDataSet::InternalClose() {
  DetachBlobStreams();
  ForgetModifiedBlobs();
  FOldRecordBuffer.reset();
  BindFields(false);
  DestroyFields();
  FCanModify = false;
}

void TNUXTORDataSet::NoteBlobFields() {
  FBloblessHandle = !FHandle->GetIsRemote() && FHandle->GetBlobFieldCount() == 0 ? FHandle : nullptr;
}

void TNUXTORDataSet::InitBufferPointers(bool read_sizes) {
  if (read_sizes && FHandle != nullptr) {
    FRecordSize = FHandle->GetRecordSize();
    FBookmarkSize = FHandle->GetBookmarkSize();
  }
  FRecInfoOfs = FRecordSize + CalcFieldsSize();
  FBookmarkOfs = FRecInfoOfs + kRecInfoSize;
  FRecBufSize = FBookmarkOfs + FBookmarkSize;
  // A layout change on an open dataset (a new index) resizes the old-values
  // record as well; no edit is pending then.
  if (FOldRecordBuffer != nullptr) FOldRecordBuffer = AllocRecordBuffer();
}

void TNUXTORDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (int32_t position = 1; position <= FHandle->GetFieldCount(); ++position) {
    const TFieldDefinition& definition = FHandle->GetFieldDefinition(position);
    if (definition.Hidden) continue;
    int32_t field_no = 0;
    std::string name, default_value, min_value, max_value, description;
    TFieldType data_type = ftUnknown;
    int32_t size = 0;
    bool required = false;
    TFieldCharCase char_case = fcNoChange;
    uint8_t compression = 0;
    DecodeFieldDefinition(definition, field_no, name, data_type, size, required, default_value, min_value,
                          max_value, description, char_case, compression);
    if (data_type == ftUnknown) continue;
    // The engine fills auto-increment fields itself.
    if (data_type == ftAutoInc) required = false;
    // Field access goes by the cursor's logical position.
    AddFieldDefinition(position, name, data_type, size, required);
  }
}

namespace {

bool IsDataKind(const TField& field) {
  return field.FieldKind() == fkData || field.FieldKind() == fkInternalCalc || field.FieldKind() == fkAggregate;
}

}  // namespace

void TNUXTORDataSet::SetFieldDisplayLabels() {
  if (!FAutoDisplayLabels || FHandle == nullptr) return;
  for (TField* field : Fields()) {
    if (!IsDataKind(*field) || field->FieldNo() <= 0) continue;
    const std::string& description = FHandle->GetFieldDefinition(field->FieldNo()).Description;
    if (!description.empty()) field->SetDisplayLabel(AnsiToUtf8(description));
  }
}

void TNUXTORDataSet::SetFieldOrigins() {
  if (FHandle == nullptr) return;
  for (TField* field : Fields()) {
    if (!IsDataKind(*field) || field->FieldNo() <= 0) continue;
    field->SetOrigin(AnsiToUtf8(FHandle->GetFieldDefinition(field->FieldNo()).FieldOrigin));
  }
}

void TNUXTORDataSet::SetAutoDisplayLabels(bool value) {
  if (value == FAutoDisplayLabels) return;
  FAutoDisplayLabels = value;
  if (Active()) SetFieldDisplayLabels();
}

// ------------------------------------------------------------- Buffers

std::unique_ptr<uint8_t[]> TNUXTORDataSet::AllocRecordBuffer() {
  return std::make_unique<uint8_t[]>(static_cast<size_t>(FRecBufSize));
}

void TNUXTORDataSet::FreeRecordBuffer(std::unique_ptr<uint8_t[]>& buffer) {
  DetachBlobStreams(buffer.get());
  ReleaseBlobs(buffer.get());
  buffer.reset();
}

int32_t TNUXTORDataSet::ReadRecordNumber(const uint8_t* buffer) const {
  return ReadI32({buffer + FRecInfoOfs, kRecInfoSize}, kRecordNumberOffset);
}

void TNUXTORDataSet::WriteRecordNumber(uint8_t* buffer, int32_t value) const {
  WriteI32({buffer + FRecInfoOfs, kRecInfoSize}, kRecordNumberOffset, value);
}

TBookmarkFlag TNUXTORDataSet::GetBookmarkFlag(const uint8_t* buffer) const {
  return static_cast<TBookmarkFlag>(buffer[FRecInfoOfs + kBookmarkFlagOffset]);
}

void TNUXTORDataSet::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag value) {
  buffer[FRecInfoOfs + kBookmarkFlagOffset] = static_cast<uint8_t>(value);
}

TBookmark TNUXTORDataSet::GetBookmarkData(const uint8_t* buffer) const {
  return TBookmark(buffer + FBookmarkOfs, buffer + FBookmarkOfs + FBookmarkSize);
}

void TNUXTORDataSet::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
  std::memset(buffer + FBookmarkOfs, 0, static_cast<size_t>(FBookmarkSize));
  std::memcpy(buffer + FBookmarkOfs, bookmark.data(), std::min(bookmark.size(), static_cast<size_t>(FBookmarkSize)));
}

uint8_t* TNUXTORDataSet::GetActiveRecBuf() const {
  switch (State()) {
    case dsSetKey:
      return KeyRecordBuffer();
    case dsFilter:
      return FFilterBuffer;
    case dsOldValue:
      return FOldRecordBuffer.get();
    case dsCurValue:
    case dsInternalCalc:
    case dsOpening:
      return nullptr;
    default:
      return TNUXTORBaseDataSet::GetActiveRecBuf();
  }
}

// ------------------------------------------------------------- Fetching

TGetResult TNUXTORDataSet::GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) {
  if (FHandle == nullptr) return grError;
  // The buffer is about to hold another record (invariant 3).
  DetachBlobStreams();
  if (FHandle != FBloblessHandle) ReleaseBlobs(buffer);
  uint16_t code = 0;
  std::exception_ptr failure;
  try {
    switch (mode) {
      case gmCurrent:
        code = FHandle->GetCurrentRecord(buffer);
        break;
      case gmNext:
        code = FHandle->GetNextRecord(buffer);
        break;
      case gmPrior:
        code = FHandle->GetPriorRecord(buffer);
        break;
    }
  } catch (const std::exception& error) {
    code = TDataEngine::ConvertExceptionToCode(error);
    failure = std::current_exception();
    if (code == 0) code = NUXTOR_UNSUPPORTED;
  }
  switch (code) {
    case 0:
      SetBookmarkFlag(buffer, bfCurrent);
      WriteRecordNumber(buffer, FHandle->GetRecordNumber());
      GetCalcFields(buffer);
      FHandle->GetBookmark(buffer + FBookmarkOfs);
      return grOK;
    case NUXTOR_BOF:
      WriteRecordNumber(buffer, FHandle->GetRecordNumber());
      return grBOF;
    case NUXTOR_EOF:
      WriteRecordNumber(buffer, FHandle->GetRecordNumber());
      return grEOF;
    default:
      if (code == NUXTOR_NOCURRREC) WriteRecordNumber(buffer, FHandle->GetRecordNumber());
      if (do_check) {
        if (failure) std::rethrow_exception(failure);
        FHandle->CheckError(code);
      }
      return grError;
  }
}

void TNUXTORDataSet::InternalFirst() {
  DetachBlobStreams();
  FHandle->SetToBegin();
}

void TNUXTORDataSet::InternalLast() {
  DetachBlobStreams();
  FHandle->SetToEnd();
}

void TNUXTORDataSet::InternalSetToRecord(uint8_t* buffer) {
  FHandle->SetToBookmark(buffer + FBookmarkOfs);
}

void TNUXTORDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  // A bookmark of another index, or of a record that is gone, must not
  // land silently on some other record.
  if (bookmark.size() != static_cast<size_t>(FBookmarkSize) || !FHandle->SetToBookmark(bookmark.data()))
    DatabaseErrorFmt(kRecordNotFoundText, {}, this);
}

int32_t TNUXTORDataSet::CompareBookmarks(const TBookmark& first, const TBookmark& second) const {
  if (first.empty() || second.empty()) return TNUXTORBaseDataSet::CompareBookmarks(first, second);
  if (FHandle == nullptr || first.size() != static_cast<size_t>(FBookmarkSize) || second.size() != first.size())
    return 0;
  const int32_t answer = FHandle->CompareBookmarks(first.data(), second.data());
  if (answer == 2) return 0;  // incomparable
  return answer < 0 ? -1 : (answer > 0 ? 1 : 0);
}

bool TNUXTORDataSet::BookmarkValid(const TBookmark& bookmark) {
  CursorPosChanged();
  return FHandle != nullptr && bookmark.size() == static_cast<size_t>(FBookmarkSize) &&
         FHandle->SetToBookmark(bookmark.data());
}

// ----------------------------------------------------- Numbers and counts

const uint8_t* TNUXTORDataSet::InfoBuffer() const {
  if (State() == dsCalcFields) return CalcBuffer();
  return IsEmpty() ? nullptr : ActiveBuffer();
}

int32_t TNUXTORDataSet::RecNo() const {
  if (!Active()) return -1;
  const uint8_t* buffer = InfoBuffer();
  return buffer == nullptr ? 0 : ReadRecordNumber(buffer);
}

void TNUXTORDataSet::InternalSetRecNo(int32_t value) {
  DetachBlobStreams();
  FHandle->SetToRecordNumber(value);
}

int32_t TNUXTORDataSet::RecordCount() const {
  CheckActive();
  if (FHandle == nullptr) return 0;
  return FHandle->GetRecordCount();
}

int32_t TNUXTORDataSet::GetFilterRecordCount() const { return FHandle == nullptr ? 0 : FHandle->GetRecordCount(); }

int32_t TNUXTORDataSet::FilterRecordCount() const {
  CheckActive();
  return GetFilterRecordCount();
}

bool TNUXTORDataSet::IsSequenced() const {
  if (FHandle == nullptr) return false;
  if (!EngineInstance()->FilterRecordCounts()) return true;
  return !(FHandle->GetResultSet() && FHandle->GetSourceTable());
}

int32_t TNUXTORDataSet::RecordID() const {
  CheckActive();
  const uint8_t* buffer = InfoBuffer();
  return buffer == nullptr ? 0 : TDataCursor::GetRecordID(buffer);
}

std::string TNUXTORDataSet::RecordHash() const {
  CheckActive();
  const uint8_t* buffer = InfoBuffer();
  if (buffer == nullptr) return {};
  TMD5Digest digest{};
  FHandle->CalcRecordHash(buffer, digest);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

void TNUXTORDataSet::SetRemoteReadSize(int32_t value) {
  if (value < 1 || value == FRemoteReadSize) return;
  FRemoteReadSize = value;
}

void TNUXTORDataSet::SetBlockReadSize(int32_t value) {
  TNUXTORBaseDataSet::SetBlockReadSize(value);
  SetRemoteReadSize(value);
}

void TNUXTORDataSet::FlushBuffers() {
  CheckActive();
  if (FHandle->GetExclusive() && !FHandle->GetInTransaction()) FHandle->FlushBuffers(true, false, true, true, true);
  FHandle->FlushOSBuffers();
}

// --------------------------------------------------------------- Fields

bool TNUXTORDataSet::GetFieldData(const TField* field, void* buffer) {
  // Every field read of a walk is a stored field of the record shown while
  // browsing: read from the active buffer without the state dispatch.
  if (State() == dsBrowse && field->FieldNo() > 0) {
    const uint8_t* record = ActiveBuffer();
    return record != nullptr && GetStoredFieldData(record, *field, buffer);
  }
  return TNUXTORBaseDataSet::GetFieldData(field, buffer);
}

bool TNUXTORDataSet::GetStoredFieldData(const uint8_t* buffer, const TField& field, void* destination) {
  bool blank = true;
  // A BLOB field has no native form: its 4 value bytes stay in the record.
  FHandle->GetField(field.FieldNo(), buffer, blank, field.IsBlob() ? nullptr : static_cast<uint8_t*>(destination));
  return !blank;
}

void TNUXTORDataSet::PutStoredFieldData(uint8_t* buffer, const TField& field, const void* value) {
  if (field.IsBlob()) {
    // Contents go through the stream; clearing empties the value.
    if (value == nullptr) TNUXTORBlobStream(const_cast<TField*>(&field), bmWrite);
    return;
  }
  FHandle->PutField(field.FieldNo(), buffer, static_cast<const uint8_t*>(value));
}

void TNUXTORDataSet::NotifyFieldChange(TField* field) {
  TNUXTORBaseDataSet::NotifyFieldChange(field);
  if (field->FieldKind() != fkData || !FHandle->GetHasExpressionFields()) return;
  // Displays of computed columns follow the fields they are made of.
  for (TField* other : Fields()) {
    if (other == field || !IsDataKind(*other) || other->FieldNo() <= 0) continue;
    if (FHandle->GetFieldDefinition(other->FieldNo()).ExpressionField)
      DataEvent(deFieldChange, reinterpret_cast<intptr_t>(other));
  }
}

int64_t TNUXTORDataSet::GetBlobFieldData(int32_t field_no, std::vector<uint8_t>& bytes) {
  uint8_t* buffer = GetActiveRecBuf();
  if (buffer == nullptr || FHandle == nullptr) return 0;
  int32_t size = 0;
  FHandle->OpenBlob(field_no, buffer, TDataCursor::kBlobRead, false, false, size);
  try {
    if (bytes.size() < static_cast<size_t>(size)) bytes.resize(static_cast<size_t>(size));
    int32_t count = 0;
    if (size > 0) FHandle->GetBlob(field_no, buffer, 0, bytes.data(), size, count);
  } catch (...) {
    FHandle->FreeBlob(field_no, buffer);
    throw;
  }
  FHandle->FreeBlob(field_no, buffer);
  return size;
}

std::unique_ptr<TStream> TNUXTORDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return std::make_unique<TNUXTORBlobStream>(field, mode);
}

void TNUXTORDataSet::CloseBlob(TField* field) {
  uint8_t* buffer = GetActiveRecBuf();
  if (buffer == nullptr || FHandle == nullptr || field->FieldNo() <= 0) return;
  if (FHandle->ValidBlobHandle(field->FieldNo(), buffer)) FHandle->FreeBlob(field->FieldNo(), buffer);
}

// -------------------------------------------------------------- Editing

void TNUXTORDataSet::InternalInitRecord(uint8_t* buffer) {
  DetachBlobStreams(buffer);
  ReleaseBlobs(buffer);
  FHandle->InitRecord(buffer);
  WriteRecordNumber(buffer, 0);
  std::memset(buffer + FBookmarkOfs, 0, static_cast<size_t>(FBookmarkSize));
}

void TNUXTORDataSet::DoOnNewRecord() {
  uint8_t* buffer = ActiveBuffer();
  bool copied = false;
  if (FCopyOnAppend) {
    UpdateCursorPos();
    copied = FHandle->CloneCurrentRecord(buffer) == 0;
    // Without a record to copy the new record keeps its defaults.
    if (!copied) FHandle->InitRecord(buffer);
  }
  if (copied) {
    std::memcpy(FOldRecordBuffer.get(), buffer, static_cast<size_t>(FRecBufSize));
  } else {
    std::memset(FOldRecordBuffer.get(), 0, static_cast<size_t>(FRecBufSize));
  }
  TNUXTORBaseDataSet::DoOnNewRecord();
}

void TNUXTORDataSet::InternalEdit() {
  uint8_t* buffer = ActiveBuffer();
  FEditInTransaction = !FHandle->GetIsRemote() && FHandle->GetInTransaction();
  DetachBlobStreams();
  ReleaseBlobs(buffer);
  // The lock comes first: taking it reveals changes made by others, so the
  // record read under it is the one stored now, which may be newer than the
  // one shown. It must still be the record shown, not one that took its
  // place. Without record locks (optimistic protocol) a refresh does it.
  if (FHandle->GetDataSession()->GetLockProtocol() == lpOptimistic) FHandle->Refresh();
  std::vector<uint8_t> stored(static_cast<size_t>(FRecordSize));
  const uint16_t code = FHandle->LockCurrentRecord(stored.data());
  if (code != 0 || TDataCursor::GetRecordID(stored.data()) != TDataCursor::GetRecordID(buffer)) {
    FHandle->CancelRecord();
    FHandle->CheckError(code != 0 ? code : NUXTOR_KEYORRECDELETED);
  }
  std::memcpy(buffer, stored.data(), stored.size());
  std::memcpy(FOldRecordBuffer.get(), buffer, static_cast<size_t>(FRecBufSize));
}

void TNUXTORDataSet::InternalPost() {
  TNUXTORBaseDataSet::InternalPost();
  uint8_t* buffer = ActiveBuffer();
  DetachBlobStreams();
  if (State() == dsEdit) {
    FHandle->ModifyRecord(buffer);
  } else {
    FHandle->AppendRecord(buffer);
  }
  ReleaseBlobs(buffer);
}

void TNUXTORDataSet::InternalCancel() {
  uint8_t* buffer = ActiveBuffer();
  DetachBlobStreams();
  if (State() == dsEdit) FHandle->CancelRecord();
  if (buffer != nullptr) {
    FHandle->CancelAllBlobs(buffer);
    // Written values too: the cancelled edit keeps none of them open.
    ReleaseBlobs(buffer);
  }
}

bool TNUXTORDataSet::RestoreCancelledRecord(uint8_t* buffer) {
  // The edit read the record under its lock and held it until the cancel:
  // nobody else wrote it meanwhile. Not so without record locks, nor for an
  // edit begun in a transaction, whose rollback may have taken back what
  // the edit read. A remote cursor's transaction is the server's: reread.
  if (FHandle == nullptr || buffer == nullptr || FCachingUpdates || FEditInTransaction || FHandle->GetIsRemote() ||
      FHandle->GetInTransaction() || FHandle->GetDataSession()->GetLockProtocol() != lpPessimistic)
    return false;
  std::memcpy(buffer, FOldRecordBuffer.get(), static_cast<size_t>(FRecBufSize));
  GetCalcFields(buffer);
  return true;
}

void TNUXTORDataSet::DoBeforeDelete() {
  // The old image must not carry handles of values about to be released.
  DetachBlobStreams();
  ReleaseBlobs(ActiveBuffer());
  std::memcpy(FOldRecordBuffer.get(), ActiveBuffer(), static_cast<size_t>(FRecBufSize));
  TNUXTORBaseDataSet::DoBeforeDelete();
}

void TNUXTORDataSet::InternalDelete() {
  InternalCancel();
  FHandle->DeleteRecord(ActiveBuffer());
}

void TNUXTORDataSet::InternalRefresh() {
  DetachBlobStreams();
  // While caching, a refresh shows the table again: the copy is refilled
  // and the changes it held are gone.
  if (FCachingUpdates) {
    FCachedHandle->Refresh();
    FCachedHandle->PopulateCachedUpdates();
    return;
  }
  FHandle->Refresh();
}

}  // namespace nuxtor
