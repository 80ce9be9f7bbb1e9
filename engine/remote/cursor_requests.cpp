// The main listener's cursor requests: creating, opening and closing a
// cursor, positioning, reading, searching, ranges, writing, locks, record
// blocks and BLOB values. Each reads its handle first, then checks the
// right, then reads the rest, exactly as wide as the cursor's own record,
// key and bookmark sizes.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/cursor/data_cursor.h"
#include "engine/remote/data_server.h"
#include "engine/storage/blob_buffer.h"
#include "engine/remote/server_thread.h"
#include "engine/storage/blob_header.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_header.h"

namespace nuxtor {

namespace {

// The lowest client version whose table information includes the password field; PackTableInfo
// leaves the field out for older clients.
constexpr int64_t kVersionTablePassword = 41600;
// A reply holds at most this much of records and values, so that it stays
// well inside what a peer accepts.
constexpr int64_t kReplyBudget = kMaxRemoteMessageSize / 2;
// Most fields a located search names.
constexpr uint16_t kMaxLocateFields = 128;

// True when at least one of the insert, update and delete rights is held. The dr values are bit
// positions, hence the shifts. A user with the read right alone gets false, and PackTableInfo then
// reports the table as read-only.
bool MayWrite(const TServerDatabase& database) {
  constexpr uint32_t kWriteRights = (1u << drInsert) | (1u << drUpdate) | (1u << drDelete);
  return (database.Rights & kWriteRights) != 0;
}

}  // namespace

// ---- Position, cursor and table information ------------------------------------------

void TServerThread::ApplyPosition(TServerCursor& entry) {
  // Brings the server's cursor to where the client's stands before a request that depends on it.
  // The request carries a bookmark and the two end flags, with BOF taking precedence over EOF.
  TDataCursor& cursor = *entry.Cursor;
  std::vector<uint8_t> bookmark(static_cast<size_t>(cursor.GetBookmarkSize()));
  UnpackExact(bookmark.data(), bookmark.size());
  const bool bof = FCodec.UnpackBool();
  const bool eof = FCodec.UnpackBool();
  // The position is read in full before this test because the request's other parameters follow
  // it. Returning earlier would leave its bytes to be taken for those parameters.
  if (entry.Synchronized) return;
  if (bof) {
    cursor.SetToBegin();
  } else if (eof) {
    cursor.SetToEnd();
  } else {
    std::vector<uint8_t> current(bookmark.size());
    cursor.GetBookmark(current.data());
    // Seeks only if the cursor stands elsewhere, so repeated requests on the same record do not
    // cost a seek each.
    if (current != bookmark) cursor.SetToBookmark(bookmark.data());
  }
  entry.Synchronized = true;
}

void TServerThread::PackCursorInfo(TDataCursor& cursor) {
  // The cursor's state as sent in many replies. No field carries a length, so the client must
  // already know the bookmark size, and the order here is fixed.
  TDataTable& table = *cursor.GetDataTable();
  FCodec.PackI32(cursor.GetRecordNumber());
  FCodec.PackI32(cursor.GetPhysicalRecordNumber());
  FCodec.PackI32(cursor.GetRecordCount());
  FCodec.PackI32(table.GetPhysicalRecordsUsed());
  FCodec.PackI32(table.DataFile().GetLastAutoIncID());
  FCodec.PackDouble(table.DataFile().GetLastUpdated());
  FCodec.PackI32(table.GetRecordCount());
  std::vector<uint8_t> bookmark(static_cast<size_t>(cursor.GetBookmarkSize()));
  cursor.GetBookmark(bookmark.data());
  FCodec.Pack(bookmark.data(), bookmark.size());
  FCodec.PackBool(cursor.GetBOF());
  FCodec.PackBool(cursor.GetEOF());
}

std::string TServerThread::SuppliedPassword(const std::string& password) const {
  // Gives the password back only to a session that has already supplied it. Any other session gets
  // an empty string, the same as for a table without a password.
  return !password.empty() && FSession->FDataSession->CheckForPassword(password) ? password : std::string();
}

void TServerThread::PackTableInfo(TDataCursor& cursor, const TServerDatabase& database) {
  TDataTable& table = *cursor.GetDataTable();
  // A user without any write right sees the table as read-only, however it was opened.
  FCodec.PackBool(MayWrite(database) ? table.GetReadOnly() : true);
  FCodec.PackBool(table.GetMarkedReadOnly());
  // This buffer serves the data, index and BLOB headers in turn, each sent at the full
  // kTableFileHeaderSize.
  std::vector<uint8_t> area(kTableFileHeaderSize);
  const TDataHeader data_header = table.GetDataHeader();
  PackDataHeader(data_header, area.data());
  FCodec.Pack(area.data(), area.size());
  if (FClientVersion >= kVersionTablePassword) FCodec.PackString(SuppliedPassword(table.GetPassword()));
  std::vector<uint8_t> definition(kFieldDefinitionSize);
  // Field positions count from 1, so the last one equals FieldCount.
  for (int32_t position = 1; position <= data_header.FieldCount; ++position) {
    PackFieldDefinition(*table.DataFile().GetFieldDefinitionByPos(position), definition.data(),
                        TFieldPacking::Complete);
    FCodec.Pack(definition.data(), definition.size());
  }
  PackIndexHeader(table.GetIndexHeader(), area.data());
  FCodec.Pack(area.data(), area.size());
  const auto pack_index = [&](int32_t position) {
    // Index definitions reuse the field definition's buffer and are therefore also sent in
    // kFieldDefinitionSize bytes each.
    PackIndexDefinition(table.IndexFile().GetIndexDefinition(position), definition.data());
    FCodec.Pack(definition.data(), definition.size());
  };
  // Both ends are included: a count of 2 sends positions 0, 1 and 2. The full-text index has a
  // position of its own and follows separately.
  for (int32_t position = 0; position <= table.IndexFile().GetIndexCount(); ++position) pack_index(position);
  pack_index(kFullTextIndexPos);
  PackBlobHeader(table.GetBlobHeader(), area.data());
  FCodec.Pack(area.data(), area.size());
}

int32_t TServerThread::RecordsToSend(TDataCursor& cursor, int32_t wanted, size_t item_size) {
  // Limits how many records one reply carries, and with that the buffers allocated for them. Zero
  // or a negative wish gives 0, which DoReadRecords raises to 1.
  if (wanted <= 0) return 0;
  // Allows 64 bytes beside each record for what is packed with it. The lower limit of 1 lets a
  // record larger than the budget still be sent, since otherwise it could not be read at all.
  const int64_t fits = std::max<int64_t>(1, kReplyBudget / static_cast<int64_t>(item_size + 64));
  // One more than the cursor holds, so that the read which runs past the end can be reported too.
  // With 10 records and 1000 wanted, the result is at most 11. The sum is 64-bit because the count
  // may be the largest int32_t.
  const int64_t exists = int64_t{cursor.GetRecordCount()} + 1;
  return static_cast<int32_t>(std::min({int64_t{wanted}, fits, exists}));
}

// ---- Dispatch ------------------------------------------------------------------------------

bool TServerThread::DoCursorRequest(uint16_t code) {
  // True means the request was handled here. These two codes are taken first because they start
  // with a database, not a cursor handle. A code found in neither switch goes to DoTableRequest,
  // whose result is returned.
  switch (code) {
    case 140: DoCreateCursor(); return true;
    case 450: DoTableExists(); return true;
    default:
      break;
  }
  // Everything else starts with a cursor handle.
  switch (code) {
    case 150: case 160: case 170: DoCursorLife(code); return true;
    case 180: case 190: case 200: case 210: case 220: case 330: case 340: case 380:
      DoPositioning(code);
      return true;
    case 230: case 240: case 250: case 260: DoReadRecords(code); return true;
    case 270: case 280: case 290: case 300: DoWriteRecord(code); return true;
    case 350: case 360: case 370: DoSearch(code); return true;
    case 310: case 320: case 390: case 400: case 410: case 420: case 430: case 440: case 451:
      DoLocksAndBuffers(code);
      return true;
    case 640: case 650: case 660: case 670: case 680: case 690: case 700: DoBlobRequest(code); return true;
    case 1270: case 1280: case 1290: case 1300: case 1310: case 1320: DoReadBlock(code); return true;
    case 1330: case 1340: case 1350: case 1360: DoChangeBlock(code); return true;
    default:
      return DoTableRequest(code);
  }
}

// ---- Lifecycle -----------------------------------------------------------------------------

void TServerThread::DoCreateCursor() {
  const int32_t database_handle = FCodec.UnpackI32();
  TServerDatabase* database = FSession->FObjects.FindDatabase(database_handle);
  if (database == nullptr) throw TInvalidHandle();
  auto* cursor = new TDataCursor(database->Database);  // the database owns it from here
  try {
    const int32_t handle = FSession->FObjects.AddCursor({cursor, database_handle, database->Database, false});
    BeginReply(0);
    FCodec.PackI32(handle);
    EndReply();
  } catch (...) {
    delete cursor;
    throw;
  }
}

void TServerThread::DoTableExists() {
  // Works from the database alone, so a client can ask about a table before it has any cursor.
  TServerDatabase& database = DatabaseParam();
  const std::string name = FCodec.UnpackText();
  const bool exists = database.Database->DataTableExists(name, false, false);
  BeginReply(0);
  FCodec.PackBool(exists);
  EndReply();
}

void TServerThread::DoCursorLife(uint16_t code) {
  const int32_t handle = FCodec.UnpackI32();
  TServerCursor* entry = FSession->FObjects.FindCursor(handle);
  if (entry == nullptr) throw TInvalidHandle();
  TDataCursor& cursor = *entry->Cursor;
  if (code == 170) {
    // The handle is dropped before the object is deleted, so that it cannot lead to a freed
    // cursor. From here on entry must not be used; the cursor was taken from it earlier.
    FSession->FObjects.RemoveCursor(handle);
    delete &cursor;
    BeginReply(0);
    EndReply();
    return;
  }
  if (code == 160) {
    // Closes the table but keeps the handle registered, so the same cursor can be opened again
    // with 150.
    cursor.CloseCursor(true);
    BeginReply(0);
    EndReply();
    return;
  }
  TServerDatabase& database = DatabaseOf(*entry);
  // Only opening needs the read right. Closing and freeing have already returned above, so a
  // client can always give up its cursor.
  CheckRight(database, drRead);
  cursor.SetTableName(FCodec.UnpackText());
  cursor.SetExclusive(FCodec.UnpackBool());
  cursor.SetReadOnly(FCodec.UnpackBool());
  cursor.OpenCursor();
  try {
    BeginReply(0);
    // The table's description is sent when this is its only client use. A further cursor on a
    // table already open gets just the cursor's part, which keeps that reply small.
    if (cursor.GetDataTable()->GetClientUseCount() == 1) PackTableInfo(cursor, database);
    PackCursorInfo(cursor);
    FCodec.PackU8(cursor.GetIndexPos());
    EndReply();
    // The client takes its position from this reply, so both sides agree from here on.
    entry->Synchronized = true;
  } catch (...) {
    // If the reply cannot be built, the client gets an error and believes the cursor closed;
    // closing it here makes that true.
    cursor.CloseCursor(true);
    throw;
  }
}

// ---- Positioning --------------------------------------------------------------------------

void TServerThread::DoPositioning(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  bool found = false;
  // Codes whose effect depends on the current place (180, 220, 330, 380) carry a position and
  // apply it first. The others name their target themselves, so their requests contain no position
  // and none may be read.
  switch (code) {
    case 180:
      ApplyPosition(entry);
      cursor.SetIndexName(FCodec.UnpackText());
      break;
    case 190:
      cursor.SetToBegin();
      break;
    case 200:
      cursor.SetToEnd();
      break;
    case 210:
      cursor.SetToRecordNumber(FCodec.UnpackI32());
      break;
    case 220: {
      ApplyPosition(entry);
      // The second cursor's handle and position follow the first one's. It has to be placed as
      // well before its position is copied, or the target would land where the source stood at
      // some earlier request.
      TServerCursor& source = OpenCursorParam();
      ApplyPosition(source);
      cursor.SetToDataCursor(*source.Cursor);
      break;
    }
    case 330:
      ApplyPosition(entry);
      cursor.Refresh();
      break;
    case 340: {
      std::vector<uint8_t> bookmark(static_cast<size_t>(cursor.GetBookmarkSize()));
      UnpackExact(bookmark.data(), bookmark.size());
      const bool near_set = FCodec.UnpackBool();
      const bool suppress = FCodec.UnpackBool();
      found = cursor.SetToBookmark(bookmark.data(), near_set, suppress);
      break;
    }
    default:  // 380
      ApplyPosition(entry);
      cursor.ResetRange();
      break;
  }
  // The cursor now stands where the reply below says, even if it was out of step before.
  entry.Synchronized = true;
  BeginReply(0);
  // Only 340 puts a found flag ahead of the cursor information.
  if (code == 340) FCodec.PackBool(found);
  PackCursorInfo(cursor);
  EndReply();
}

// ---- Reading --------------------------------------------------------------------------------

void TServerThread::DoReadRecords(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  ApplyPosition(entry);
  const size_t record_size = static_cast<size_t>(cursor.GetRecordSize());
  std::vector<uint8_t> record(record_size);
  if (code == 230) {
    // The client's record goes in and is sent back as GetCurrentRecord leaves it, together with
    // the status. A nonzero status is therefore not raised as an error here.
    UnpackExact(record.data(), record.size());
    const bool lock_it = FCodec.UnpackBool();
    const uint16_t status = cursor.GetCurrentRecord(record.data(), lock_it);
    BeginReply(0);
    FCodec.PackU16(status);
    PackCursorInfo(cursor);
    FCodec.Pack(record.data(), record.size());
    EndReply();
    return;
  }
  if (code == 240) {
    const uint16_t status = cursor.CloneCurrentRecord(record.data());
    BeginReply(0);
    FCodec.PackU16(status);
    PackCursorInfo(cursor);
    FCodec.Pack(record.data(), record.size());
    // Every value the cursor holds open, the clone's new ones last.
    for (int32_t i = 0; i < cursor.GetOpenBlobCount(); ++i) {
      const TBlobBuffer& value = cursor.GetOpenBlob(i);
      // Each value is its size followed by its bytes; an empty one is the 0 alone. No count of
      // values is sent ahead of them.
      FCodec.PackI32(value.Size());
      if (value.Size() > 0) FCodec.Pack(value.Buffer(), static_cast<size_t>(value.Size()));
    }
    EndReply();
    return;
  }
  const int32_t wanted = FCodec.UnpackI32();
  // At least one read is made, so even a request for 0 records gets a status to look at.
  const int32_t count = std::max(1, RecordsToSend(cursor, wanted, record_size + cursor.GetBookmarkSize()));
  BeginReply(0);
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t status = code == 250 ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data());
    FCodec.PackU16(status);
    PackCursorInfo(cursor);
    FCodec.Pack(record.data(), record.size());
    // The record that ended the run is still packed with its status, so the client sees why it got
    // fewer than it asked for. With 3 records left and 10 wanted, the reply holds three good reads
    // and a fourth with the failing status.
    if (status != 0) break;
  }
  EndReply();
  // The client reads ahead from this reply: its position is behind ours.
  if (wanted > 1) entry.Synchronized = false;
}

// ---- Searching and ranges -------------------------------------------------------------------

void TServerThread::DoSearch(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  ApplyPosition(entry);
  const size_t key_size = cursor.GetKeySize();
  std::vector<uint8_t> found_record(static_cast<size_t>(cursor.GetRecordSize()));
  bool found = false;
  bool send_record = false;
  if (code == 350) {
    // The buffer may be longer than the key, but the request contains only key_size bytes; the
    // rest stays zero. The two range keys below are handled alike.
    std::vector<uint8_t> key(std::max<size_t>(key_size, cursor.GetBookmarkSize()));
    UnpackExact(key.data(), key_size);
    const int32_t field_count = FCodec.UnpackI32();
    const bool soft_seek = FCodec.UnpackBool();
    const uint16_t partial_length = FCodec.UnpackU16();
    send_record = FCodec.UnpackBool();
    found = cursor.Find(true, key.data(), field_count, soft_seek, partial_length, found_record.data());
  } else if (code == 360) {
    const uint16_t field_count = FCodec.UnpackU16();
    // Checked before the count is handed to Locate, since the array below has room for no more
    // than this.
    if (field_count > kMaxLocateFields) NUXTORError(NUXTOR_UNCOMPRESS);
    std::vector<uint16_t> fields(kMaxLocateFields + 1, 0);
    // The field list always takes 128 entries on the wire: a search on 3 fields still sends 256
    // bytes. The extra entry in the vector stays zero.
    FCodec.Unpack(fields.data(), kMaxLocateFields * sizeof(uint16_t));
    // The entries arrive in wire byte order and are converted in place through ReadU16, so the
    // host's own order does not matter.
    for (uint16_t& field : fields) field = ReadU16({reinterpret_cast<uint8_t*>(&field), 2}, 0);
    std::vector<uint8_t> record(found_record.size());
    UnpackExact(record.data(), record.size());
    const bool case_insensitive = FCodec.UnpackBool();
    const uint16_t partial_length = FCodec.UnpackU16();
    send_record = FCodec.UnpackBool();
    found = cursor.Locate(field_count, fields.data(), record.data(), case_insensitive, partial_length,
                          found_record.data());
  } else {
    // Each key is followed at once by its field count: begin, its count, end, its count.
    std::vector<uint8_t> begin(std::max<size_t>(key_size, cursor.GetBookmarkSize()));
    std::vector<uint8_t> end(begin.size());
    UnpackExact(begin.data(), key_size);
    const int32_t begin_count = FCodec.UnpackI32();
    UnpackExact(end.data(), key_size);
    const int32_t end_count = FCodec.UnpackI32();
    cursor.SetRange(true, begin.data(), begin_count, end.data(), end_count);
  }
  BeginReply(0);
  // Setting a range finds nothing, so its reply has no flag.
  if (code != 370) FCodec.PackBool(found);
  PackCursorInfo(cursor);
  // Depends on what the client asked for, not on whether anything was found. After a failed search
  // the record is still sent, as the search left it.
  if (send_record) FCodec.Pack(found_record.data(), found_record.size());
  EndReply();
}

// ---- Writing ----------------------------------------------------------------------------------

void TServerThread::UnpackBlobBuffers(TDataCursor& cursor, uint8_t* record) {
  // An entry takes at least 9 bytes (handle 4, flag 1, size 4), and there can be no more entries
  // than the cursor has BLOB fields. Both limits go into the check of the count.
  const int32_t count = UnpackCount(4 + 1 + 4, cursor.GetBlobFieldCount());
  for (int32_t i = 0; i < count; ++i) {
    const int32_t handle = FCodec.UnpackI32();
    FCodec.UnpackBool();  // allocated by the engine: the server's buffer knows
    const int32_t size = FCodec.UnpackI32();
    std::vector<uint8_t> bytes;
    if (size > 0) FCodec.UnpackBytes(bytes);
    // The size is sent twice, here and with the bytes. A negative size or a mismatch, such as 5
    // announced with 4 bytes following, raises before the record is touched.
    if (size < 0 || static_cast<size_t>(size) != bytes.size()) NUXTORError(NUXTOR_UNCOMPRESS);
    // The field whose value names the buffer (sign flipped, as the cursor
    // keeps an open value).
    const TFieldDefinition* field = nullptr;
    // A BLOB field holds one byte and then 8 bytes, the first 4 of which are the negated handle
    // while the value is open: handle 7 is stored as -7. Only positive handles may match, since 0
    // would also fit a field whose value bytes are zero.
    for (int32_t position = 1; position <= cursor.GetPhysicalFieldCount() && field == nullptr; ++position) {
      const TFieldDefinition& candidate = cursor.GetPhysicalFieldDefinitionByPos(position);
      if (candidate.DataType == kFieldTypeBlob &&
          ReadI32({record + candidate.Offset + 1, 8}, 0) == -handle && handle > 0) {
        field = &candidate;
      }
    }
    if (field == nullptr) RaiseInvalidBlobHandle(cursor);
    // The old content is cut to nothing first. Otherwise a value of 100 bytes replaced by one of
    // 40 would keep its last 60.
    cursor.TruncateBlob(field->FieldNum, record, 0, true);
    if (size > 0) cursor.PutBlob(field->FieldNum, record, 0, bytes.data(), size, true);
  }
}

void TServerThread::RaiseInvalidBlobHandle(TDataCursor& cursor) {
  FDataServer->Engine()->RaiseError(NUXTOR_INVALIDBLOBHANDLE, "", "", cursor.GetProperDataDirectoryName(),
                                    cursor.GetTableName(), "", "", "", "", "", 0, 0);
}

void TServerThread::DoWriteRecord(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  // Cancelling sends neither a position nor a record and needs no right, so it is done before
  // those are dealt with.
  if (code == 300) {
    cursor.CancelRecord();
    BeginReply(0);
    EndReply();
    return;
  }
  TServerDatabase& database = DatabaseOf(entry);
  CheckRight(database, code == 270 ? drInsert : code == 280 ? drUpdate : drDelete);
  ApplyPosition(entry);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  UnpackExact(record.data(), record.size());
  if (code == 270) {
    const bool refresh_filter = FCodec.UnpackBool();
    // The BLOB bytes must be in the cursor's open values before the record that refers to them is
    // written. The flags come ahead of them in the request, as they do for 280.
    UnpackBlobBuffers(cursor, record.data());
    cursor.AppendRecord(record.data(), refresh_filter);
  } else if (code == 280) {
    const bool unlock_it = FCodec.UnpackBool();
    const bool refresh_filter = FCodec.UnpackBool();
    UnpackBlobBuffers(cursor, record.data());
    cursor.ModifyRecord(record.data(), unlock_it, refresh_filter);
  } else {
    cursor.DeleteRecord(record.data(), FCodec.UnpackBool());
  }
  BeginReply(0);
  PackCursorInfo(cursor);
  EndReply();
}

// ---- Locks, buffers and headers -----------------------------------------------------------

void TServerThread::DoLocksAndBuffers(uint16_t code) {
  // 440 reads a table's header by name through a cursor without a table.
  TServerCursor& entry = code == 440 ? CursorParam() : OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  switch (code) {
    case 310: {
      bool flags[5];
      // Read in a loop because the order matters: five unpack calls as arguments could be
      // evaluated in any order.
      for (bool& flag : flags) flag = FCodec.UnpackBool();
      cursor.FlushBuffers(flags[0], flags[1], flags[2], flags[3], flags[4]);
      BeginReply(0);
      break;
    }
    case 320:
      cursor.FlushOSBuffers();
      BeginReply(0);
      break;
    case 390:
      cursor.LockTable();
      BeginReply(0);
      PackCursorInfo(cursor);
      break;
    case 400:
      cursor.UnlockTable();
      BeginReply(0);
      break;
    case 410:
      ApplyPosition(entry);
      cursor.UnlockRecord(FCodec.UnpackI32());
      BeginReply(0);
      break;
    case 420:
    case 430: {
      const int32_t semaphore = FCodec.UnpackI32();
      // A lock that was not obtained is answered with false in a successful reply, not with an
      // error.
      const bool result = code == 420 ? cursor.LockSemaphore(semaphore) : cursor.UnlockSemaphore(semaphore);
      BeginReply(0);
      FCodec.PackBool(result);
      break;
    }
    case 440: {
      // Names the table on the cursor without opening it; the header is then read through
      // GetDataHeader.
      cursor.SetTableName(FCodec.UnpackText());
      TDataHeader header;
      std::string password;
      cursor.GetDataHeader(header, password);
      std::vector<uint8_t> area(kDataHeaderSize);
      PackDataHeader(header, area.data());
      BeginReply(0);
      FCodec.Pack(area.data(), area.size());
      // Through the same filter as in PackTableInfo, so asking for a header does not reveal a
      // password the session has not supplied.
      FCodec.PackString(SuppliedPassword(password));
      break;
    }
    default:  // 451
      BeginReply(0);
      FCodec.PackI64(cursor.GetTableSize());
      break;
  }
  EndReply();
}

// ---- BLOB values ----------------------------------------------------------------------------

void TServerThread::DoBlobRequest(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  // This request carries a flag only. All others begin with a field number and a record.
  if (code == 660) {
    cursor.FreeAllBlobs(FCodec.UnpackBool());
    BeginReply(0);
    EndReply();
    return;
  }
  const uint16_t field_num = FCodec.UnpackU16();
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  // The record travels with the request because the field's bytes in it tell the cursor which
  // value is meant. The calls for 640, 680 and 690 may change those bytes, so their replies send
  // it back, and the client has to keep using that copy.
  UnpackExact(record.data(), record.size());
  switch (code) {
    case 640: {
      const uint8_t mode = FCodec.UnpackU8();
      const bool physical = FCodec.UnpackBool();
      int32_t size = 0;
      cursor.OpenBlob(field_num, record.data(), mode, physical, false, size);
      std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
      int32_t count = 0;
      // Opening also sends the whole value, which saves the client a first read. An empty value
      // skips the call and leaves the count at 0.
      if (size > 0) cursor.GetBlob(field_num, record.data(), 0, bytes.data(), size, count, physical);
      bytes.resize(static_cast<size_t>(count));
      BeginReply(0);
      FCodec.Pack(record.data(), record.size());
      FCodec.PackI32(count);
      FCodec.Pack(bytes.data(), bytes.size());
      break;
    }
    case 650:
      cursor.FreeBlob(field_num, record.data(), FCodec.UnpackBool());
      BeginReply(0);
      break;
    case 670: {
      const int32_t offset = FCodec.UnpackI32();
      const int32_t wanted = FCodec.UnpackI32();
      const bool physical = FCodec.UnpackBool();
      int32_t size = 0;
      cursor.GetBlobSize(field_num, record.data(), size, physical);
      // Never more than the value holds past the offset, nor than a reply takes.
      const int64_t left = offset >= 0 && offset < size ? int64_t{size} - offset : 0;
      // For a value of 100 bytes read at offset 80 with 50 wanted, 20 are left and 20 are sent. An
      // offset that is negative or past the end gives 0, so GetBlob is not called and the reply is
      // empty.
      const int32_t length = static_cast<int32_t>(std::min({int64_t{std::max(wanted, 0)}, left, kReplyBudget}));
      std::vector<uint8_t> bytes(static_cast<size_t>(length));
      int32_t count = 0;
      if (length > 0) cursor.GetBlob(field_num, record.data(), offset, bytes.data(), length, count, physical);
      BeginReply(0);
      FCodec.PackI32(count);
      FCodec.Pack(bytes.data(), static_cast<size_t>(count));
      break;
    }
    case 680: {
      const int32_t offset = FCodec.UnpackI32();
      const int32_t count = FCodec.UnpackI32();
      std::vector<uint8_t> bytes;
      FCodec.UnpackBytes(bytes);
      // The count must agree with the bytes that really came, because PutBlob takes it as the
      // length of the buffer.
      if (count < 0 || static_cast<size_t>(count) != bytes.size()) NUXTORError(NUXTOR_UNCOMPRESS);
      cursor.PutBlob(field_num, record.data(), offset, bytes.data(), count, FCodec.UnpackBool());
      BeginReply(0);
      FCodec.Pack(record.data(), record.size());
      break;
    }
    case 690: {
      const int32_t length = FCodec.UnpackI32();
      cursor.TruncateBlob(field_num, record.data(), length, FCodec.UnpackBool());
      BeginReply(0);
      FCodec.Pack(record.data(), record.size());
      break;
    }
    default: {  // 700
      int32_t size = 0;
      cursor.GetBlobSize(field_num, record.data(), size, FCodec.UnpackBool());
      BeginReply(0);
      FCodec.PackI32(size);
      break;
    }
  }
  EndReply();
}

// ---- Record blocks --------------------------------------------------------------------------

void TServerThread::DoReadBlock(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  const size_t record_size = static_cast<size_t>(cursor.GetRecordSize());
  const size_t bookmark_size = static_cast<size_t>(cursor.GetBookmarkSize());
  int32_t offset = 0;
  std::vector<uint8_t> bookmark(bookmark_size);
  bool reset_position = false;
  // An offset precedes the count only for 1310 and 1320, and 1320 adds a bookmark and a flag. No
  // client position is read or applied for any of the six codes, so a relative block starts from
  // the server cursor's own place.
  if (code == 1310 || code == 1320) offset = FCodec.UnpackI32();
  if (code == 1320) {
    UnpackExact(bookmark.data(), bookmark.size());
    reset_position = FCodec.UnpackBool();
  }
  // Limited before the two buffers are sized by it, so a huge count in the request does not become
  // a huge allocation.
  int32_t count = RecordsToSend(cursor, FCodec.UnpackI32(), record_size + bookmark_size);
  std::vector<uint8_t> records(static_cast<size_t>(count) * record_size);
  std::vector<uint8_t> bookmarks(static_cast<size_t>(count) * bookmark_size);
  uint16_t status = 0;
  switch (code) {
    case 1270: status = cursor.ReadNextRecordBlock(count, records.data(), bookmarks.data()); break;
    case 1280: status = cursor.ReadPriorRecordBlock(count, records.data(), bookmarks.data()); break;
    case 1290: status = cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data()); break;
    case 1300: status = cursor.ReadLastRecordBlock(count, records.data(), bookmarks.data()); break;
    // Here and in the bookmark read, the bookmarks come before the records, while the four calls
    // above take the records first. Both are byte pointers, so the compiler would not notice a
    // swap.
    case 1310: status = cursor.ReadAbsoluteRecordBlock(offset, count, bookmarks.data(), records.data()); break;
    default:
      status = cursor.ReadBookmarkRecordBlock(offset, bookmark.data(), bookmarks.data(), records.data(), count,
                                              reset_position);
      break;
  }
  entry.Synchronized = true;
  BeginReply(0);
  FCodec.PackU16(status);
  PackCursorInfo(cursor);
  FCodec.PackI32(count);
  // All records are sent first, then all bookmarks; the same slot number joins the two. With
  // records of 50 bytes, slot 3 starts at byte 150.
  for (int32_t slot = 0; slot < count; ++slot) FCodec.Pack(records.data() + slot * record_size, record_size);
  for (int32_t slot = 0; slot < count; ++slot) FCodec.Pack(bookmarks.data() + slot * bookmark_size, bookmark_size);
  EndReply();
}

// Overwrites the record field by field from the request. Each BLOB field adds one entry to
// blob_values in position order, an empty one too, and DoChangeBlock relies on that to match
// entries with fields by counting.
void TServerThread::UnpackFieldSlots(TDataCursor& cursor, uint8_t* record,
                                     std::vector<std::vector<uint8_t>>& blob_values) {
  // Each slot lands at its field's place in the record; a BLOB's bytes are
  // kept aside and written through an open value of the field.
  for (int32_t position = 1; position <= cursor.GetPhysicalFieldCount(); ++position) {
    const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByPos(position);
    const bool blob = field.DataType == kFieldTypeBlob;
    // A slot is a leading byte and the field's data: 5 bytes for a field of size 4, and 9 for a
    // BLOB, whose data is an 8-byte reference.
    const size_t width = blob ? 9 : static_cast<size_t>(field.DataSize) + 1;
    // Stops a field that would reach past the record's end before anything is written there.
    if (field.Offset + width > static_cast<size_t>(cursor.GetRecordSize())) NUXTORError(NUXTOR_UNCOMPRESS);
    UnpackExact(record + field.Offset, width);
    if (!blob) continue;
    blob_values.emplace_back();
    FCodec.UnpackBytes(blob_values.back());
    // In this request the first 4 bytes of the reference hold the value's length, which has to
    // match the bytes just read.
    const int32_t length = ReadI32({record + field.Offset + 1, 8}, 0);
    if (length < 0 || static_cast<size_t>(length) != blob_values.back().size()) NUXTORError(NUXTOR_UNCOMPRESS);
  }
}

void TServerThread::DoChangeBlock(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  TServerDatabase& database = DatabaseOf(entry);
  // Refreshing (1330) changes nothing in the table, so no write right is asked for it.
  if (code == 1340) CheckRight(database, drInsert);
  if (code == 1350) CheckRight(database, drUpdate);
  if (code == 1360) CheckRight(database, drDelete);
  const size_t record_size = static_cast<size_t>(cursor.GetRecordSize());
  const size_t bookmark_size = static_cast<size_t>(cursor.GetBookmarkSize());
  if (code == 1330 || code == 1360) {
    const int32_t count = UnpackCount(record_size + bookmark_size, std::numeric_limits<int32_t>::max());
    std::vector<uint8_t> records(static_cast<size_t>(count) * record_size);
    std::vector<uint8_t> bookmarks(static_cast<size_t>(count) * bookmark_size);
    // Records first and then bookmarks, as DoReadBlock sends them.
    for (int32_t slot = 0; slot < count; ++slot) UnpackExact(records.data() + slot * record_size, record_size);
    for (int32_t slot = 0; slot < count; ++slot) UnpackExact(bookmarks.data() + slot * bookmark_size, bookmark_size);
    int32_t deleted = 0;
    if (code == 1330) {
      cursor.RefreshRecordBlock(count, records.data(), bookmarks.data());
    } else {
      for (int32_t slot = 0; slot < count; ++slot) {
        // Each slot is found again by its own bookmark. A record that is gone, or cannot be read
        // and locked, is passed over and the rest continue: of 5 sent with one already deleted, 4
        // are counted.
        if (!cursor.SetToBookmark(bookmarks.data() + slot * bookmark_size)) continue;
        uint8_t* record = records.data() + slot * record_size;
        if (cursor.GetCurrentRecord(record, true) != 0) continue;
        // Deletes with the copy just read under the lock, which has replaced the client's possibly
        // older one in the slot.
        cursor.DeleteRecord(record);
        ++deleted;
      }
    }
    entry.Synchronized = true;
    BeginReply(0);
    PackCursorInfo(cursor);
    // Sits between the cursor information and the records. The client needs it because slots that
    // were passed over come back without a mark.
    if (code == 1360) FCodec.PackI32(deleted);
    for (int32_t slot = 0; slot < count; ++slot) FCodec.Pack(records.data() + slot * record_size, record_size);
    if (code == 1330)
      for (int32_t slot = 0; slot < count; ++slot)
        FCodec.Pack(bookmarks.data() + slot * bookmark_size, bookmark_size);
    EndReply();
    return;
  }
  std::vector<uint8_t> record(record_size);
  std::vector<uint8_t> bookmark(bookmark_size);
  UnpackExact(record.data(), record.size());
  UnpackExact(bookmark.data(), bookmark.size());
  std::vector<std::vector<uint8_t>> blob_values;
  // The slots come after the whole record and replace its fields, so where both give a value, the
  // slot counts.
  UnpackFieldSlots(cursor, record.data(), blob_values);
  if (code == 1350) {
    // The record must be found and locked before it is modified. The copy read into current serves
    // only that purpose; the data written comes from the request. Either step failing raises
    // before any BLOB is opened.
    if (!cursor.SetToBookmark(bookmark.data())) cursor.CheckError(NUXTOR_KEYORRECDELETED);
    std::vector<uint8_t> current(record_size);
    cursor.CheckError(cursor.GetCurrentRecord(current.data(), true));
  }
  // The BLOB values become new values of their fields.
  size_t next = 0;
  for (int32_t position = 1; position <= cursor.GetPhysicalFieldCount(); ++position) {
    const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByPos(position);
    if (field.DataType != kFieldTypeBlob) continue;
    // Advances for every BLOB field, even one with an empty value, in step with the entries
    // UnpackFieldSlots added.
    const std::vector<uint8_t>& value = blob_values[next++];
    // Clears the length the client sent, which is not a reference the engine could follow. An
    // empty value leaves the field like this; any other is opened as a new value and filled.
    std::memset(record.data() + field.Offset, 0, 9);
    if (value.empty()) continue;
    int32_t size = 0;
    cursor.OpenBlob(field.FieldNum, record.data(), TDataCursor::kBlobWrite, true, false, size);
    cursor.PutBlob(field.FieldNum, record.data(), 0, value.data(), static_cast<int32_t>(value.size()), true);
  }
  if (code == 1340) {
    cursor.AppendRecord(record.data());
  } else {
    cursor.ModifyRecord(record.data());
  }
  // Taken after the write, so the reply gives the place of the record as it now stands and not the
  // bookmark the client sent.
  cursor.GetBookmark(bookmark.data());
  entry.Synchronized = true;
  BeginReply(0);
  PackCursorInfo(cursor);
  // One record in the form of a block reply: a count, then the records, then the bookmarks.
  FCodec.PackI32(1);
  FCodec.Pack(record.data(), record.size());
  FCodec.Pack(bookmark.data(), bookmark.size());
  EndReply();
}

}  // namespace nuxtor
