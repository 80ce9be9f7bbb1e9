// The callbacks a cursor offers the layer above while it applies cached
// updates or alters a table, with the codes they are given and answer.
// TDataCursor takes them as its own names (TDataCursor::kCacheInsert ...).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace nuxtor {

struct TCursorCallbackTypes {
  // The cache error callback is offered each change that fails while it
  // is applied: the source record number (0 for an insert), the record
  // size, the record with the values to apply (the callback may correct
  // them), the record as it now is in the destination (all zero when there
  // is none), the error, the operation and whether the change is being
  // retried. `Response` starts at kCacheFail.
  using TCacheErrorCallback = void (*)(void* client_data, int32_t RecordNumber, int32_t RecordSize,
                                       uint8_t* RecordBuffer, uint8_t* OldRecordBuffer, const std::exception& Error,
                                       uint8_t OperationType, bool Retrying, uint8_t& Response);
  static constexpr uint8_t kCacheInsert = 0;
  static constexpr uint8_t kCacheModify = 1;
  static constexpr uint8_t kCacheDelete = 2;
  static constexpr uint8_t kCacheFail = 0;   // the error propagates, the apply stops
  static constexpr uint8_t kCacheAbort = 1;  // the apply ends with EAbort
  static constexpr uint8_t kCacheRetry = 2;  // the change is applied again
  static constexpr uint8_t kCacheSkip = 3;   // the change stays unapplied, the apply goes on

  // Data-loss causes of an alteration and the callback that decides
  // whether it goes on. `StopAsking` set: the callback is not asked again.
  static constexpr uint8_t kDataLossUnknown = 0;
  static constexpr uint8_t kDataLossKeyViolation = 1;
  static constexpr uint8_t kDataLossValidityCheckFail = 2;
  static constexpr uint8_t kDataLossFieldDeletion = 3;
  static constexpr uint8_t kDataLossFieldConversion = 4;
  using TDataLostCallback = void (*)(void* client_data, uint8_t cause, const std::string& context, bool& Continue,
                                     bool& StopAsking);
};

}  // namespace nuxtor
