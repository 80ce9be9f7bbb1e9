// What a cursor of a remote session keeps between its requests (the
// requests themselves are TDataCursor's remote section: cursor_remote.cpp,
// remote_cursor_requests.cpp, remote_table_requests.cpp).
//
// Every operation of a cursor on a remote session is one request to the
// server, in one order: request lock, connection check, request code,
// the server's cursor ID, the operation's items, send and receive
// (serving the server's callbacks meanwhile), the server's error, the
// reply's items, most ending with the cursor information that carries
// the position (record numbers, counts, bookmark, crack flags).
//
// Invariants:
//  R1. FBookmarkBuffer, FSequenceNumber, the cursor's current record
//      number, FRemoteRecordCount and its BOF and EOF flags are those of
//      the last cursor information received; every request that carries a
//      position sends them back, so that the server's cursor follows the
//      client.
//  R2. The saved reply is read only while bytes remain in it and the
//      last request that moved the cursor is the one that produced it;
//      every read of it is bounded by its size (15002).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/storage/remote_request.h"

namespace nuxtor {

class TRemoteCursorState {
 public:
  int32_t GetRemoteID() const { return FRemoteID; }
  // Records one remote next or prior read asks for (at least 1); those
  // after the first wait in the saved reply.
  int32_t GetRecordsToRead() const { return FRecordsToRead; }
  void SetRecordsToRead(int32_t Value) { FRecordsToRead = Value < 1 ? 1 : Value; }
  // The code of the last request that moved the cursor; 0 before any.
  uint16_t GetLastRequestCode() const { return FLastRequestHeader.RequestCode; }
  // Bytes of the saved reply not read yet.
  int64_t RemainingLocalReplySize() const { return FLocalReader.Remaining(); }

 protected:
  using TRemotePacker = std::function<void(TRemoteCodec&)>;
  using TRemoteUnpacker = std::function<void(TReplyReader&)>;

  int32_t FRemoteID = 0;                 // the server's cursor
  TRequestHeader FLastRequestHeader;     // of the last request that moved the cursor
  std::vector<uint8_t> FBookmarkBuffer;  // the server's bookmark of the position
  int32_t FSequenceNumber = 0;           // logical record number of the position
  int32_t FRemoteRecordCount = 0;        // records in the cursor's set
  int32_t FRecordsToRead = 1;
  std::vector<uint8_t> FLocalReceiveBuffer;  // the saved reply
  TReplyHeader FLocalReplyHeader;
  TReplyReader FLocalReader;  // read position in the saved reply
};

}  // namespace nuxtor
