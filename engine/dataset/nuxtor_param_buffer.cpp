// The native forms of a parameter list: the buffer in which it crosses to
// the engine (GetNativeBuffer / PutNativeBuffer) and the stored "Data" form
// of older forms (ReadBinaryData).
//
// Buffer layout: one definition per parameter; one data area in which each
// parameter has, at its definition's Offset, a not-null byte followed by
// DataSize bytes of native data, little-endian:
//   ftSmallint, ftWord, ftBoolean  2  16-bit integer (Boolean 1 or 0)
//   ftInteger, ftAutoInc           4  32-bit integer
//   ftDate                         4  day number (1 January of year 1 is 1)
//   ftTime                         4  milliseconds since midnight
//   ftFloat, ftCurrency            8  double
//   ftDateTime                     8  double: day number * 86,400,000 + ms
//   ftLargeint                     8  64-bit integer
//   ftBCD                         34  BCD record, 4 decimals
//   ftBytes, ftVarBytes            n  the bytes
//   BLOB kinds, long strings      16  32-bit length, zeros, address at 8
//   other strings              len+1  zero-terminated Windows-1252 text
//
// The wire form of server procedures (TParameterBlock) is the same buffer,
// except that a BLOB slot names its copy by index at byte 4 of its data,
// where the buffer has zero padding, and carries no address.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/dataset_errors.h"
#include "engine/dataset/nuxtor_defs.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/storage/bcd.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/field_types.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

// Turns a parameter list into one flat native record and builds a list back from such a record.
// Encoding takes two passes: each parameter is checked and planned first, and the record is filled
// only once everything is known to fit. Decoding starts from an emptied list, gives each new
// parameter its type and then its bytes, since the type picks the reader; a failure empties it
// again. The server form is made from, and turned back into, the same record by exchanging BLOB
// addresses for indexes. Slots hold raw addresses, so BLOB copies must outlive the record.
constexpr int32_t kMaxNativeDataSize = 65535;
constexpr size_t kMaxNativeNameLength = 60;
constexpr uint8_t kFixedCharSubType = 31;
constexpr uint8_t kGuidSubType = 50;
constexpr uint8_t kMoneySubType = 21;
constexpr uint8_t kFirstBlobSubType = 22;
constexpr uint8_t kLastBlobSubType = 36;
constexpr uint8_t kBCDDecimals = 4;
// Within the data of a BLOB slot: the length at 0, the wire form's copy
// index at 4, the buffer's address at 8.
constexpr size_t kBlobIndexData = 4;
constexpr size_t kBlobAddressData = 8;
// The least data a BLOB slot of the wire form holds: length and index.
constexpr size_t kMinWireBlobData = 8;

bool IsBlobKind(TFieldType type) {
  switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
      return true;
    default:
      return false;
  }
}

bool IsStringKind(TFieldType type) { return type == ftString || type == ftFixedChar || type == ftWideString; }

bool IsMemoKind(TFieldType type) { return type == ftMemo || type == ftFmtMemo; }

// Both range tests depend on the order of TFieldType, so a type added at the end of the
// enumeration is refused until it is admitted here.
bool IsUnsupported(TFieldType type) {
  return type == ftCursor || (type >= ftADT && type <= ftIDispatch) || type >= ftTimeStamp;
}

// How one parameter goes into the buffer, worked out before anything is
// allocated.
struct NativePlan {
  const TNUXTORParam* Param = nullptr;
  std::string Name;  // Windows-1252, cut to 60 characters
  uint8_t DataType = 0;
  uint16_t SubType = 0;
  int32_t DataSize = 0;
  bool IsNull = true;
  bool Blob = false;      // travels as a length and the address of a copy
  std::string Payload;    // text or bytes of strings, bytes and BLOBs
};

[[noreturn]] void DoesNotFit(std::string_view name, const TComponent* owner) {
  DatabaseErrorFmt("Parameter '%s' does not fit the parameter buffer", {name}, owner);
}

[[noreturn]] void OutOfRange(std::string_view name, const TComponent* owner) {
  DatabaseErrorFmt("Parameter '%s' holds a value out of the range of its type", {name}, owner);
}

[[noreturn]] void Damaged(std::string_view name, const TComponent* owner) {
  DatabaseErrorFmt("Parameter '%s' has damaged native data", {name}, owner);
}

// Reads the value as 64 bits so that the range is tested before the caller narrows it: 40000 in an
// ftSmallint parameter raises an error instead of wrapping to -25536. A negative value that passes
// keeps its two's complement bits through the unsigned cast, -1 becoming 0xFFFF.
int64_t CheckedInteger(const TNUXTORParam& param, int64_t low, int64_t high, const TComponent* owner) {
  const int64_t value = param.AsLargeInt();
  if (value < low || value > high) OutOfRange(param.Name(), owner);
  return value;
}

TTimeStamp CheckedTimeStamp(const TNUXTORParam& param, const TComponent* owner) {
  const TDateTime value = param.AsDateTime();
  int32_t year = 0, month = 0, day = 0;
  if (!TryDecodeDate(value, year, month, day)) OutOfRange(param.Name(), owner);
  return DateTimeToTimeStamp(value);
}

// Writes the native data of a non-null, non-BLOB parameter at `offset`.
void WriteNativeData(const NativePlan& plan, TFieldType type, std::span<uint8_t> data, size_t offset,
                     const TComponent* owner) {
  const TNUXTORParam& param = *plan.Param;
  switch (type) {
    case ftSmallint:
      WriteU16(data, offset, static_cast<uint16_t>(CheckedInteger(param, INT16_MIN, INT16_MAX, owner)));
      break;
    case ftWord:
      WriteU16(data, offset, static_cast<uint16_t>(CheckedInteger(param, 0, UINT16_MAX, owner)));
      break;
    case ftBoolean:
      WriteU16(data, offset, param.AsBoolean() ? 1 : 0);
      break;
    case ftInteger:
    case ftAutoInc:
      WriteU32(data, offset, static_cast<uint32_t>(CheckedInteger(param, INT32_MIN, INT32_MAX, owner)));
      break;
    case ftDate:
      WriteU32(data, offset, static_cast<uint32_t>(CheckedTimeStamp(param, owner).Date));
      break;
    case ftTime:
      WriteU32(data, offset, static_cast<uint32_t>(CheckedTimeStamp(param, owner).Time));
      break;
    case ftFloat:
    case ftCurrency:
      WriteDouble(data, offset, param.AsFloat());
      break;
    case ftDateTime: {
      const TTimeStamp stamp = CheckedTimeStamp(param, owner);
      // Day 2 at 06:00 gives 2 * 86,400,000 + 21,600,000 = 194,400,000. The sum is formed as a
      // double because such products pass the 32-bit range from day 25 on.
      WriteDouble(data, offset, static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time);
      break;
    }
    case ftLargeint:
      WriteU64(data, offset, static_cast<uint64_t>(param.AsLargeInt()));
      break;
    case ftBCD:
      WriteTBCD(data, offset, CurrToTBCD(param.AsBCD().Scaled(), kBCDDecimals));
      break;
    default:  // strings and bytes: the payload as it stands
      if (!plan.Payload.empty()) std::memcpy(data.data() + offset, plan.Payload.data(), plan.Payload.size());
  }
}

// Sets `value` from a 16-byte BLOB slot: the length and the address of the
// bytes.
Variant BlobSlotValue(std::span<const uint8_t> data, TFieldType type, std::string_view name, const TComponent* owner) {
  if (data.size() < static_cast<size_t>(kNativeBlobSlotSize)) Damaged(name, owner);
  const uint32_t length = ReadU32(data, 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(ReadU64(data, 8)));
  // An empty BLOB may come with a null address; only a length without an address is damage. The
  // bytes are copied into the Variant, so the address needs to hold only for this call.
  if (length > 0 && bytes == nullptr) Damaged(name, owner);
  if (IsMemoKind(type)) return Variant(AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length)));
  return Variant::Bytes(std::vector<uint8_t>(bytes, bytes + length));
}

// The text of zero-terminated (or full-length) Windows-1252 data.
std::string TextOf(std::span<const uint8_t> data) {
  // Stops at the first zero, so "AB" followed by three zeros reads as "AB"; GetNativeBuffer leaves
  // such runs where it stripped blanks. Data with no zero is taken whole.
  size_t length = 0;
  while (length < data.size() && data[length] != 0) ++length;
  return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), length));
}

}  // namespace

void TNUXTORParam::GetNativeType(uint8_t& data_type, uint16_t& sub_type) const {
  const TFieldType type = DataType();
  if (IsBlobKind(type)) {
    data_type = kFieldTypeBlob;
    sub_type = FldSubTypeMap[type];
  } else if (IsStringKind(type) && !IsNull() &&
             AnsiValue().size() > static_cast<size_t>(kMaxNativeStringLength)) {
    // The length is measured in Windows-1252 bytes, not UTF-8 ones, so a letter such as é counts
    // once. Measuring converts the value, so text outside the code page raises an error from here.
    data_type = kFieldTypeBlob;
    sub_type = kMemoSubType;
  } else {
    data_type = type < kFieldTypeCount ? FldTypeMap[type] : 0;
    sub_type = type < kFieldTypeCount ? FldSubTypeMap[type] : 0;
  }
}

// The native data type gives a general field type, which a known subtype then narrows; an
// unrecognised subtype leaves the general one. SetDataType discards any value held, so this must
// run before PutNativeData.
void TNUXTORParam::SetNativeDataType(uint8_t data_type, uint16_t sub_type) {
  TFieldType type = data_type < std::size(DataTypeMap) ? DataTypeMap[data_type] : ftUnknown;
  if (data_type == kFieldTypeString && sub_type == kFixedCharSubType) type = ftFixedChar;
  if (data_type == kFieldTypeString && sub_type == kGuidSubType) type = ftGuid;
  if (data_type == kFieldTypeBlob && sub_type >= kFirstBlobSubType && sub_type <= kLastBlobSubType)
    type = BlobTypeMap[sub_type - kFirstBlobSubType];
  if (data_type == kFieldTypeInteger && sub_type == kAutoIncSubType) type = ftAutoInc;
  if (data_type == kFieldTypeFloat && sub_type == kMoneySubType) type = ftCurrency;
  SetDataType(type);
}

// Decodes by the type already set, building the value aside so that damaged data raises an error
// before the parameter changes. For the fixed-size types, data longer than needed is accepted and
// the rest ignored, while shorter data is damage.
void TNUXTORParam::PutNativeData(std::span<const uint8_t> data) {
  const TComponent* owner = FCollection ? FCollection->Owner() : nullptr;
  const TFieldType type = DataType();
  auto need = [&](size_t size) {
    if (data.size() < size) Damaged(FName, owner);
  };
  Variant value;
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
      value = Variant(TextOf(data));
      break;
    case ftSmallint:
      need(2);
      value = Variant::Smallint(ReadI16(data, 0));
      break;
    case ftWord:
      need(2);
      value = Variant::Word(ReadU16(data, 0));
      break;
    case ftBoolean:
      need(2);
      value = Variant(ReadU16(data, 0) != 0);
      break;
    case ftInteger:
    case ftAutoInc:
      need(4);
      value = Variant(ReadI32(data, 0));
      break;
    case ftDate:
      need(4);
      value = Variant::Date(TimeStampToDateTime({0, ReadI32(data, 0)}));
      break;
    case ftTime:
      need(4);
      // Milliseconds become the fraction of a day that TDateTime uses: 21,600,000 / 86,400,000 =
      // 0.25, or 06:00.
      value = Variant::Date(static_cast<double>(ReadI32(data, 0)) / kMSecsPerDay);
      break;
    case ftDateTime: {
      need(8);
      const double milliseconds = ReadDouble(data, 0);
      if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 1e18) Damaged(FName, owner);
      // Rounding down instead of toward zero keeps the time part from going negative: -1 ms
      // becomes day -1 and 86,399,999 ms, not day 0 and -1 ms.
      const double days = std::floor(milliseconds / kMSecsPerDay);
      const TTimeStamp stamp{static_cast<int32_t>(milliseconds - days * kMSecsPerDay), static_cast<int32_t>(days)};
      value = Variant::Date(TimeStampToDateTime(stamp));
      break;
    }
    case ftFloat:
      need(8);
      value = Variant(ReadDouble(data, 0));
      break;
    case ftCurrency: {
      need(8);
      const double amount = ReadDouble(data, 0);
      // Past the currency range the amount stays a double rather than wrap.
      if (std::isfinite(amount) && std::fabs(amount) < 9.2e14)
        value = Variant(Currency::FromDouble(amount));
      else
        value = Variant(amount);
      break;
    }
    case ftLargeint:
      need(8);
      value = Variant(ReadI64(data, 0));
      break;
    case ftBCD: {
      need(kBCDSize);
      Currency amount;
      try {
        amount = Currency::FromScaled(TBCDToCurr(ReadTBCD(data, 0)));
      } catch (const EDatabaseError&) {
        // A record that is no decimal reads as 0.
      }
      value = Variant(amount);
      break;
    }
    case ftBytes:
    case ftVarBytes:
      value = Variant::Bytes(std::vector<uint8_t>(data.begin(), data.end()));
      break;
    default:
      if (IsBlobKind(type)) value = BlobSlotValue(data, type, FName, owner);
  }
  // A type with no reader above leaves the value empty. Clear then keeps the bound flag as it is,
  // whereas SetValue with an empty value would reset it.
  if (value.IsEmpty())
    Clear();
  else
    SetValue(value);
}

int32_t TNUXTORParams::GetNativeBuffer(TNativeParamBuffer& buffer, int32_t definition_slots,
                                       int32_t blob_slots) const {
  // Emptied before any check, so a call that fails leaves the caller an empty buffer and not the
  // previous contents.
  buffer = TNativeParamBuffer();
  if (FItems.empty()) return 0;

  std::vector<NativePlan> plans;
  plans.reserve(FItems.size());
  int32_t total = 0;
  int32_t blob_count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TNUXTORParam& item = *Item(i);
    const TNUXTORParam& param = *Items(i);
    if (i >= definition_slots) DoesNotFit(item.Name(), FOwner);
    NativePlan plan;
    plan.Param = &param;
    if (!Utf8ToAnsiExact(item.Name(), plan.Name))
      DatabaseErrorFmt("Parameter '%s' holds text that Windows-1252 cannot hold", {item.Name()}, FOwner);
    if (plan.Name.size() > kMaxNativeNameLength) plan.Name.resize(kMaxNativeNameLength);
    param.GetNativeType(plan.DataType, plan.SubType);
    if (plan.DataType == 0) DatabaseErrorFmt("No parameter type for parameter '%s'", {item.Name()}, FOwner);
    const TFieldType type = param.DataType();
    if (type == ftUnknown) DatabaseErrorFmt("Field '%s' is of an unknown type", {item.Name()}, FOwner);
    if (IsUnsupported(type)) DatabaseErrorFmt("Field '%s' is of an unsupported type", {item.Name()}, FOwner);
    plan.IsNull = param.IsNull();
    int64_t size = 0;
    // Tests the native type and not the field type, so long strings take this branch too. The slot
    // is 16 bytes whatever the length of the value, and a null BLOB does not count against
    // blob_slots.
    if (plan.DataType == kFieldTypeBlob) {
      plan.Blob = true;
      size = kNativeBlobSlotSize;
      if (!plan.IsNull) {
        plan.Payload = param.AnsiValue();
        if (++blob_count > blob_slots || plan.Payload.size() > UINT32_MAX) DoesNotFit(item.Name(), FOwner);
      }
    } else if (type == ftBytes || type == ftVarBytes) {
      if (!plan.IsNull && param.Value().VarType() == varBytes) plan.Payload = param.AnsiValue();
      size = static_cast<int64_t>(plan.Payload.size());
    } else {
      switch (type) {
        case ftSmallint:
        case ftWord:
        case ftBoolean:
          size = 2;
          break;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime:
          size = 4;
          break;
        case ftFloat:
        case ftCurrency:
        case ftDateTime:
        case ftLargeint:
          size = 8;
          break;
        case ftBCD:
          size = kBCDSize;
          break;
        default:
          if (!plan.IsNull) plan.Payload = param.AnsiValue();
          // One byte more for the terminating zero: "ABC" has DataSize 4 and takes 5 bytes with
          // its flag; a null string has DataSize 1.
          size = static_cast<int64_t>(plan.Payload.size()) + 1;
      }
    }
    // Keeps the whole data area within 65,535 bytes, which is what lets Offset and DataSize be
    // cast to 16 bits below. With 65,530 bytes used, an integer's 5 bytes still fit and a double's
    // 9 do not. The 64-bit size keeps a huge payload from wrapping the test.
    if (size + 1 > kMaxNativeDataSize - total) DoesNotFit(item.Name(), FOwner);
    plan.DataSize = static_cast<int32_t>(size);
    total += plan.DataSize + 1;
    plans.push_back(std::move(plan));
  }

  // Everything fits: fill the buffer.
  TNativeParamBuffer result;
  // The zero fill is relied on: string terminators, BLOB padding and the data of null slots are
  // not written below.
  result.Data.assign(static_cast<size_t>(total), 0);
  result.Definitions.resize(plans.size());
  result.BlobCopies.reserve(static_cast<size_t>(blob_count));
  const std::span<uint8_t> data(result.Data);
  size_t offset = 0;
  for (size_t i = 0; i < plans.size(); ++i) {
    const NativePlan& plan = plans[i];
    TFieldDefinition& definition = result.Definitions[i];
    definition.FieldNum = static_cast<uint16_t>(i + 1);
    definition.FieldName = plan.Name;
    definition.DataType = plan.DataType;
    definition.SubType = static_cast<uint8_t>(plan.SubType);
    definition.DataSize = static_cast<uint16_t>(plan.DataSize);
    definition.DataDecimals = plan.DataType == kFieldTypeBCD ? kBCDDecimals : 0;
    definition.Offset = static_cast<uint16_t>(offset);

    uint8_t not_null = plan.IsNull ? 0 : 1;
    if (!plan.IsNull) {
      if (plan.Blob) {
        auto copy = std::make_unique<uint8_t[]>(plan.Payload.size() + 1);
        std::memcpy(copy.get(), plan.Payload.data(), plan.Payload.size());
        WriteU32(data, offset + 1, static_cast<uint32_t>(plan.Payload.size()));
        WriteU64(data, offset + 9, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(copy.get())));
        // Moving the pointer does not move the bytes, so the address just written stays good for
        // as long as the buffer that ends up owning the copy.
        result.BlobCopies.push_back(std::move(copy));
      } else if (plan.DataType == kFieldTypeString) {
        // Blank text reaches the engine as null, except in fixed-length
        // strings, whose blanks are their value.
        std::string_view text = plan.Payload;
        // DataSize still counts the blanks: "AB" and two blanks keep DataSize 5 and are stored as
        // AB and three zeros, while three blanks become no text and a null flag. An empty
        // fixed-length string is sent as null as well.
        if (plan.SubType != kFixedCharSubType)
          while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        std::memcpy(data.data() + offset + 1, text.data(), text.size());
        not_null = text.empty() ? 0 : 1;
      } else {
        WriteNativeData(plan, plan.Param->DataType(), data, offset + 1, FOwner);
      }
    }
    WriteU8(data, offset, not_null);
    offset += static_cast<size_t>(plan.DataSize) + 1;
  }
  buffer = std::move(result);
  return static_cast<int32_t>(plans.size());
}

// Appends a parameter for each of the first count definitions, finding its slot by Offset, so
// slots may lie in any order. When a name occurs twice, type and value go to the first parameter
// of that name: slots P = 1 and P = 2 leave both reading 2. On failure the list is emptied and the
// error passed on, so no half-read list remains.
void TNUXTORParams::PutNativeBuffer(int32_t count, std::span<const TFieldDefinition> definitions,
                                    std::span<const uint8_t> data) {
  Clear();
  try {
    if (count < 0 || static_cast<size_t>(count) > definitions.size())
      DatabaseErrorFmt("Parameter count %s exceeds the parameter definitions", {std::to_string(count)}, FOwner);
    for (int32_t i = 0; i < count; ++i) {
      const TFieldDefinition& definition = definitions[static_cast<size_t>(i)];
      TNUXTORParam* param = CreateParam(ftUnknown, AnsiToUtf8(definition.FieldName));
      param->SetNativeDataType(definition.DataType, definition.SubType);
      const size_t offset = definition.Offset;
      if (!FieldFits(data.size(), offset, size_t{1} + definition.DataSize)) Damaged(param->Name(), FOwner);
      if (data[offset] != 0)
        param->PutNativeData(data.subspan(offset + 1, definition.DataSize));
      else
        param->Clear();
    }
  } catch (...) {
    Clear();
    throw;
  }
}

// The stored form is a 32-bit count, then for each parameter a length and name, a type byte, a
// length and value, a null byte and a bound byte; ftUnknown has neither value length nor value.
// Damage empties the list and raises an error.
void TNUXTORParams::ReadBinaryData(std::span<const uint8_t> data) {
  Clear();
  constexpr uint16_t kCode = kDefaultDamageCode;
  try {
    size_t position = 0;
    auto damaged = [&]() { DatabaseErrorFmt("The stored parameter data is damaged", {}, FOwner); };
    // Reads a length, steps past it and makes sure that many bytes follow, so callers take their
    // span without another check. The subtraction cannot wrap, as position is already known to lie
    // within the data.
    auto read_length = [&]() {
      if (!FieldFits(data.size(), position, 4)) damaged();
      const uint32_t value = ReadU32(data, position, kCode);
      position += 4;
      if (value > data.size() - position) damaged();
      return static_cast<size_t>(value);
    };
    if (!FieldFits(data.size(), 0, 4)) damaged();
    const int32_t count = ReadI32(data, 0, kCode);
    position = 4;
    // Each parameter takes at least its name length, type, null and bound bytes.
    if (count < 0 || static_cast<size_t>(count) > (data.size() - position) / 7) damaged();
    for (int32_t i = 0; i < count; ++i) {
      const size_t name_length = read_length();
      const std::string_view name(reinterpret_cast<const char*>(data.data() + position), name_length);
      position += name_length;
      if (!FieldFits(data.size(), position, 1)) damaged();
      const uint8_t type_byte = data[position++];
      if (type_byte >= kFieldTypeCount) damaged();
      const auto type = static_cast<TFieldType>(type_byte);
      TNUXTORParam* param = CreateParam(type, AnsiToUtf8(name));
      if (type != ftUnknown) {
        const size_t size = read_length();
        const std::span<const uint8_t> value = data.subspan(position, size);
        position += size;
        // CreateParam sets the type on the new entry only. For a repeated name the value goes to
        // the first parameter, which needs this type for PutNativeData to decode the bytes by it.
        TNUXTORParam& ref = *Items(i);
        ref.FDataType = type;
        // Stored BLOBs lie in the data itself. PutNativeData would take their first 16 bytes for a
        // length and an address, so they are read here.
        if (IsBlobKind(type)) {
          if (IsMemoKind(type))
            param->SetValue(Variant(AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(value.data()), size))));
          else
            param->SetValue(Variant::Bytes(std::vector<uint8_t>(value.begin(), value.end())));
        } else {
          param->PutNativeData(value);
        }
      }
      if (!FieldFits(data.size(), position, 2)) damaged();
      // Null comes after the value so that it overrides it, and only the byte 1 means null. The
      // bound flag is set last, because SetValue has just derived one of its own.
      if (data[position] == 1) param->SetValue(Variant::Null());
      param->SetBound(data[position + 1] != 0);
      position += 2;
    }
  } catch (...) {
    Clear();
    throw;
  }
}

// Starts from the process-local buffer and copies each BLOB into the result, so the block stays
// valid after the buffer and its addresses are gone. The block is assigned at the end: a failed
// call leaves it unchanged.
int32_t TNUXTORParams::GetParameterBlock(TParameterBlock& block, int32_t definition_slots) const {
  TNativeParamBuffer native;
  const int32_t count = GetNativeBuffer(native, definition_slots);
  TParameterBlock result;
  result.Definitions = std::move(native.Definitions);
  result.Record = std::move(native.Data);
  const std::span<uint8_t> record(result.Record);
  size_t copy = 0;  // the buffer has one copy per BLOB that is not null, in order
  for (const TFieldDefinition& definition : result.Definitions) {
    if (definition.DataType != kFieldTypeBlob) continue;
    const size_t data = static_cast<size_t>(definition.Offset) + 1;
    // An address of this process means nothing to the server.
    WriteU64(record, data + kBlobAddressData, 0);
    // A null BLOB keeps index 0 although it has no copy, so a reader must test the flag before the
    // index. Skipping it also keeps the copy counter in step, as GetNativeBuffer makes no copy for
    // nulls.
    if (record[definition.Offset] == 0) continue;
    const uint32_t length = ReadU32(std::span<const uint8_t>(record), data);
    const uint8_t* bytes = native.BlobCopies[copy++].get();
    WriteU32(record, data + kBlobIndexData, static_cast<uint32_t>(result.Blobs.size()));
    result.Blobs.emplace_back(bytes, bytes + length);
  }
  block = std::move(result);
  return count;
}

// Rebuilds a local buffer with addresses that point into the block and decodes it before
// returning, so the block has to live only for the call. Slots are packed one after another in the
// order of their definitions, whatever their old offsets were.
void TNUXTORParams::PutParameterBlock(const TParameterBlock& block) {
  Clear();
  // The buffer PutNativeBuffer reads: every slot copied, BLOB slots widened
  // to the buffer's size with the address of their copy in the block.
  std::vector<TFieldDefinition> definitions = block.Definitions;
  std::vector<uint8_t> data;
  const std::span<const uint8_t> record(block.Record);
  for (TFieldDefinition& definition : definitions) {
    const std::string name = AnsiToUtf8(definition.FieldName);
    const size_t slot_size = size_t{1} + definition.DataSize;
    const bool blob = definition.DataType == kFieldTypeBlob;
    if (!FieldFits(record.size(), definition.Offset, slot_size) || (blob && slot_size < kMinWireBlobData + 1))
      Damaged(name, FOwner);
    const size_t offset = data.size();
    const size_t native_size = blob ? size_t{1} + kNativeBlobSlotSize : slot_size;
    if (offset + native_size > static_cast<size_t>(kMaxNativeDataSize)) DoesNotFit(name, FOwner);
    const auto slot = record.subspan(definition.Offset, slot_size);
    if (!blob) {
      data.insert(data.end(), slot.begin(), slot.end());
    } else {
      data.resize(offset + native_size, 0);
      const std::span<uint8_t> widened(data);
      widened[offset] = slot[0];
      const uint32_t index = ReadU32(slot, 1 + kBlobIndexData);
      // With an index past the block's copies, length and address stay zero, and BlobSlotValue
      // reads that as an empty BLOB, not a null one.
      if (slot[0] != 0 && index < block.Blobs.size()) {
        const std::vector<uint8_t>& bytes = block.Blobs[index];
        WriteU32(widened, offset + 1, static_cast<uint32_t>(bytes.size()));
        WriteU64(widened, offset + 1 + kBlobAddressData,
                 static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bytes.data())));
      }
      definition.DataSize = static_cast<uint16_t>(kNativeBlobSlotSize);
    }
    definition.Offset = static_cast<uint16_t>(offset);
  }
  PutNativeBuffer(static_cast<int32_t>(definitions.size()), definitions, data);
}

}  // namespace nuxtor
