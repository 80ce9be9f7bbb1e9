// TDataCursor: the request sequence of a remote cursor, the server's
// callbacks served while a request waits, the cursor information that ends
// most replies, the saved reply of a multi-record read, and the cursor's
// creation, opening and closing on the server.
#include <cstring>
#include <exception>

#include "engine/cursor/cursor_filter.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestCreateCursor = 140;
constexpr uint16_t kRequestOpenCursor = 150;

// Server callbacks a cursor serves.
constexpr uint16_t kCallbackFilter = 1;
constexpr uint16_t kCallbackProgress = 2;
constexpr uint16_t kCallbackSteppedProgress = 4;
constexpr uint16_t kCallbackLog = 5;
constexpr uint16_t kCallbackDataLost = 6;

// Requests that leave the cursor's position alone: flushes, unlocks,
// semaphores, header reads, BLOB and filter requests, callback answers.
bool LeavesPositionAlone(uint16_t code) {
  switch (code) {
    case 310: case 320: case 400: case 410: case 420: case 430: case 440:
    case 640: case 650: case 660: case 670: case 680: case 690: case 700:
    case 710: case 720: case 730: case 780:
      return true;
    default:
      return false;
  }
}

}  // namespace

TRemoteSession& TDataCursor::RemoteSession() const { return GetDataSession()->Remote(); }

void TDataCursor::RemoteExchange(uint16_t Code, const TRemotePacker& Pack, const TRemoteUnpacker& Unpack,
                                 bool WithID) {
  TRemoteSession& remote = RemoteSession();
  TRemoteCodec& codec = remote.Codec();
  remote.StartRemoteRequest();
  struct TEndRequest {
    TRemoteSession& Session;
    ~TEndRequest() { Session.EndRemoteRequest(); }
  } end{remote};
  remote.CheckForConnection(true);
  remote.SetRequestCode(Code);
  codec.BeginPack();
  if (WithID) codec.PackI32(FRemoteID);
  if (Pack) Pack(codec);
  codec.EndPack();
  if (!LeavesPositionAlone(Code)) {
    FLastRequestHeader = codec.RequestHeader();
    // The saved reply belongs to the request before.
    ResizeLocalReceiveBuffer(0);
  }
  remote.SendReceive();
  remote.ServeCallbacks(
      [this](uint16_t type, TRemoteCodec& reply) { return ServeRemoteCallback(type, reply); });
  remote.CheckForException();
  if (Unpack) Unpack(codec.Reader());
}

bool TDataCursor::ServeRemoteCallback(uint16_t CallbackType, TRemoteCodec& Codec) {
  TRemoteSession& remote = RemoteSession();
  switch (CallbackType) {
    case kCallbackFilter: {
      std::vector<uint8_t> record(static_cast<size_t>(std::max(FRecordSize, 0)));
      Codec.Unpack(record.data(), record.size());
      const int32_t value = Codec.UnpackI32();
      bool keep = false;
      for (const auto& filter : FFilters) {
        if (!filter->IsCallback || filter->Callback == nullptr) continue;
        keep = filter->Callback(filter->ClientData, FRecordSize, record.data(), value);
        break;
      }
      remote.SendCallbackResponse([&] { Codec.PackBool(keep); });
      return true;
    }
    case kCallbackProgress: {
      const uint16_t percent = Codec.UnpackU16();
      if (FProgressCallback != nullptr) FProgressCallback(FProgressClientData, percent);
      return true;
    }
    case kCallbackSteppedProgress: {
      const std::string text = Codec.UnpackText();
      const uint16_t percent = Codec.UnpackU16();
      if (FSteppedProgressCallback != nullptr) FSteppedProgressCallback(FSteppedProgressClientData, text, percent);
      return true;
    }
    case kCallbackLog: {
      const std::string text = Codec.UnpackText();
      if (FLogCallback != nullptr) FLogCallback(FLogClientData, text);
      return true;
    }
    case kCallbackDataLost: {
      const uint8_t cause = Codec.UnpackU8();
      const std::string text = Codec.UnpackText();
      bool go_on = Codec.UnpackBool();
      bool stop_asking = Codec.UnpackBool();
      if (FDataLostCallback != nullptr) FDataLostCallback(FDataLostClientData, cause, text, go_on, stop_asking);
      remote.SendCallbackResponse([&] {
        Codec.PackBool(go_on);
        Codec.PackBool(stop_asking);
      });
      return true;
    }
    default:
      // Type 8 (cached-update errors) is never asked for: the cursor keeps
      // no cached updates.
      return false;
  }
}

// ---- Position and cursor information -------------------------------------------

void TDataCursor::PackPosition(TRemoteCodec& Codec) {
  FBookmarkBuffer.resize(static_cast<size_t>(GetBookmarkSize()));
  Codec.Pack(FBookmarkBuffer.data(), FBookmarkBuffer.size());
  Codec.PackBool(FBOF);
  Codec.PackBool(FEOF);
}

void TDataCursor::UnpackCursorInfo(TReplyReader& Reader) {
  FSequenceNumber = Reader.UnpackI32();
  FCurRecordNumber = Reader.UnpackI32();
  FRemoteRecordCount = Reader.UnpackI32();
  if (FDataTable != nullptr) {
    FDataTable->UnpackVariableTableInfo(Reader);
  } else {
    for (int i = 0; i < 4; ++i) Reader.SkipUnpack();
  }
  FBookmarkBuffer.assign(static_cast<size_t>(GetBookmarkSize()), 0);
  Reader.Unpack(FBookmarkBuffer.data(), FBookmarkBuffer.size());
  FBOF = Reader.UnpackBool();
  FEOF = Reader.UnpackBool();
}

uint16_t TDataCursor::UnpackRecordGroup(TReplyReader& Reader, uint8_t* RecordBuffer) {
  const uint16_t status = Reader.UnpackU16();
  UnpackCursorInfo(Reader);
  Reader.Unpack(FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
  if (RecordBuffer != nullptr) {
    if (status == 0) {
      std::memcpy(RecordBuffer, FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
    } else {
      ClearRecord(RecordBuffer);
    }
  }
  return status;
}

// ---- The saved reply ------------------------------------------------------------

void TDataCursor::ResizeLocalReceiveBuffer(size_t Size) {
  if (Size == 0) {
    FLocalReader = TReplyReader();
    FLocalReplyHeader = TReplyHeader();
    std::vector<uint8_t>().swap(FLocalReceiveBuffer);
    return;
  }
  FLocalReceiveBuffer.resize(Size);
}

void TDataCursor::SaveReceiveBuffer(const TRemoteCodec& Codec, const TReplyReader& Reader) {
  const std::span<const uint8_t> reply = Codec.ReceivedReply();
  ResizeLocalReceiveBuffer(reply.size());
  std::memcpy(FLocalReceiveBuffer.data(), reply.data(), reply.size());
  FLocalReplyHeader = ReadReplyHeader(FLocalReceiveBuffer);
  FLocalReader = TReplyReader(FLocalReceiveBuffer, Reader.Position());
}

// ---- Lifecycle ------------------------------------------------------------------

void TDataCursor::RemoteCreateCursor() {
  RemoteExchange(
      kRequestCreateCursor, [&](TRemoteCodec& codec) { codec.PackI32(FDataDirectory->GetRemoteID()); },
      [&](TReplyReader& reader) { FRemoteID = reader.UnpackI32(); }, false);
}

void TDataCursor::RemoteOpenCursor() {
  RemoteExchange(
      kRequestOpenCursor,
      [&](TRemoteCodec& codec) {
        codec.PackString(FTableName);
        codec.PackBool(FExclusive);
        codec.PackBool(FReadOnly);
      },
      [&](TReplyReader& reader) { OpenFromReply(reader); });
}

void TDataCursor::OpenFromReply(TReplyReader& Reader) {
  FreeFieldDefinitions();
  FIndexPos = kIndexPosOpening;
  FDataTable = FDataDirectory->OpenDataTable(FTableName, FErrorTableName, FExclusive, FTemporary, FResultSet,
                                             FSourceTable, FSystemOpen, false);
  FIsOpen = true;
  try {
    // The server sends the structure with the session's first open of the
    // table; later cursors share what the first one received.
    if (FDataTable->GetClientUseCount() <= 1) FDataTable->UnpackStaticTableInfo(Reader);
    InitializeOpenCursor();
    UnpackResultSetCursorInfo(Reader);
  } catch (...) {
    CloseCursor(true);
    throw;
  }
}

void TDataCursor::UnpackResultSetInfo(TReplyReader& Reader) {
  FRemoteID = Reader.UnpackI32();
  const std::string table_name = Reader.UnpackText();
  FExclusive = Reader.UnpackBool();
  FTemporary = Reader.UnpackBool();
  FResultSet = Reader.UnpackBool();
  FSourceTable = Reader.UnpackBool();
  SetTableName(table_name);
}

void TDataCursor::UnpackResultSetCursorInfo(TReplyReader& Reader) {
  // The bookmark's size depends on the index, whose position follows the
  // cursor information (ten items): it is looked up ahead first.
  TReplyReader ahead = Reader;
  for (int item = 0; item < 10; ++item) ahead.SkipUnpack();
  std::vector<uint8_t> position;
  ahead.UnpackBytes(position);
  if (position.empty()) NUXTORError(NUXTOR_UNCOMPRESS);
  InternalSetIndexPos(position[0]);
  UnpackCursorInfo(Reader);
  Reader.SkipUnpack();
}

void TDataCursor::ResetRemoteResultSet(TReplyReader& Reader) {
  const int32_t remote_id = FRemoteID;  // the server's cursor stays
  ReleaseRemoteResultSet();
  FRemoteID = remote_id;
  UnpackCursorInfo(Reader);
}

void TDataCursor::ReleaseRemoteResultSet() {
  FBlobBuffers.clear();
  FFilters.clear();
  FFiltersInEffect = false;
  FRangeInEffect = false;
  ResizeLocalReceiveBuffer(0);
  FRemoteID = 0;
}

void TDataCursor::RemoteCloseCursor(uint16_t Code) {
  // A session gone from its server, or a database the server closed, has no
  // cursor there to close: nothing reconnects just for that.
  if (FRemoteID == 0 || !GetConnected() || FDataDirectory->GetRemoteID() == 0) return;
  try {
    RemoteExchange(Code, {}, {});
  } catch (const std::exception&) {
    // The server drops the cursor with the session anyway; a failed close
    // must not keep the client's side open.
  }
}

}  // namespace nuxtor
