// TDataCursor: the remote halves of positioning, reading, searching,
// ranges, writing, locks and buffers. Each packs exactly the items the
// server's handler reads, after the cursor's ID (see cursor_remote.cpp for
// the sequence), and takes the position from the cursor information of
// the reply.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestGetCurrentRecord = 230;
constexpr uint16_t kRequestCloneCurrentRecord = 240;
// The two read codes also identify the direction of the records held in FLocalReader, which
// RemoteReadRecord compares with the last request code.
constexpr uint16_t kRequestGetNextRecord = 250;
constexpr uint16_t kRequestGetPriorRecord = 260;
constexpr uint16_t kRequestOpenBlob = 640;
constexpr uint16_t kRequestFreeBlob = 650;
constexpr uint16_t kRequestFreeAllBlobs = 660;
constexpr uint16_t kRequestRefreshRecordBlock = 1330;

}  // namespace

// A guard for operations that need the table's files at hand. For a local cursor it does nothing.
void TDataCursor::RefuseRemoteFileAccess(std::string_view What) const {
  if (GetIsRemote()) DataEngine()->RaiseUnsupported(std::string(What) + " of a remote table");
}

// For requests whose reply is nothing more than the cursor information; Pack supplies the items
// that differ between them.
void TDataCursor::RemotePositioning(uint16_t Code, const TRemotePacker& Pack) {
  RemoteExchange(Code, Pack, [&](TReplyReader& reader) { UnpackCursorInfo(reader); });
}

std::vector<uint8_t> TDataCursor::RemoteKey(bool KeyProvided, const uint8_t* Buffer) const {
  // The buffer takes the larger of the bookmark and key sizes, so it fits either form, and starts
  // as zeros, which is what a null Buffer returns.
  std::vector<uint8_t> key(static_cast<size_t>(std::max<int32_t>(GetBookmarkSize(), GetKeySize())), 0);
  if (Buffer == nullptr) return key;
  if (KeyProvided) {
    // The whole size is copied, so a caller providing a key must own at least the larger of the
    // bookmark and key sizes, even if its key is shorter.
    std::memcpy(key.data(), Buffer, key.size());
  } else if (GetIsPhysicalNavigation()) {
    const int32_t number = GetRecordNo(Buffer);
    // In physical navigation the record number takes the place of a key: it fills the first four
    // bytes and the rest stays zero.
    std::memcpy(key.data(), &number, sizeof number);
  } else {
    GetKeyValues(Buffer, key.data());
  }
  return key;
}

// ---- Reading --------------------------------------------------------------------

uint16_t TDataCursor::RemoteGetCurrentRecord(uint8_t* RecordBuffer, bool LockIt) {
  uint16_t status = 0;
  // The request carries a record image even when the caller wants no record back; the cursor's
  // current record is sent then.
  const uint8_t* image = RecordBuffer != nullptr ? RecordBuffer : FCurrentRecord->Data();
  RemoteExchange(
      kRequestGetCurrentRecord,
      [&](TRemoteCodec& codec) {
        PackPosition(codec);
        codec.Pack(image, static_cast<size_t>(FRecordSize));
        codec.PackBool(LockIt);
      },
      [&](TReplyReader& reader) { status = UnpackRecordGroup(reader, RecordBuffer); });
  return status;
}

// Serves a read from the records kept from an earlier reply when it can, and asks the server
// otherwise. With FRecordsToRead at 10, one request can cover ten calls in the same direction;
// turning round changes the code and leads to a new request.
uint16_t TDataCursor::RemoteReadRecord(bool Forward, uint8_t* RecordBuffer) {
  const uint16_t code = Forward ? kRequestGetNextRecord : kRequestGetPriorRecord;
  // Records read ahead by the last request of the same direction.
  if (FLocalReader.Remaining() > 0 && GetLastRequestCode() == code) {
    const uint16_t status = UnpackRecordGroup(FLocalReader, RecordBuffer);
    // The kept bytes are dropped after a failure as well as at the end, so the following call goes
    // to the server instead of reading on in a broken sequence.
    if (status != 0 || FLocalReader.Remaining() <= 0) ResizeLocalReceiveBuffer(0);
    return status;
  }
  uint16_t status = 0;
  RemoteExchange(
      code,
      [&](TRemoteCodec& codec) {
        PackPosition(codec);
        codec.PackI32(FRecordsToRead);
      },
      [&](TReplyReader& reader) {
        status = UnpackRecordGroup(reader, RecordBuffer);
        // The rest of the reply is kept just when the first record was read without error, more
        // than one was asked for and bytes are left over.
        if (status == 0 && FRecordsToRead > 1 && reader.Remaining() > 0)
          SaveReceiveBuffer(RemoteSession().Codec(), reader);
      });
  return status;
}

uint16_t TDataCursor::RemoteCloneCurrentRecord(uint8_t* RecordBuffer) {
  uint16_t status = 0;
  // The reply is unpacked into a local copy. RecordBuffer is written at the very end, so a failed
  // status or a malformed reply leaves it unchanged.
  std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
  std::vector<std::vector<uint8_t>> values;
  RemoteExchange(
      kRequestCloneCurrentRecord, [&](TRemoteCodec& codec) { PackPosition(codec); },
      [&](TReplyReader& reader) {
        status = reader.UnpackU16();
        UnpackCursorInfo(reader);
        reader.Unpack(record.data(), record.size());  // the copy, not the current record
        // Every BLOB value the server's cursor holds: those opened through
        // this cursor first, then the clone's new ones in field order.
        while (reader.Remaining() > 0) {
          // Each value is preceded by its length, and an empty one has no bytes after it, so
          // UnpackBytes is skipped for size 0. A length that disagrees with the bytes received is
          // an error.
          const int32_t size = reader.UnpackI32();
          values.emplace_back();
          if (size > 0) reader.UnpackBytes(values.back());
          if (size < 0 || static_cast<size_t>(size) != values.back().size()) NUXTORError(NUXTOR_UNCOMPRESS);
        }
      });
  if (status != 0 || RecordBuffer == nullptr) return status;
  std::vector<std::pair<int32_t, const TFieldDefinition*>> fresh;
  for (int32_t position = 1; position <= FFieldCount; ++position) {
    const TFieldDefinition& field = GetFieldDefinitionByPos(position);
    if (field.DataType != kFieldTypeBlob) continue;
    // The BLOB reference starts one byte past the field's offset. A negative first number is the
    // negated handle of an open value: -7 means handle 7.
    const int32_t value = ReadI32({record.data() + field.Offset + 1, 8}, 0);
    // The smallest 32-bit integer is excluded because it cannot be negated. A handle that already
    // has a buffer was opened through this cursor before, so the clone did not add it.
    if (value < 0 && value != std::numeric_limits<int32_t>::min() && FindBlobBuffer(-value) == nullptr)
      fresh.emplace_back(-value, &field);
  }
  // Without this check the subtraction below would wrap for a reply with too few values.
  if (fresh.size() > values.size()) NUXTORError(NUXTOR_UNCOMPRESS);
  // New values stand at the end of the list, so with five values and two fresh fields the index
  // starts at 3 and the fields take values 3 and 4.
  size_t next = values.size() - fresh.size();
  for (const auto& [handle, field] : fresh) {
    auto buffer = std::make_unique<TBlobBuffer>(this);
    buffer->SetFieldDefinition(field);
    buffer->SetOpenMode(kBlobWrite);
    buffer->SetEngineAllocated(true);
    buffer->LoadValue(std::move(values[next++]));
    buffer->IncUseCount();
    buffer->SetDirty(true);  // a new value: the append that follows writes it
    // The cursor takes ownership of the buffer and files it under the server's handle, where
    // FindBlobBuffer looks it up later.
    FBlobBuffers.push_back({handle, std::move(buffer)});
  }
  std::memcpy(RecordBuffer, record.data(), record.size());
  return status;
}

// ---- Record blocks -------------------------------------------------------------

uint16_t TDataCursor::RemoteReadRecordBlock(uint16_t Code, const TRemotePacker& Pack, int32_t& Count,
                                            uint8_t* Records, uint8_t* Bookmarks) {
  // A negative count is treated as zero, which keeps the slot arithmetic below from going
  // negative.
  const int32_t wanted = std::max(Count, 0);
  const size_t record_size = static_cast<size_t>(FRecordSize);
  const size_t bookmark_size = static_cast<size_t>(GetBookmarkSize());
  uint16_t status = 0;
  int32_t read = 0;
  RemoteExchange(
      Code,
      [&](TRemoteCodec& codec) {
        // Pack may be empty for requests that need no more than the count.
        if (Pack) Pack(codec);
        codec.PackI32(wanted);
      },
      [&](TReplyReader& reader) {
        status = reader.UnpackU16();
        UnpackCursorInfo(reader);
        read = reader.UnpackI32();
        // Never more slots than the caller has.
        if (read < 0 || read > wanted) NUXTORError(NUXTOR_UNCOMPRESS);
        for (int32_t slot = 0; slot < read; ++slot) reader.Unpack(Records + slot * record_size, record_size);
        // The reply holds all the records first and then all the bookmarks, so the two loops
        // cannot be merged into one.
        for (int32_t slot = 0; slot < read; ++slot) reader.Unpack(Bookmarks + slot * bookmark_size, bookmark_size);
      });
  // Slots the server did not fill are cleared in both arrays: with 10 wanted and 7 read, the last
  // three are zeroed. Old contents of the caller's buffers do not pass for records.
  std::memset(Records + read * record_size, 0, (wanted - read) * record_size);
  std::memset(Bookmarks + read * bookmark_size, 0, (wanted - read) * bookmark_size);
  // Count goes in as the number of slots available and comes out as the number filled.
  Count = read;
  return status;
}

// Sends the caller's records and bookmarks and overwrites the same slots with the reply. The reply
// has no count of its own, so both sides rely on the one sent.
void TDataCursor::RemoteRefreshRecordBlock(int32_t NumRecords, uint8_t* Records, uint8_t* Bookmarks) {
  const int32_t count = std::max(NumRecords, 0);
  const size_t record_size = static_cast<size_t>(FRecordSize);
  const size_t bookmark_size = static_cast<size_t>(GetBookmarkSize());
  RemoteExchange(
      kRequestRefreshRecordBlock,
      [&](TRemoteCodec& codec) {
        codec.PackI32(count);
        for (int32_t slot = 0; slot < count; ++slot) codec.Pack(Records + slot * record_size, record_size);
        for (int32_t slot = 0; slot < count; ++slot) codec.Pack(Bookmarks + slot * bookmark_size, bookmark_size);
      },
      [&](TReplyReader& reader) {
        UnpackCursorInfo(reader);
        for (int32_t slot = 0; slot < count; ++slot) reader.Unpack(Records + slot * record_size, record_size);
        for (int32_t slot = 0; slot < count; ++slot) reader.Unpack(Bookmarks + slot * bookmark_size, bookmark_size);
      });
}

// ---- Searching ---------------------------------------------------------------------

bool TDataCursor::RemoteFind(uint16_t Code, const TRemotePacker& Pack, uint8_t* FoundRecord) {
  bool found = false;
  RemoteExchange(
      Code,
      [&](TRemoteCodec& codec) {
        PackPosition(codec);
        Pack(codec);
        codec.PackBool(true);  // the record found becomes the current one
      },
      [&](TReplyReader& reader) {
        found = reader.UnpackBool();
        UnpackCursorInfo(reader);
        // The record is unpacked whether or not the search succeeded, because the reply contains
        // it in both cases. Skipping it would leave its bytes unread.
        reader.Unpack(FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
      });
  // FoundRecord is filled even when the result is false, so callers must go by the return value
  // and not by the buffer.
  if (FoundRecord != nullptr) std::memcpy(FoundRecord, FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
  return found;
}

// ---- Writing -----------------------------------------------------------------------

void TDataCursor::RemoteWrite(uint16_t Code, uint8_t* RecordBuffer, const TRemotePacker& Flags) {
  RemoteExchange(
      Code,
      [&](TRemoteCodec& codec) {
        PackPosition(codec);
        codec.Pack(RecordBuffer, static_cast<size_t>(FRecordSize));
        Flags(codec);
      },
      [&](TReplyReader& reader) { UnpackCursorInfo(reader); });
  // The server holds the values sent along now.
  for (int32_t position = 1; position <= GetPhysicalFieldCount(); ++position) {
    const TFieldDefinition& field = GetPhysicalFieldDefinitionByPos(position);
    if (field.DataType != kFieldTypeBlob) continue;
    const int32_t value = ReadI32({RecordBuffer + field.Offset + 1, 8}, 0);
    // Zero and positive numbers are not handles of open values, so there is no buffer to update.
    if (value >= 0 || value == std::numeric_limits<int32_t>::min()) continue;
    // Clearing the mark keeps PackRemoteBlobBuffers from sending the same value again until it is
    // changed. This comes after the exchange, so an exception thrown there leaves the values
    // marked for sending.
    if (TBlobBuffer* buffer = FindBlobBuffer(-value)) buffer->SetDirty(false);
  }
}

// ---- BLOB values -----------------------------------------------------------------

void TDataCursor::RemoteOpenBlob(int32_t FieldNum, const TFieldDefinition& Field, uint8_t* RecordBuffer,
                                 uint8_t OpenMode, bool Physical, bool SystemOpen, int32_t& Size) {
  // The stored chain's number and signature, for the record when it is freed.
  const int32_t block_number = ReadI32({RecordBuffer + Field.Offset + 1, 8}, 0);
  // Both numbers must be read before the exchange, since the reply replaces RecordBuffer and puts
  // a handle in the same place.
  const int32_t signature = ReadI32({RecordBuffer + Field.Offset + 1, 8}, 4);
  std::vector<uint8_t> value;
  RemoteExchange(
      kRequestOpenBlob,
      [&](TRemoteCodec& codec) {
        codec.PackU16(static_cast<uint16_t>(FieldNum));
        codec.Pack(RecordBuffer, static_cast<size_t>(FRecordSize));
        codec.PackU8(OpenMode);
        codec.PackBool(Physical);
        codec.PackBool(SystemOpen);
      },
      [&](TReplyReader& reader) {
        reader.Unpack(RecordBuffer, static_cast<size_t>(FRecordSize));
        const int32_t size = reader.UnpackI32();
        reader.UnpackBytes(value);
        if (size < 0 || static_cast<size_t>(size) != value.size()) NUXTORError(NUXTOR_UNCOMPRESS);
      });
  // The returned record refers to the open value by its negated handle, so the stored number has
  // to be negative; a result of zero or less means the reply is malformed.
  const int32_t handle = -ReadI32({RecordBuffer + Field.Offset + 1, 8}, 0);
  if (handle <= 0) NUXTORError(NUXTOR_UNCOMPRESS);
  // The value is open already: its existing buffer gains a user and keeps its contents, and the
  // bytes just received are discarded. Replacing it could lose changes not yet written.
  if (TBlobBuffer* open = FindBlobBuffer(handle)) {
    open->IncUseCount();
    Size = open->Size();
    return;
  }
  auto buffer = std::make_unique<TBlobBuffer>(this);
  buffer->SetFieldDefinition(&Field);
  buffer->SetBlockNumber(block_number);
  buffer->SetSignature(signature);
  buffer->SetRecordNumber(GetRecordNo(RecordBuffer));
  buffer->SetOpenMode(OpenMode);
  buffer->SetEngineAllocated(SystemOpen);
  buffer->LoadValue(std::move(value));
  buffer->IncUseCount();
  Size = buffer->Size();
  FBlobBuffers.push_back({handle, std::move(buffer)});
}

// Releases the value on the server alone. The buffer in FBlobBuffers is not touched here.
void TDataCursor::RemoteFreeBlob(int32_t FieldNum, const uint8_t* RecordBuffer, bool Physical, bool SystemOpen) {
  RemoteExchange(
      kRequestFreeBlob,
      [&](TRemoteCodec& codec) {
        codec.PackU16(static_cast<uint16_t>(FieldNum));
        codec.Pack(RecordBuffer, static_cast<size_t>(FRecordSize));
        codec.PackBool(Physical);
        codec.PackBool(SystemOpen);
      },
      {});
}

void TDataCursor::RemoteFreeAllBlobs(bool Force) {
  // A cursor gone from its server has nothing there to free.
  if (!GetConnected() || FDataDirectory->GetRemoteID() == 0) return;
  RemoteExchange(kRequestFreeAllBlobs, [&](TRemoteCodec& codec) { codec.PackBool(Force); }, {});
}

// Packs the changed values that this record refers to. Unchanged ones are left out, and buffers
// belonging to other records are not looked at.
void TDataCursor::PackRemoteBlobBuffers(TRemoteCodec& Codec, const uint8_t* RecordBuffer) {
  // The changed buffers are collected first because their count precedes them in the request. With
  // nothing changed, a count of zero is still sent.
  std::vector<std::pair<int32_t, TBlobBuffer*>> changed;
  for (int32_t position = 1; position <= GetPhysicalFieldCount(); ++position) {
    const TFieldDefinition& field = GetPhysicalFieldDefinitionByPos(position);
    if (field.DataType != kFieldTypeBlob) continue;
    const int32_t value = ReadI32({RecordBuffer + field.Offset + 1, 8}, 0);
    if (value >= 0 || value == std::numeric_limits<int32_t>::min()) continue;
    TBlobBuffer* buffer = FindBlobBuffer(-value);
    if (buffer != nullptr && buffer->IsDirty()) changed.emplace_back(-value, buffer);
  }
  Codec.PackI32(static_cast<int32_t>(changed.size()));
  for (const auto& [handle, buffer] : changed) {
    Codec.PackI32(handle);
    Codec.PackBool(buffer->EngineAllocated());
    Codec.PackI32(buffer->Size());
    // An empty value is sent as a length of 0 with no bytes after it, the same form
    // RemoteCloneCurrentRecord expects when reading values.
    if (buffer->Size() > 0) Codec.Pack(buffer->Buffer(), static_cast<size_t>(buffer->Size()));
  }
}

// Shared by semaphore requests that send one number and get a yes or no back; Code selects the
// operation.
bool TDataCursor::RemoteSemaphore(uint16_t Code, int32_t Semaphore) {
  bool result = false;
  RemoteExchange(
      Code, [&](TRemoteCodec& codec) { codec.PackI32(Semaphore); },
      [&](TReplyReader& reader) { result = reader.UnpackBool(); });
  return result;
}

}  // namespace nuxtor
