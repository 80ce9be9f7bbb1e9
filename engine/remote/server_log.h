// The server log's record in its 416-byte form (administration request 1080
// and the log file of nxserver), and the log's categories and event types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/storage/server_services.h"

namespace nuxtor {

inline constexpr size_t kLogRecordSize = 416;

enum TLogCategory : uint8_t { lcInformation = 0, lcWarning = 1, lcError = 2 };

enum TLogEventType : uint8_t {
  leNone = 0, leServerStart, leServerStop, leConnect, leReconnect, leDisconnect, leLogin, leLogout,
  leDeadSession, leNoSession, leAddressBlock, leMaxConnect, leInvalidLogin, leLoginDenied, leConfiguration,
  leScheduledEvent, leEncryptionMismatch, leVersionMismatch
};

// Writes the record field by field; texts are cut to 255, 60, 30 and 30.
// REQUIRES: `area` holds kLogRecordSize bytes.
void WriteLogRecord(std::span<uint8_t> area, const TDataLogRecord& record);
TDataLogRecord ReadLogRecord(std::span<const uint8_t> area);

// Now as a TDateTime, local time or UTC.
double NowDateTime();
double NowUTCDateTime();

}  // namespace nuxtor
