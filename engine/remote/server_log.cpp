/*
 * Converts log records to and from their fixed 416-byte layout and supplies the clock that stamps
 * them. WriteLogRecord and ReadLogRecord mirror each other offset by offset, so a change to one
 * needs the same change in the other. The local and UTC times share one conversion.
 */
#include "engine/remote/server_log.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/time.h>

#include "engine/storage/byte_order.h"

namespace nuxtor {

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a TDateTime

// Days, with the time of day as the fraction: 43200 seconds after the Unix epoch is 25569 + 0.5 in
// UTC.
double DateTimeOf(bool utc) {
  timeval now{};
  gettimeofday(&now, nullptr);
  double seconds = static_cast<double>(now.tv_sec) + now.tv_usec / 1e6;
  if (!utc) {
    tm local{};
    const time_t t = now.tv_sec;
    localtime_r(&t, &local);
    // Seconds east of UTC, daylight saving included: one hour east adds 3600.
    seconds += static_cast<double>(local.tm_gmtoff);
  }
  return kUnixEpochDays + seconds / 86400.0;
}

}  // namespace

void WriteLogRecord(std::span<uint8_t> area, const TDataLogRecord& record) {
  // Clears the area first, so bytes behind a short text hold zeros rather than old content.
  std::memset(area.data(), 0, kLogRecordSize);
  WriteDouble(area, 0, record.DateTime);
  WriteU8(area, 8, record.Category);
  WriteU8(area, 9, record.EventType);
  // A text field takes one length byte plus its capacity: 10 + 1 + 255 = 266, where the next field
  // starts.
  WriteShortString(area, 10, 255, record.Text);
  WriteI64(area, 266, record.ServerVersion);
  WriteI64(area, 274, record.ClientVersion);
  WriteShortString(area, 282, 60, record.ClientAddress);
  WriteU8(area, 343, record.ClientEncrypted ? 1 : 0);
  WriteShortString(area, 344, 30, record.ClientUser);
  WriteU16(area, 375, record.RequestCode);
  WriteShortString(area, 377, 30, record.RequestName);
  WriteI32(area, 408, record.ClientThread);
  WriteI32(area, 412, record.ClientSession);
}

TDataLogRecord ReadLogRecord(std::span<const uint8_t> area) {
  TDataLogRecord record;
  record.DateTime = ReadDouble(area, 0);
  record.Category = ReadU8(area, 8);
  record.EventType = ReadU8(area, 9);
  record.Text = ReadShortString(area, 10, 255);
  record.ServerVersion = ReadI64(area, 266);
  record.ClientVersion = ReadI64(area, 274);
  record.ClientAddress = ReadShortString(area, 282, 60);
  record.ClientEncrypted = ReadU8(area, 343) != 0;
  record.ClientUser = ReadShortString(area, 344, 30);
  record.RequestCode = ReadU16(area, 375);
  record.RequestName = ReadShortString(area, 377, 30);
  record.ClientThread = ReadI32(area, 408);
  record.ClientSession = ReadI32(area, 412);
  return record;
}

double NowDateTime() { return DateTimeOf(false); }
double NowUTCDateTime() { return DateTimeOf(true); }

}  // namespace nuxtor
