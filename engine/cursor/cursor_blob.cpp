// TDataCursor: BLOB values opened on record buffers.
//
// A BLOB field's 8 value bytes in a record hold its chain's first block
// number and its BLOB signature. Opening the value loads it whole into a
// TBlobBuffer of this cursor and puts the buffer's handle, negated, into
// the record buffer's field; reads and writes then go to memory, and the
// write operations (cursor_write.cpp) post changed values into their
// chains. Handles are small numbers private to the cursor (never pointers),
// valid while the buffer is open.
//
// Chains stay with their record slot: a deleted record's chains are
// emptied in place and a new record in the slot reuses them. A signature
// that no longer matches the chain's first block means another cursor
// rewrote the value after this record was read: the record is read again.
//
// A compressed value is inflated no further than a valid stream of its
// stored length can reach (zlib's largest ratio) and the largest value the
// engine addresses, so damaged bytes can never exhaust memory (15002).
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

constexpr size_t kMaxOpenBlobs = 128;
// zlib never expands by more than this factor (stored blocks excepted,
// which shrink nothing).
constexpr size_t kInflateRatio = 1032;

int32_t FieldValue(const TFieldDefinition& field, const uint8_t* record) {
  return ReadI32({record + field.Offset + 1, 8}, 0);
}

int32_t FieldSignature(const TFieldDefinition& field, const uint8_t* record) {
  return ReadI32({record + field.Offset + 1, 8}, 4);
}

void PutFieldValue(const TFieldDefinition& field, uint8_t* record, int32_t value) {
  WriteI32({record + field.Offset + 1, 8}, 0, value);
}

void PutFieldSignature(const TFieldDefinition& field, uint8_t* record, int32_t value) {
  WriteI32({record + field.Offset + 1, 8}, 4, value);
}

}  // namespace

// ---- Handles --------------------------------------------------------------------

TBlobBuffer* TDataCursor::FindBlobBuffer(int32_t Handle) const {
  for (const TOpenBlob& open : FBlobBuffers) {
    if (open.Handle == Handle) return open.Buffer.get();
  }
  return nullptr;
}

int32_t TDataCursor::HandleOf(const TBlobBuffer* Buffer) const {
  for (const TOpenBlob& open : FBlobBuffers) {
    if (open.Buffer.get() == Buffer) return open.Handle;
  }
  return 0;
}

const TFieldDefinition& TDataCursor::BlobField(int32_t FieldNum, bool Physical) {
  const TFieldDefinition& field = Physical ? GetPhysicalFieldDefinition(FieldNum) : GetFieldDefinition(FieldNum);
  CheckFieldInBuffer(field);
  if (field.DataType != kFieldTypeBlob) RaiseError(NUXTOR_NOTABLOB, field.FieldName);
  return field;
}

TBlobBuffer& TDataCursor::VerifyBlobHandle(const TFieldDefinition& Field, const uint8_t* RecordBuffer) {
  const int32_t value = FieldValue(Field, RecordBuffer);
  TBlobBuffer* buffer = value < 0 && value != std::numeric_limits<int32_t>::min() ? FindBlobBuffer(-value) : nullptr;
  if (buffer == nullptr) RaiseError(NUXTOR_INVALIDBLOBHANDLE, Field.FieldName);
  return *buffer;
}

bool TDataCursor::ValidBlobHandle(int32_t FieldNum, const uint8_t* RecordBuffer, bool Physical) {
  const TFieldDefinition& field = BlobField(FieldNum, Physical);
  const int32_t value = FieldValue(field, RecordBuffer);
  return value < 0 && value != std::numeric_limits<int32_t>::min() && FindBlobBuffer(-value) != nullptr;
}

void TDataCursor::ReleaseBlob(const TBlobBuffer* Buffer) {
  std::erase_if(FBlobBuffers, [&](const TOpenBlob& open) { return open.Buffer.get() == Buffer; });
}

// ---- Reading and writing chains ------------------------------------------------

void TDataCursor::ReadBlob(TBlobBuffer& Buffer, bool& Changed) {
  Changed = false;
  if (Buffer.BlockNumber() == 0) {
    Buffer.LoadValue({});
    return;
  }
  std::vector<uint8_t> stored;
  TBlobFile& file = FDataTable->BlobFile();
  TBlobChainRead read = file.ReadBlobChain(this, Buffer.BlockNumber(), Buffer.Signature(), stored);
  // The read lock taken by a read that found the table changed serves the
  // second read.
  if (read == TBlobChainRead::TableChanged) read = file.ReadBlobChain(this, Buffer.BlockNumber(), Buffer.Signature(), stored);
  if (read != TBlobChainRead::Read) {
    Changed = true;
    return;
  }
  const TFieldDefinition* field = Buffer.FieldDefinition();
  if (field != nullptr && field->Compression != 0 && !stored.empty()) {
    const size_t limit = std::min(stored.size() * kInflateRatio + 64, size_t{std::numeric_limits<int32_t>::max()});
    try {
      stored = DataEngine()->Decompress(stored.data(), stored.size(), limit);
    } catch (const ENUXTOREngineError&) {
      RaiseError(NUXTOR_UNCOMPRESS, field->FieldName);
    }
  }
  Buffer.LoadValue(std::move(stored));
}

void TDataCursor::WriteBlob(TBlobBuffer& Buffer) {
  const TFieldDefinition* field = Buffer.FieldDefinition();
  std::vector<uint8_t> compressed;
  const uint8_t* data = Buffer.Buffer();
  int32_t size = Buffer.Size();
  // Compressed into a copy: a caller's value stays readable after the post.
  if (field != nullptr && field->Compression != 0 && size > 0) {
    compressed = DataEngine()->Compress(data, static_cast<size_t>(size), field->Compression);
    if (compressed.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) RaiseError(NUXTOR_COMPRESS);
    data = compressed.data();
    size = static_cast<int32_t>(compressed.size());
  }
  int32_t first = Buffer.BlockNumber();
  if (!FDataTable->BlobFile().WriteBlobChain(this, first, Buffer.Signature(), data, size)) {
    RaiseError(NUXTOR_MEMOCORRUPT);
  }
  Buffer.SetBlockNumber(first);
  Buffer.SetDirty(false);
}

void TDataCursor::RemoveBlob(TBlobBuffer& Buffer) {
  if (Buffer.BlockNumber() != 0 &&
      !FDataTable->BlobFile().RemoveBlobChain(this, Buffer.BlockNumber(), Buffer.Signature())) {
    RaiseError(NUXTOR_MEMOCORRUPT);
  }
  Buffer.SetDirty(false);
}

// ---- Open and free --------------------------------------------------------------

void TDataCursor::OpenBlob(int32_t FieldNum, uint8_t* RecordBuffer, uint8_t OpenMode, bool Physical,
                           bool SystemOpen, int32_t& Size) {
  Size = 0;
  const TFieldDefinition& field = BlobField(FieldNum, Physical);
  const int32_t value = FieldValue(field, RecordBuffer);
  if (value < 0) {
    TBlobBuffer* open = value != std::numeric_limits<int32_t>::min() ? FindBlobBuffer(-value) : nullptr;
    if (open == nullptr) RaiseError(NUXTOR_INVALIDBLOBOFFSET, field.FieldName);
    if (OpenMode == kBlobWrite && open->EngineAllocated() && !SystemOpen) {
      open->SetEngineAllocated(false);
    } else {
      open->IncUseCount();
    }
    Size = open->Size();
    return;
  }
  if (FBlobBuffers.size() >= kMaxOpenBlobs) RaiseError(NUXTOR_OPENBLOBLIMIT, field.FieldName);
  if (GetIsRemote()) return RemoteOpenBlob(FieldNum, field, RecordBuffer, OpenMode, Physical, SystemOpen, Size);
  auto buffer = std::make_unique<TBlobBuffer>(this);
  buffer->SetFieldDefinition(&field);
  buffer->SetBlockNumber(value);
  buffer->SetRecordNumber(GetRecordNo(RecordBuffer));
  buffer->SetOpenMode(OpenMode);
  buffer->SetEngineAllocated(SystemOpen);
  buffer->SetSignature(FieldSignature(field, RecordBuffer));
  // No change check here: it could reposition the cursor and rewrite the
  // very record buffer the value is opened on; a changed chain shows in
  // its signature instead. Only the read lock a chain read takes is
  // released at the end.
  TCursorReadSection section(*this, false);
  bool changed = false;
  ReadBlob(*buffer, changed);
  if (changed) {
    // Another cursor rewrote the value: take the record's current chain.
    const int32_t number = buffer->RecordNumber();
    if (number < 1 || number > FDataTable->GetPhysicalRecordsUsed()) RaiseError(NUXTOR_KEYORRECDELETED);
    std::vector<uint8_t> stored(static_cast<size_t>(FRecordSize));
    ReadRecordInto(number, stored.data(), 0);
    if (GetRecordStatus(stored.data()) == kRecordDeleted || GetRecordID(stored.data()) != GetRecordID(RecordBuffer)) {
      RaiseError(NUXTOR_KEYORRECDELETED);
    }
    PutFieldValue(field, RecordBuffer, FieldValue(field, stored.data()));
    PutFieldSignature(field, RecordBuffer, FieldSignature(field, stored.data()));
    buffer->SetBlockNumber(FieldValue(field, stored.data()));
    buffer->SetSignature(FieldSignature(field, stored.data()));
    ReadBlob(*buffer, changed);
    if (changed) RaiseError(NUXTOR_MEMOCORRUPT, field.FieldName);
  }
  buffer->IncUseCount();
  Size = buffer->Size();
  const int32_t handle = FNextBlobHandle;
  FNextBlobHandle = FNextBlobHandle == std::numeric_limits<int32_t>::max() ? 1 : FNextBlobHandle + 1;
  FBlobBuffers.push_back({handle, std::move(buffer)});
  PutFieldValue(field, RecordBuffer, -handle);
  RecordBuffer[field.Offset] = Size > 0 ? 1 : 0;
}

void TDataCursor::FreeBlob(int32_t FieldNum, uint8_t* RecordBuffer, bool Physical, bool SystemOpen) {
  const TFieldDefinition& field = BlobField(FieldNum, Physical);
  TBlobBuffer& buffer = VerifyBlobHandle(field, RecordBuffer);
  buffer.DecUseCount();
  if (buffer.UseCount() > 0) return;
  // The server's copy goes with the client's (the record still names it).
  if (GetIsRemote()) RemoteFreeBlob(FieldNum, RecordBuffer, Physical, SystemOpen);
  PutFieldValue(field, RecordBuffer, buffer.BlockNumber());
  PutFieldSignature(field, RecordBuffer, buffer.Signature());
  ReleaseBlob(&buffer);
}

void TDataCursor::GetBlob(int32_t FieldNum, const uint8_t* RecordBuffer, int32_t Offset, uint8_t* Destination,
                          int32_t Length, int32_t& Count, bool Physical) {
  const TFieldDefinition& field = BlobField(FieldNum, Physical);
  const TBlobBuffer& buffer = VerifyBlobHandle(field, RecordBuffer);
  const int64_t size = buffer.Size();
  if (Offset < 0 || Length <= 0 || Offset >= size) {
    Count = 0;
    return;
  }
  Count = static_cast<int32_t>(std::min<int64_t>(Length, size - Offset));
  std::memcpy(Destination, buffer.Buffer() + Offset, static_cast<size_t>(Count));
}

void TDataCursor::PutBlob(int32_t FieldNum, uint8_t* RecordBuffer, int32_t Offset, const uint8_t* Source,
                          int32_t Length, bool Physical) {
  const TFieldDefinition& field = BlobField(FieldNum, Physical);
  TBlobBuffer& buffer = VerifyBlobHandle(field, RecordBuffer);
  if (buffer.OpenMode() != kBlobWrite || Offset < 0 || Length < 0) return;
  if (int64_t{Offset} + Length > std::numeric_limits<int32_t>::max()) RaiseError(NUXTOR_INVALIDBLOBLEN, field.FieldName);
  if (Offset + Length > buffer.Size()) buffer.SetSize(Offset + Length);
  if (Length > 0) std::memcpy(buffer.Buffer() + Offset, Source, static_cast<size_t>(Length));
  buffer.SetDirty(true);
  RecordBuffer[field.Offset] = buffer.Size() > 0 ? 1 : 0;
}

void TDataCursor::TruncateBlob(int32_t FieldNum, uint8_t* RecordBuffer, int32_t NewSize, bool Physical) {
  const TFieldDefinition& field = BlobField(FieldNum, Physical);
  TBlobBuffer& buffer = VerifyBlobHandle(field, RecordBuffer);
  if (buffer.OpenMode() != kBlobWrite) return;
  buffer.SetSize(NewSize);
  buffer.SetDirty(true);
  RecordBuffer[field.Offset] = buffer.Size() > 0 ? 1 : 0;
}

void TDataCursor::GetBlobSize(int32_t FieldNum, const uint8_t* RecordBuffer, int32_t& Size, bool Physical) {
  const TFieldDefinition& field = BlobField(FieldNum, Physical);
  Size = VerifyBlobHandle(field, RecordBuffer).Size();
}

void TDataCursor::CancelAllBlobs(uint8_t* RecordBuffer) {
  for (int32_t position = 1; position <= FFieldCount; ++position) {
    const TFieldDefinition& field = GetFieldDefinitionByPos(position);
    if (field.DataType != kFieldTypeBlob) continue;
    const int32_t value = FieldValue(field, RecordBuffer);
    if (value >= 0 || value == std::numeric_limits<int32_t>::min()) continue;
    const TBlobBuffer* buffer = FindBlobBuffer(-value);
    if (buffer == nullptr || (buffer->IsDirty() && !buffer->EngineAllocated())) continue;
    FreeBlob(position, RecordBuffer, false, true);
  }
}

void TDataCursor::FreeAllBlobs(bool Force) {
  if (GetIsRemote() && !FBlobBuffers.empty()) RemoteFreeAllBlobs(Force);
  for (size_t i = FBlobBuffers.size(); i-- > 0;) {
    if (Force || FBlobBuffers[i].Buffer->EngineAllocated()) FBlobBuffers.erase(FBlobBuffers.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// ---- Posting ----------------------------------------------------------------------

bool TDataCursor::PostBlobs(uint8_t* RecordBuffer, const uint8_t* SlotRecord) {
  FBlobUndo.clear();
  bool written = false;
  const int32_t count = GetPhysicalFieldCount();
  for (int32_t position = 1; position <= count; ++position) {
    const TFieldDefinition& field = GetPhysicalFieldDefinitionByPos(position);
    if (field.DataType != kFieldTypeBlob) continue;
    CheckFieldInBuffer(field);
    const int32_t value = FieldValue(field, RecordBuffer);
    if (value >= 0) {
      // No open value: the field keeps what the slot holds (a deleted
      // slot's emptied chain, or the record's unchanged value), never a
      // chain named by the caller, which would then belong to two records.
      if (SlotRecord != nullptr) {
        PutFieldValue(field, RecordBuffer, FieldValue(field, SlotRecord));
        PutFieldSignature(field, RecordBuffer, FieldSignature(field, SlotRecord));
        RecordBuffer[field.Offset] = SlotRecord[field.Offset];
      }
      continue;
    }
    TBlobBuffer& buffer = VerifyBlobHandle(field, RecordBuffer);
    FBlobUndo.push_back({&buffer, buffer.BlockNumber(), buffer.Signature(), buffer.IsDirty()});
    if (SlotRecord != nullptr && buffer.BlockNumber() == 0) {
      // The slot's chain comes with its signature: a value left unwritten
      // (an empty text set on a new record) names that chain as it stands.
      buffer.SetBlockNumber(FieldValue(field, SlotRecord));
      buffer.SetSignature(FieldSignature(field, SlotRecord));
    }
    if (buffer.IsDirty() && buffer.OpenMode() != kBlobCopy) {
      buffer.SetSignature(GetNextBlobSignature());
      if (buffer.Size() > 0) {
        WriteBlob(buffer);
      } else {
        RemoveBlob(buffer);
      }
      written = true;
    }
    PutFieldValue(field, RecordBuffer, buffer.BlockNumber());
    PutFieldSignature(field, RecordBuffer, buffer.Signature());
    RecordBuffer[field.Offset] = buffer.Size() > 0 ? 1 : 0;
  }
  return written;
}

void TDataCursor::RestoreBlobs() {
  for (const TBlobUndo& undo : FBlobUndo) {
    if (HandleOf(undo.Buffer) == 0) continue;  // released meanwhile
    undo.Buffer->SetBlockNumber(undo.BlockNumber);
    undo.Buffer->SetSignature(undo.Signature);
    undo.Buffer->SetDirty(undo.Dirty);
  }
  FBlobUndo.clear();
}

bool TDataCursor::EmptyBlobs(uint8_t* RecordBuffer) {
  bool written = false;
  const int32_t count = GetPhysicalFieldCount();
  for (int32_t position = 1; position <= count; ++position) {
    const TFieldDefinition& field = GetPhysicalFieldDefinitionByPos(position);
    if (field.DataType != kFieldTypeBlob) continue;
    CheckFieldInBuffer(field);
    const int32_t first = FieldValue(field, RecordBuffer);
    if (first <= 0) continue;
    const int32_t signature = GetNextBlobSignature();
    if (!FDataTable->BlobFile().RemoveBlobChain(this, first, signature)) RaiseError(NUXTOR_MEMOCORRUPT);
    PutFieldSignature(field, RecordBuffer, signature);
    RecordBuffer[field.Offset] = 0;
    written = true;
  }
  return written;
}

}  // namespace nuxtor
