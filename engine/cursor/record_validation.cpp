// TDataCursor: filling a new record with its defaults, checking required,
// minimum and maximum constraints, and handing out auto-increment values
// and record IDs.
//
// Defaults and limits are constant texts in the engine's ANSI forms; they
// are converted with the same readers, so a limit means exactly what the
// same text would store as a default.
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/bcd.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/number_helpers.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {

namespace {

// String fields with this sub type are stored two bytes per character. InitRecord, DefaultValue
// and CheckField all branch on it, so the three must agree on what counts as wide.
constexpr uint8_t kWideSubType = 32;

// The sizes are compared first, so a keyword with a trailing blank is not recognised and goes on
// to the ordinary constant reader.
bool IsKeyword(std::string_view text, std::string_view keyword) {
  return text.size() == keyword.size() && OSCompareStrings(0, text, keyword, 0, true) == 0;
}

// The local date and time now.
TDateTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  TDateTime date = 0;
  TDateTime time = 0;
  // struct tm counts years from 1900 and months from 0, so May 2024 arrives as 124 and 4 and is
  // encoded as 2024 and 5.
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int32_t>(now.tv_nsec / 1000000), time);
  return date + time;
}

int32_t TodayDayNumber() { return DateTimeToTimeStamp(LocalNow()).Date; }
int32_t MillisecondsNow() { return DateTimeToTimeStamp(LocalNow()).Time; }

// The day number is widened to double before multiplying, because the product does not fit 32
// bits: day 739000 gives about 6.4e13 milliseconds. A double still holds whole milliseconds of
// that size exactly.
double TimeStampMilliseconds(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time;
}

int64_t StrToLargeInt(std::string_view text) {
  // For a text of blanks alone the search returns npos, which substr would answer with an
  // exception. The minimum turns it into an empty view, which the check below reports as a
  // conversion error.
  std::string_view digits = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  // std::from_chars accepts a minus sign but not a plus sign, so the plus is dropped by hand: "
  // +42" gives 42.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole rest of the text must be consumed, so "42 " and "42x" are refused, as is a number
  // outside the 64-bit range, for which from_chars returns an error code.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    ConvertErrorFmt("'%s' is not a valid integer value", {text});
  }
  return value;
}

// A DATE constant: CURRENT_DATE or an ANSI date.
int32_t DateConstant(std::string_view text) {
  if (IsKeyword(text, "CURRENT_DATE")) return TodayDayNumber();
  return DateTimeToTimeStamp(StrToAnsiDate(text)).Date;
}

// A TIME constant: CURRENT_TIME or an ANSI time.
int32_t TimeConstant(std::string_view text) {
  if (IsKeyword(text, "CURRENT_TIME")) return MillisecondsNow();
  return DateTimeToTimeStamp(StrToAnsiTime(text)).Time;
}

// A TIMESTAMP constant in milliseconds of the record form.
double TimeStampConstant(std::string_view text) {
  // The clock is read once here, so the day and the time of day belong to the same instant. Adding
  // TodayDayNumber and MillisecondsNow would read it twice and could be a day off around midnight.
  if (IsKeyword(text, "CURRENT_TIMESTAMP")) return TimeStampMilliseconds(DateTimeToTimeStamp(LocalNow()));
  if (IsKeyword(text, "CURRENT_DATE")) return static_cast<double>(TodayDayNumber()) * kMSecsPerDay;
  if (IsKeyword(text, "CURRENT_TIME")) {
    // A time without a date is placed on day kDateDelta, while CURRENT_DATE above stands for
    // midnight of today.
    return static_cast<double>(kDateDelta) * kMSecsPerDay + MillisecondsNow();
  }
  return TimeStampMilliseconds(DateTimeToTimeStamp(StrToAnsiDateTime(text)));
}

// The data bytes a default text stands for (DataSize bytes).
std::vector<uint8_t> DefaultValue(const TFieldDefinition& field, std::string_view text) {
  // The buffer starts as zeros, so whatever a short text does not fill stays zero and ends a
  // string.
  std::vector<uint8_t> value(field.DataSize, 0);
  const std::span<uint8_t> bytes(value);
  switch (field.DataType) {
    case kFieldTypeString: {
      // The GUID is created on each call, so two records initialised from the same default receive
      // separate values.
      std::string stored = IsKeyword(text, "CURRENT_GUID") ? OSCreateGUIDString() : std::string(text);
      if (field.SubType == kWideSubType) {
        // Characters of the single-byte text become UTF-16 code units.
        const size_t count = std::min(stored.size(), value.size() / 2);
        // Just the low byte of each pair is written and the high byte keeps its zero: "AB" becomes
        // 41 00 42 00. A text that fills the field leaves no terminator here, which InitRecord
        // makes up for.
        for (size_t i = 0; i < count; ++i) value[2 * i] = static_cast<uint8_t>(stored[i]);
      } else {
        // One byte is kept back for the terminator, so a DataSize of 21 takes at most 20
        // characters and longer text is cut. The test for an empty buffer keeps size() - 1 from
        // wrapping round to a huge count.
        std::memcpy(value.data(), stored.data(), std::min(stored.size(), value.empty() ? 0 : value.size() - 1));
      }
      break;
    }
    case kFieldTypeDate:
      WriteI32(bytes, 0, DateConstant(text));
      break;
    case kFieldTypeBoolean:
      // Booleans occupy a 16-bit word in the record form, and CheckField reads them back as zero
      // or not zero.
      WriteU16(bytes, 0, StrToAnsiBoolean(text) ? 1 : 0);
      break;
    case kFieldTypeSmallInt:
      WriteI16(bytes, 0, static_cast<int16_t>(StrToInteger(text)));
      break;
    case kFieldTypeInteger:
      WriteI32(bytes, 0, StrToInteger(text));
      break;
    case kFieldTypeWord:
      WriteU16(bytes, 0, static_cast<uint16_t>(StrToInteger(text)));
      break;
    case kFieldTypeFloat:
      WriteDouble(bytes, 0, StrToAnsiFloat(text));
      break;
    case kFieldTypeBCD:
      WriteTBCD(bytes, 0, CurrToTBCD(StrToAnsiCurr(text), field.DataDecimals));
      break;
    case kFieldTypeTime:
      WriteI32(bytes, 0, TimeConstant(text));
      break;
    case kFieldTypeTimeStamp:
      WriteDouble(bytes, 0, TimeStampConstant(text));
      break;
    case kFieldTypeLargeInt:
      WriteI64(bytes, 0, StrToLargeInt(text));
      break;
    default:  // bytes and var-bytes: a value of zero bytes
      break;
  }
  return value;
}

// Needs nothing but operator<, so it serves numbers and vectors alike. Vectors compare element by
// element and a prefix sorts first, which puts "AB" before "ABC".
template <typename T>
int32_t Compare(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The stored text of a string field, as UTF-16 units for WIDECHAR.
std::vector<uint16_t> WideUnits(const uint8_t* data, size_t size) {
  std::vector<uint16_t> units;
  // Bytes are joined low byte first, so 41 00 42 00 00 00 yields the units 0x41 and 0x42 and stops
  // at the zero unit. An odd last byte is ignored.
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint16_t unit = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return units;
}

}  // namespace

void TDataCursor::InitRecord(uint8_t* RecordBuffer) {
  // Clearing comes first, so fields skipped below keep their cleared state and the defaults are
  // written over it.
  ClearRecord(RecordBuffer);
  if (!FHasDefaultValues) return;
  TDataFile& file = FDataTable->DataFile();
  // Field positions count from 1, hence the inclusive upper bound.
  for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
    const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position);
    if (field.Default.empty() || field.DataType == kFieldTypeBlob || field.ExpressionField) continue;
    const std::vector<uint8_t> value = DefaultValue(field, field.Default);
    if (field.DataType == kFieldTypeString && field.SubType == kWideSubType) {
      // The wide default is already in its stored form; its length decides.
      std::vector<uint8_t> terminated(value);
      // Two more zero bytes guarantee a terminating unit even when the default fills the field: a
      // 20-byte field with ten characters is passed on as 22 bytes.
      terminated.resize(value.size() + 2, 0);
      InternalPutField(field, RecordBuffer, terminated.data(), false, false);
    } else {
      // Bytes and var-bytes defaults have no text form: a value of zero bytes.
      InternalPutField(field, RecordBuffer, value.data(), false, false);
    }
  }
}

// Checks each constrained field in position order: required first, then minimum, then maximum.
// Each failure is raised with the field's name and its own error code.
void TDataCursor::CheckRecordValidity(uint8_t* RecordBuffer) {
  TDataFile& file = FDataTable->DataFile();
  for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
    const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position);
    if (!field.Required && field.Minimum.empty() && field.Maximum.empty()) continue;
    if (field.ExpressionField) continue;
    // At least four bytes are provided, even for a field whose DataSize is smaller.
    std::vector<uint8_t> value(std::max<size_t>(field.DataSize, 4), 0);
    bool is_blank = false;
    InternalGetField(field, RecordBuffer, is_blank, value.data());
    if (field.Required && is_blank) RaiseError(NUXTOR_REQDERR, field.FieldName);
    // A blank number, date or boolean satisfies its limits without being compared. A blank string
    // goes on, so its text is still held against the minimum and maximum.
    if (is_blank && field.DataType != kFieldTypeString) continue;
    if (!field.Minimum.empty() && !CheckField(field.Minimum, feMinimum, field, value.data())) {
      RaiseError(NUXTOR_MINVALERR, field.FieldName);
    }
    if (!field.Maximum.empty() && !CheckField(field.Maximum, feMaximum, field, value.data())) {
      RaiseError(NUXTOR_MAXVALERR, field.FieldName);
    }
  }
}

// Tells whether the value keeps one limit. Each branch reduces the comparison to the sign in
// order, and the last line reads that sign according to the kind of limit.
bool TDataCursor::CheckField(std::string_view ExpressionText, TFieldExpressionType ExpressionType,
                             const TFieldDefinition& Field, const uint8_t* Value) {
  const std::span<const uint8_t> bytes(Value, Field.DataSize);
  int32_t order = 0;  // the value against the limit
  switch (Field.DataType) {
    case kFieldTypeString:
      if (Field.SubType == kWideSubType) {
        const std::vector<uint16_t> value = WideUnits(Value, Field.DataSize);
        const std::vector<uint16_t> limit(ExpressionText.begin(), ExpressionText.end());
        // Wide text is ordered by the numeric value of its units, without the cursor's locale,
        // which applies to single-byte text.
        order = Compare(value, std::vector<uint16_t>(limit.begin(), limit.end()));
      } else {
        const char* text = reinterpret_cast<const char*>(Value);
        // strnlen bounds the scan to the field, so text without a terminator is not read past
        // DataSize.
        order = OSCompareStrings(static_cast<uint32_t>(FLocaleID), std::string_view(text, strnlen(text, Field.DataSize)),
                                 ExpressionText, 0, false);
      }
      break;
    case kFieldTypeDate:
      // A keyword limit is evaluated at the time of the check: a maximum of CURRENT_DATE moves on
      // with the calendar.
      order = Compare(ReadI32(bytes, 0), DateConstant(ExpressionText));
      break;
    case kFieldTypeTime:
      order = Compare(ReadI32(bytes, 0), TimeConstant(ExpressionText));
      break;
    case kFieldTypeTimeStamp:
      order = Compare(ReadDouble(bytes, 0), TimeStampConstant(ExpressionText));
      break;
    case kFieldTypeSmallInt:
      order = Compare<int32_t>(ReadI16(bytes, 0), StrToInteger(ExpressionText));
      break;
    case kFieldTypeInteger:
      order = Compare<int32_t>(ReadI32(bytes, 0), StrToInteger(ExpressionText));
      break;
    case kFieldTypeWord:
      // Both sides are widened, so a stored word of 65535 compares as 65535 and not as -1.
      order = Compare<int64_t>(ReadU16(bytes, 0), StrToInteger(ExpressionText));
      break;
    case kFieldTypeLargeInt:
      order = Compare(ReadI64(bytes, 0), StrToLargeInt(ExpressionText));
      break;
    case kFieldTypeFloat:
      order = Compare(ReadDouble(bytes, 0), StrToAnsiFloat(ExpressionText));
      break;
    case kFieldTypeBCD: {
      const TBCD stored = ReadTBCD(bytes, 0);
      // A stored value with precision 0 counts as zero and is not passed to the conversion.
      order = Compare(stored.Precision == 0 ? int64_t{0} : TBCDToCurr(stored), StrToAnsiCurr(ExpressionText));
      break;
    }
    case kFieldTypeBoolean:
      // False sorts before true: only a minimum of true or a maximum of
      // false can refuse a value.
      order = Compare<int32_t>(ReadU16(bytes, 0) != 0, StrToAnsiBoolean(ExpressionText));
      break;
    default:  // BLOB, bytes and var-bytes have no order
      return true;
  }
  // Limits are inclusive. With a limit of 5, a value of 5 gives order 0 and passes as minimum and
  // as maximum, while 4 gives -1 and fails the minimum alone.
  return ExpressionType == feMinimum ? order >= 0 : order <= 0;
}

// Works in two steps. Without Increment, blank fields receive the next number but the file's
// counter stays put; with Increment, the counter catches up with what the record holds. If the
// last ID is 41, the first step writes 42 and the second moves the counter to 42.
void TDataCursor::SetAutoIncFields(uint8_t* RecordBuffer, bool Increment) {
  if (!FHasAutoIncFields) return;
  TDataFile& file = FDataTable->DataFile();
  for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
    const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position);
    if (field.DataType != kFieldTypeInteger || field.SubType != kAutoIncSubType) continue;
    uint8_t value[4] = {};
    bool is_blank = false;
    InternalGetField(field, RecordBuffer, is_blank, value);
    if (!Increment) {
      // A value already present is kept, so a caller can supply its own number.
      if (!is_blank) continue;
      WriteI32(value, 0, WrapIncInteger(file.GetLastAutoIncID()));
      InternalPutField(field, RecordBuffer, value, false, false);
    } else if (!is_blank) {
      // Taking the maximum keeps the counter from moving back: with a counter of 42, a record
      // holding 100 raises it to 100 and one holding 7 leaves it at 42.
      file.SetLastAutoIncID(MaximumInteger(file.GetLastAutoIncID(), ReadI32(value, 0)));
    }
  }
  // The session is given the file's counter, which can be higher than the number in this record.
  if (Increment) GetDataSession()->SetSessionLastAutoInc(file.GetLastAutoIncID());
}

// Follows the same two steps as SetAutoIncFields. With FSuppressRecordIDs set, the first step
// leaves the ID in the buffer as it is, and the second still raises the file's counter to that ID
// if it is larger.
void TDataCursor::SetRecordID(uint8_t* RecordBuffer, bool Increment) {
  TDataFile& file = FDataTable->DataFile();
  if (!Increment) {
    if (!FSuppressRecordIDs) PutRecordID(RecordBuffer, WrapIncInteger(file.GetLastRecordID()));
    return;
  }
  file.SetLastRecordID(MaximumInteger(file.GetLastRecordID(), GetRecordID(RecordBuffer)));
}

}  // namespace nuxtor
