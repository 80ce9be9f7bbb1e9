/*
 * Converts between the raw bytes a dataset keeps for a field and the typed values callers work
 * with. Reads fetch the native form, treat null as a zero or empty value, and convert it; writes
 * convert and check the value first, then build a native buffer and hand it to SetData. The
 * numeric text setters parse and pass the result to the typed setter, so range checks sit in one
 * place. Blob and memo contents take another path, through streams opened on the owning dataset.
 * Text is UTF-8 towards callers and ANSI in string and memo storage, or 16-bit units in wide
 * string fields.
 */
#include "engine/dataset/field_classes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/dataset/dataset.h"
#include "engine/dataset/streams.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/bcd.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {

namespace {

// Copies with memcpy because the byte buffer need not be aligned for T. A buffer shorter than T
// gives a zero value, so null, which arrives as an empty vector, reads as 0.
template <typename T>
T Load(const std::vector<uint8_t>& native) {
  T value{};
  if (native.size() >= sizeof(T)) std::memcpy(&value, native.data(), sizeof(T));
  return value;
}

// The native form of a field of at most eight bytes, read without a heap
// copy (fields are read once per record on every walk); 0 when null.
template <typename T>
T LoadSmall(const TField& field) {
  // The size tests must come before GetData, which fills this eight-byte buffer with the field's
  // native form. A field narrower than T gives 0 instead of a value made partly of padding.
  uint8_t native[8] = {};
  if (field.DataSize() > 8 || field.DataSize() < static_cast<int32_t>(sizeof(T)) || !field.GetData(native)) return T{};
  T value;
  std::memcpy(&value, native, sizeof(T));
  return value;
}

// Returns the value's bytes in host order, with any room beyond sizeof(T) zeroed. Callers write
// SetData(Store(x).data()), which works because the temporary vector lives until the whole
// statement ends; keeping that pointer for a later statement would leave it dangling.
template <typename T>
std::vector<uint8_t> Store(T value, size_t size = sizeof(T)) {
  std::vector<uint8_t> native(std::max(size, sizeof(T)));
  std::memcpy(native.data(), &value, sizeof(T));
  return native;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Succeeds only when the whole trimmed text is one number: "12a", blank text and values beyond 64
// bits all give false. from_chars does not accept a leading plus sign, hence the separate step
// that drops it.
bool ParseInteger(std::string_view text, int64_t& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

constexpr double kMSecsPerDayFloat = 86400000.0;

}  // namespace

// Gives the exact ANSI form of the text or raises an error naming the field and the character; it
// never substitutes a character silently. No return follows the last call, so the function depends
// on DatabaseErrorFmt not returning.
std::string FieldTextToAnsi(std::string_view text, std::string_view display_name) {
  std::string ansi;
  if (Utf8ToAnsiExact(text, ansi)) return ansi;
  // Name the first character the code page lacks (or the malformed byte).
  for (size_t position = 0; position < text.size();) {
    char32_t code_point = 0;
    size_t length = 1;
    const bool valid = DecodeUtf8(text, position, code_point, length);
    // A malformed byte is reported as "?" because copying it into the message would make the
    // message itself invalid UTF-8.
    if (!valid || AnsiByteForCodePoint(code_point) < 0) {
      const std::string character = valid ? std::string(text.substr(position, length)) : std::string("?");
      DatabaseErrorFmt(kFieldCharacterText, {display_name, character});
    }
    position += length;
  }
  // Reached when the conversion failed but the scan found no single character to blame.
  DatabaseErrorFmt(kFieldCharacterText, {display_name, "?"});
}

// ------------------------------------------------------------- TStringField

TStringField::TStringField(TComponent* owner) : TStringField(owner, ftString, 20) {}

TStringField::TStringField(TComponent* owner, TFieldType data_type, int32_t size) : TField(owner, data_type, size) {}

void TStringField::CheckSize(int32_t value) const {
  if (value < 1 || value > 8192) throw EDatabaseError("Invalid field size");
}

// Null gives an empty string, so callers that must tell null from empty text have to ask IsNull,
// as AsVariant does.
std::string TStringField::AsString() const {
  // Most texts are short: read them on the stack, longer ones on the heap.
  uint8_t small[256];
  std::vector<uint8_t> large;
  uint8_t* native = small;
  if (DataSize() > static_cast<int32_t>(sizeof small)) {
    large.resize(static_cast<size_t>(DataSize()));
    native = large.data();
  }
  if (!GetData(native)) return {};
  // One pass finds the end and whether any byte needs converting: most
  // texts are plain ASCII and are taken as they are.
  const char* text = reinterpret_cast<const char*>(native);
  // The search is bounded by Size, so a text that fills the field completely needs no terminator
  // to end it.
  const size_t limit = static_cast<size_t>(Size());
  size_t length = 0;
  // Whole words while they hold neither the end nor a byte to convert.
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  // Stops while a full word still fits: with Size 20 it tests bytes 0 to 7 and 8 to 15, and leaves
  // the last four to the byte loop.
  for (uint64_t word = 0; length + sizeof word <= limit; length += sizeof word) {
    std::memcpy(&word, text + length, sizeof word);
    // The first test finds a byte of 0x80 or more, the second a zero byte. For a zero byte, 0x00 -
    // 0x01 gives 0xFF, and masking with ~0x00 and 0x80 leaves the top bit set; for 'A', 0x40 &
    // 0xBE & 0x80 is 0. Breaking leaves length at the start of this word, so the byte loop goes
    // over it again and finds the exact place.
    if ((word & kHighBits) != 0 || ((word - kOnes) & ~word & kHighBits) != 0) break;
  }
  unsigned char high = 0;
  // ORing the bytes together shows in one comparison whether any had its top bit set. The words
  // skipped above need no look, since they were already found to be plain ASCII.
  for (; length < limit && text[length] != '\0'; ++length) high |= static_cast<unsigned char>(text[length]);
  if (high < 0x80) return std::string(text, length);
  return AnsiToUtf8(std::string_view(text, length));
}

// Converts before cutting, because Size counts ANSI bytes and not UTF-8 bytes. Text beyond Size is
// dropped without an error. The rest of the buffer stays zero, and the first zero is where
// AsString ends the text.
void TStringField::SetAsString(std::string_view value) {
  std::string ansi = FieldTextToAnsi(value, DisplayName());
  if (ansi.size() > static_cast<size_t>(Size())) ansi.resize(static_cast<size_t>(Size()));
  std::vector<uint8_t> native(static_cast<size_t>(DataSize()), 0);
  std::memcpy(native.data(), ansi.data(), ansi.size());
  SetData(native.data());
}

// Parses at 64 bits first, so a number such as 3000000000 is reported as out of range for an
// integer instead of being wrapped.
int32_t TStringField::AsInteger() const {
  const int64_t value = AsLargeInt();
  if (value < INT32_MIN || value > INT32_MAX) DatabaseErrorFmt(kInvalidIntegerText, {AsString(), DisplayName()});
  return static_cast<int32_t>(value);
}

// Null and empty text do not parse as a number, so they raise an error here, whereas a null
// TIntegerField reads as 0.
int64_t TStringField::AsLargeInt() const {
  const std::string text = AsString();
  int64_t value = 0;
  if (!ParseInteger(text, value)) DatabaseErrorFmt(kInvalidIntegerText, {text, DisplayName()});
  return value;
}

// The conversion error knows nothing of the field, so it is turned into a database error that
// carries the text and the display name.
double TStringField::AsFloat() const {
  const std::string text = AsString();
  try {
    return StrToAnsiFloat(Trim(text));
  } catch (const EConvertError&) {
    DatabaseErrorFmt(kInvalidFloatText, {text, DisplayName()});
  }
}

void TStringField::SetAsFloat(double value) { SetAsString(AnsiFloatToStr(value)); }

Currency TStringField::AsCurrency() const {
  const std::string text = AsString();
  try {
    return Currency::FromScaled(StrToAnsiCurr(Trim(text)));
  } catch (const EConvertError&) {
    DatabaseErrorFmt(kInvalidFloatText, {text, DisplayName()});
  }
}

void TStringField::SetAsCurrency(Currency value) { SetAsString(AnsiCurrToStr(value.Scaled())); }

TDateTime TStringField::AsDateTime() const { return StrToAnsiDateTime(Trim(AsString())); }

void TStringField::SetAsDateTime(TDateTime value) { SetAsString(AnsiDateTimeToStr(value, true)); }

// The first letter alone decides, in either case: "Yes" and "t" are true, "no" is false. Blank or
// null is false, and any other start, such as "1", raises an error.
bool TStringField::AsBoolean() const {
  // Copied into a string of its own because Trim returns a view into the temporary from AsString,
  // which is gone after this statement.
  const std::string text(Trim(AsString()));
  if (text.empty()) return false;
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (first == 'T' || first == 'Y') return true;
  if (first == 'F' || first == 'N') return false;
  DatabaseErrorFmt(kInvalidBoolText, {text, DisplayName()});
}

void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }

Variant TStringField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsString()); }

TGuidField::TGuidField(TComponent* owner) : TStringField(owner, ftGuid, 38) {}

void TGuidField::CheckSize(int32_t value) const {
  if (value != 38) throw EDatabaseError("Invalid field size");
}

// --------------------------------------------------------- TWideStringField

TWideStringField::TWideStringField(TComponent* owner) : TField(owner, ftWideString, 20) {}

void TWideStringField::CheckSize(int32_t value) const {
  if (value < 1 || value > 8192) throw EDatabaseError("Invalid field size");
}

// Reads 16-bit units with the low byte first and stops at a zero unit or at the end of the buffer.
// Null yields no bytes and so an empty string.
std::string TWideStringField::AsString() const {
  const std::vector<uint8_t> native = ReadNative();
  std::string text;
  for (size_t i = 0; i + 1 < native.size(); i += 2) {
    char32_t unit = static_cast<char32_t>(native[i] | native[i + 1] << 8);
    if (unit == 0) break;
    // A high surrogate is joined with the next unit only if that unit is present and is a low
    // surrogate; otherwise it goes on alone. For 0xD83D 0xDE00 the sum is 0x10000 + 0xF400 + 0x200
    // = 0x1F600. The extra step of i skips the second unit, on top of the loop's own step.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < native.size()) {
      const char32_t low = static_cast<char32_t>(native[i + 2] | native[i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(text, unit);
  }
  return text;
}

// Size counts 16-bit units, not characters, so a character above 0xFFFF uses up two of them. Units
// not written stay zero and so end the text when it is read back.
void TWideStringField::SetAsString(std::string_view value) {
  std::vector<uint8_t> native(static_cast<size_t>(DataSize()), 0);
  size_t units = 0;
  const size_t capacity = static_cast<size_t>(Size());
  for (size_t position = 0; position < value.size();) {
    char32_t code_point = 0;
    size_t length = 1;
    if (!DecodeUtf8(value, position, code_point, length))
      DatabaseErrorFmt(kFieldCharacterText, {DisplayName(), "?"});
    position += length;
    const size_t needed = code_point >= 0x10000 ? 2 : 1;
    // Stops before a character that does not fit whole, so that a surrogate pair is never cut in
    // half at the end of the field.
    if (units + needed > capacity) break;
    auto put = [&](char32_t unit) {
      native[2 * units] = static_cast<uint8_t>(unit & 0xFF);
      native[2 * units + 1] = static_cast<uint8_t>(unit >> 8);
      ++units;
    };
    if (needed == 2) {
      // The reverse of the joining in AsString: for 0x1F600 the offset is 0xF600, whose upper bits
      // 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
      put(0xD800 + ((code_point - 0x10000) >> 10));
      put(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    } else {
      put(code_point);
    }
  }
  SetData(native.data());
}

Variant TWideStringField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsString()); }

// ------------------------------------------------------------ TNumericField

void TNumericField::RangeError(std::string_view value, std::string_view min, std::string_view max) const {
  DatabaseErrorFmt(kFieldRangeText, {value, DisplayName(), min, max});
}

// ------------------------------------------------------------ TIntegerField

TIntegerField::TIntegerField(TComponent* owner) : TIntegerField(owner, ftInteger, INT32_MIN, INT32_MAX) {}

// Keeps the limits of the storage type apart from FMinValue and FMaxValue, the field's own range;
// SetAsLargeInt chooses between the two.
TIntegerField::TIntegerField(TComponent* owner, TFieldType data_type, int64_t type_min, int64_t type_max)
    : TNumericField(owner, data_type), FTypeMin(type_min), FTypeMax(type_max) {}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint, INT16_MIN, INT16_MAX) {}
TWordField::TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, UINT16_MAX) {}
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc, INT32_MIN, INT32_MAX) {}
TLargeintField::TLargeintField(TComponent* owner) : TIntegerField(owner, ftLargeint, INT64_MIN, INT64_MAX) {}

// These widths must agree with the types used in AsLargeInt and SetAsLargeInt. If a width here
// were smaller than the type read, LoadSmall would return 0 for every record.
int32_t TIntegerField::DataSize() const {
  switch (DataType()) {
    case ftSmallint:
    case ftWord:
      return 2;
    case ftLargeint:
      return 8;
    default:
      return 4;
  }
}

// Widens by the stored type, so the bytes FF FF read as -1 in a smallint field and 65535 in a word
// field. Null also reads as 0.
int64_t TIntegerField::AsLargeInt() const {
  switch (DataType()) {
    case ftSmallint:
      return LoadSmall<int16_t>(*this);
    case ftWord:
      return LoadSmall<uint16_t>(*this);
    case ftLargeint:
      return LoadSmall<int64_t>(*this);
    default:
      return LoadSmall<int32_t>(*this);
  }
}

// Among the types handled here, only a large integer field can hold a value that fails this check.
int32_t TIntegerField::AsInteger() const {
  const int64_t value = AsLargeInt();
  if (value < INT32_MIN || value > INT32_MAX) AccessError("Integer");
  return static_cast<int32_t>(value);
}

void TIntegerField::SetAsLargeInt(int64_t value) {
  // Both bounds at zero means that no range of its own is set, and the type's limits apply.
  // Otherwise both bounds are used together: a minimum of 0 with a maximum of 100 admits 0 to 100.
  const bool own_range = FMinValue != 0 || FMaxValue != 0;
  const int64_t low = own_range ? FMinValue : FTypeMin;
  const int64_t high = own_range ? FMaxValue : FTypeMax;
  if (value < low || value > high) RangeError(std::to_string(value), std::to_string(low), std::to_string(high));
  switch (DataType()) {
    case ftSmallint:
      SetData(Store(static_cast<int16_t>(value)).data());
      break;
    case ftWord:
      SetData(Store(static_cast<uint16_t>(value)).data());
      break;
    case ftLargeint:
      SetData(Store(value).data());
      break;
    default:
      SetData(Store(static_cast<int32_t>(value)).data());
      break;
  }
}

void TIntegerField::SetAsFloat(double value) {
  // The constant is 2^63, the first double above the largest int64_t, so it is excluded, while
  // -2^63 itself is representable and passes. The test has to come before llround, whose result is
  // unspecified for values that do not fit.
  if (!std::isfinite(value) || value >= 9.2233720368547758e18 || value < -9.2233720368547758e18)
    RangeError(AnsiFloatToStr(value), std::to_string(FTypeMin), std::to_string(FTypeMax));
  // Halves round away from zero, 2.5 to 3 and -2.5 to -3, and the rounded number then goes through
  // the field's range check.
  SetAsLargeInt(std::llround(value));
}

void TIntegerField::SetAsCurrency(Currency value) { SetAsLargeInt(Variant(value).AsInt64()); }

std::string TIntegerField::AsString() const { return IsNull() ? std::string() : std::to_string(AsLargeInt()); }

// Blank text sets the field to null, not to 0.
void TIntegerField::SetAsString(std::string_view value) {
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  int64_t number = 0;
  if (!ParseInteger(value, number)) DatabaseErrorFmt(kInvalidIntegerText, {value, DisplayName()});
  SetAsLargeInt(number);
}

// Gives the variant the same integer width as the field's storage, so the type survives a trip
// through Variant.
Variant TIntegerField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  const int64_t value = AsLargeInt();
  switch (DataType()) {
    case ftSmallint:
      return Variant::Smallint(static_cast<int16_t>(value));
    case ftWord:
      return Variant::Word(static_cast<uint16_t>(value));
    case ftLargeint:
      return Variant(value);
    default:
      return Variant(static_cast<int32_t>(value));
  }
}

// -------------------------------------------------------------- TFloatField

TFloatField::TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}
TFloatField::TFloatField(TComponent* owner, TFieldType data_type) : TNumericField(owner, data_type) {}
TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) {}

double TFloatField::AsFloat() const { return LoadSmall<double>(*this); }

// Infinities and NaN are refused before storage; finite doubles are stored unchanged.
void TFloatField::SetAsFloat(double value) {
  if (!std::isfinite(value)) RangeError(AnsiFloatToStr(value), "-1.7E308", "1.7E308");
  SetData(Store(value).data());
}

int32_t TFloatField::AsInteger() const { return Variant(AsFloat()).AsInteger(); }
int64_t TFloatField::AsLargeInt() const { return Variant(AsFloat()).AsInt64(); }

// A double can lie far outside what Currency holds, so the overflow is reported as a failed access
// to this field.
Currency TFloatField::AsCurrency() const {
  const double value = AsFloat();
  try {
    return Currency::FromDouble(value);
  } catch (const std::overflow_error&) {
    AccessError("Currency");
  }
}

std::string TFloatField::AsString() const { return IsNull() ? std::string() : AnsiFloatToStr(AsFloat()); }

void TFloatField::SetAsString(std::string_view value) {
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  double number = 0;
  try {
    number = StrToAnsiFloat(Trim(value));
  } catch (const EConvertError&) {
    DatabaseErrorFmt(kInvalidFloatText, {value, DisplayName()});
  }
  SetAsFloat(number);
}

Variant TFloatField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsFloat()); }

// Storage is still a double, as in the base class; only the variant's type differs. Reading one
// therefore raises an error when the stored amount is too large for Currency.
Variant TCurrencyField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsCurrency()); }

// ---------------------------------------------------------------- TBCDField

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner, ftBCD) { SetSize(4); }

// Here Size is not a width in bytes but the number of decimals handed to CurrToTBCD when a value
// is written.
void TBCDField::CheckSize(int32_t value) const {
  if (value < 0 || value > 32) throw EDatabaseError("Invalid field size");
}

// Values pass through Currency in both directions, so this class gives no more precision or range
// than that type, whatever the BCD form could hold. Null reads as zero.
Currency TBCDField::AsCurrency() const {
  const std::vector<uint8_t> native = ReadNative();
  if (native.empty()) return Currency();
  return Currency::FromScaled(TBCDToCurr(ReadTBCD(native, 0)));
}

void TBCDField::SetAsCurrency(Currency value) {
  // The 34-byte form is written whole, zero-filled first.
  std::vector<uint8_t> native(kBCDSize, 0);
  WriteTBCD(native, 0, CurrToTBCD(value.Scaled(), Size()));
  SetData(native.data());
}

int32_t TBCDField::AsInteger() const { return Variant(AsCurrency()).AsInteger(); }
int64_t TBCDField::AsLargeInt() const { return Variant(AsCurrency()).AsInt64(); }

void TBCDField::SetAsLargeInt(int64_t value) {
  try {
    SetAsCurrency(Currency::FromInteger(value));
  } catch (const std::overflow_error&) {
    // The limits are the whole part of the largest 64-bit number divided by Currency's scale of
    // 10000: 9223372036854775807 / 10000 is 922337203685477.58.
    RangeError(std::to_string(value), "-922337203685477", "922337203685477");
  }
}

void TBCDField::SetAsFloat(double value) {
  try {
    SetAsCurrency(Currency::FromDouble(value));
  } catch (const std::overflow_error&) {
    RangeError(AnsiFloatToStr(value), "-922337203685477", "922337203685477");
  }
}

std::string TBCDField::AsString() const {
  return IsNull() ? std::string() : AnsiCurrToStr(AsCurrency().Scaled());
}

// Blank text means null; other text is parsed straight to Currency without passing through a
// double, which would add binary rounding.
void TBCDField::SetAsString(std::string_view value) {
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  Currency amount;
  if (!Currency::TryParse(value, amount)) DatabaseErrorFmt(kInvalidFloatText, {value, DisplayName()});
  SetAsCurrency(amount);
}

Variant TBCDField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsCurrency()); }

// ------------------------------------------------------------ TBooleanField

TBooleanField::TBooleanField(TComponent* owner) : TField(owner, ftBoolean, 0) {}

// Stored as a 16-bit number in which any nonzero value counts as true; SetAsBoolean writes only 1
// or 0. Null reads as false.
bool TBooleanField::AsBoolean() const {
  const std::vector<uint8_t> native = ReadNative();
  return !native.empty() && Load<int16_t>(native) != 0;
}

void TBooleanField::SetAsBoolean(bool value) { SetData(Store(static_cast<int16_t>(value ? 1 : 0)).data()); }

std::string TBooleanField::AsString() const {
  return IsNull() ? std::string() : AnsiBooleanToStr(AsBoolean());
}

// Accepts whole words only, in any case: "true", "T", "false" and "f". This is stricter than
// TStringField::AsBoolean, so "yes" raises an error here. Blank text sets null.
void TBooleanField::SetAsString(std::string_view value) {
  const std::string_view text = Trim(value);
  if (text.empty()) {
    Clear();
    return;
  }
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "TRUE" || upper == "T") SetAsBoolean(true);
  else if (upper == "FALSE" || upper == "F") SetAsBoolean(false);
  else DatabaseErrorFmt(kInvalidBoolText, {value, DisplayName()});
}

Variant TBooleanField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsBoolean()); }

// ----------------------------------------------------------- TDateTimeField

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}
TDateTimeField::TDateTimeField(TComponent* owner, TFieldType data_type) : TField(owner, data_type, 0) {}
TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

// The native form depends on the type: a date is a whole number of days offset by kDateDelta, a
// time is milliseconds since midnight, and a date with time is one double counting milliseconds. A
// time of 43200000 gives 0.5, which is noon. Null reads as 0.
TDateTime TDateTimeField::AsDateTime() const {
  const std::vector<uint8_t> native = ReadNative();
  if (native.empty()) return 0;
  switch (DataType()) {
    case ftDate:
      return static_cast<TDateTime>(Load<int32_t>(native) - kDateDelta);
    case ftTime:
      return Load<int32_t>(native) / kMSecsPerDayFloat;
    default: {
      const double msecs = Load<double>(native);
      TTimeStamp stamp;
      // Splits the count into whole days and the milliseconds left over: 216000000 / 86400000 is
      // 2.5, so Date is 2 and Time is 216000000 - 172800000 = 43200000. floor keeps the remainder
      // from going negative when the count is below zero.
      stamp.Date = static_cast<int32_t>(std::floor(msecs / kMSecsPerDayFloat));
      stamp.Time = static_cast<int32_t>(msecs - stamp.Date * kMSecsPerDayFloat);
      return TimeStampToDateTime(stamp);
    }
  }
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  int32_t year = 0, month = 0, day = 0;
  // Only the success of the decoding matters here; it keeps a value outside the calendar range
  // from reaching the time stamp conversion.
  if (!TryDecodeDate(value, year, month, day))
    DatabaseErrorFmt("Invalid date for field '%s'", {DisplayName()});
  // One time stamp serves all three types: a date field keeps just its day, dropping the time, and
  // a time field keeps just its milliseconds, dropping the day.
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  switch (DataType()) {
    case ftDate:
      SetData(Store(stamp.Date).data());
      break;
    case ftTime:
      SetData(Store(stamp.Time).data());
      break;
    default:
      // The product is formed in double because days times 86400000 exceeds 32 bits after 24 days.
      // Day 2 at noon gives 172800000 + 43200000 = 216000000, the count that AsDateTime splits
      // again.
      SetData(Store(stamp.Date * kMSecsPerDayFloat + stamp.Time).data());
      break;
  }
}

std::string TDateTimeField::AsString() const {
  // Must be tested first, since AsDateTime returns 0 for null and that would be printed as a real
  // date or time.
  if (IsNull()) return {};
  const TDateTime value = AsDateTime();
  switch (DataType()) {
    case ftDate:
      return AnsiDateToStr(value);
    case ftTime:
      return AnsiTimeToStr(value, true);
    default:
      return AnsiDateTimeToStr(value, true);
  }
}

// Parses with the form that matches the field's type, then goes through SetAsDateTime for the date
// check and the storage form. Blank text sets null.
void TDateTimeField::SetAsString(std::string_view value) {
  const std::string_view text = Trim(value);
  if (text.empty()) {
    Clear();
    return;
  }
  switch (DataType()) {
    case ftDate:
      SetAsDateTime(StrToAnsiDate(text));
      break;
    case ftTime:
      SetAsDateTime(StrToAnsiTime(text));
      break;
    default:
      SetAsDateTime(StrToAnsiDateTime(text));
      break;
  }
}

Variant TDateTimeField::AsVariant() const { return IsNull() ? Variant::Null() : Variant::Date(AsDateTime()); }

// -------------------------------------------------------------- TBytesField

TBytesField::TBytesField(TComponent* owner) : TBytesField(owner, ftBytes) {}
TBytesField::TBytesField(TComponent* owner, TFieldType data_type) : TField(owner, data_type, 16) {}
TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}

// The largest size plus the two-byte length that TVarBytesField puts in front comes to 65535.
void TBytesField::CheckSize(int32_t value) const {
  if (value < 1 || value > 65533) throw EDatabaseError("Invalid field size");
}

std::vector<uint8_t> TBytesField::AsBytes() const { return ReadNative(); }

// The stored form has a fixed width: with Size 16, three bytes are followed by 13 zeros, and 20
// bytes lose their last four. The original length is not kept; TVarBytesField exists for that.
void TBytesField::SetAsBytes(const std::vector<uint8_t>& value) {
  std::vector<uint8_t> native(static_cast<size_t>(Size()), 0);
  std::copy_n(value.begin(), std::min(value.size(), native.size()), native.begin());
  SetData(native.data());
}

// The bytes are passed on as they are, with no code page conversion, so the result need not be
// valid UTF-8.
std::string TBytesField::AsString() const {
  const std::vector<uint8_t> bytes = AsBytes();
  return std::string(bytes.begin(), bytes.end());
}

void TBytesField::SetAsString(std::string_view value) { SetAsBytes(std::vector<uint8_t>(value.begin(), value.end())); }

Variant TBytesField::AsVariant() const { return IsNull() ? Variant::Null() : Variant::Bytes(AsBytes()); }

// The first two bytes hold the length. Fewer than two bytes means there is no value, and returning
// early also keeps the subtraction below from wrapping around. The length is capped at the bytes
// present, so a wrong prefix cannot lead to a read past the end.
std::vector<uint8_t> TVarBytesField::AsBytes() const {
  const std::vector<uint8_t> native = ReadNative();
  if (native.size() < 2) return {};
  const size_t length = std::min<size_t>(Load<uint16_t>(native), native.size() - 2);
  return std::vector<uint8_t>(native.begin() + 2, native.begin() + 2 + static_cast<std::ptrdiff_t>(length));
}

// The prefix records the length after cutting to Size, so 20 bytes in a field of 16 are stored as
// length 16 and the first 16 bytes.
void TVarBytesField::SetAsBytes(const std::vector<uint8_t>& value) {
  const size_t length = std::min(value.size(), static_cast<size_t>(Size()));
  std::vector<uint8_t> native(static_cast<size_t>(DataSize()), 0);
  const auto stored = static_cast<uint16_t>(length);
  std::memcpy(native.data(), &stored, 2);
  std::copy_n(value.begin(), length, native.begin() + 2);
  SetData(native.data());
}

// --------------------------------------------------------------- TBlobField

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}
TBlobField::TBlobField(TComponent* owner, TFieldType data_type) : TField(owner, data_type, 0) {}
TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}

void TBlobField::CheckSize(int32_t value) const {
  if (value < 0) throw EDatabaseError("Invalid field size");
}

// A field without a dataset reads as empty, while WriteContents raises an error in that case,
// since the data would otherwise be lost unnoticed. The cast is needed because CreateBlobStream
// takes a non-const field; the stream is opened for reading.
std::vector<uint8_t> TBlobField::ReadContents() const {
  if (DataSet() == nullptr) return {};
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return stream->ReadAll();
}

void TBlobField::WriteContents(const void* data, int64_t count) {
  if (DataSet() == nullptr) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmWrite);
  stream->WriteBuffer(data, count);
}

// Opens a stream just to ask its size, so the contents are not copied out, but repeated calls open
// a new stream every time.
int64_t TBlobField::BlobSize() const {
  if (DataSet() == nullptr) return 0;
  return DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead)->Size();
}

std::vector<uint8_t> TBlobField::AsBytes() const { return ReadContents(); }

void TBlobField::SetAsBytes(const std::vector<uint8_t>& value) {
  WriteContents(value.data(), static_cast<int64_t>(value.size()));
}

std::string TBlobField::AsString() const {
  const std::vector<uint8_t> bytes = ReadContents();
  return std::string(bytes.begin(), bytes.end());
}

void TBlobField::SetAsString(std::string_view value) {
  WriteContents(value.data(), static_cast<int64_t>(value.size()));
}

Variant TBlobField::AsVariant() const {
  // Null is empty contents (IsNull): one read of the value answers both.
  std::vector<uint8_t> bytes = AsBytes();
  return bytes.empty() ? Variant::Null() : Variant::Bytes(std::move(bytes));
}

void TBlobField::LoadFromStream(TStream& stream) {
  std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(this, bmWrite);
  // Rewinds the source so that the copy begins at its start, wherever the caller left the
  // position.
  stream.SetPosition(0);
  blob->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream& stream) const {
  std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  stream.CopyFrom(*blob, 0);
}

// Memo contents are stored as ANSI, and this is where they become UTF-8; AsBytes still returns the
// stored bytes.
std::string TMemoField::AsString() const { return AnsiToUtf8(TBlobField::AsString()); }

void TMemoField::SetAsString(std::string_view value) {
  // Converting comes before the write stream is opened, so a character the code page lacks raises
  // an error while the old contents are still in place.
  const std::string ansi = FieldTextToAnsi(value, DisplayName());
  WriteContents(ansi.data(), static_cast<int64_t>(ansi.size()));
}

Variant TMemoField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsString()); }

// A CR, an LF or a CR LF pair ends one line: "a\r\n\r\nb" gives "a", "" and "b". A break at the
// very end adds no empty line after it, so "a\r\n" gives just "a".
std::vector<std::string> TMemoField::Lines() const {
  const std::string text = AsString();
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified contents, so it must be cleared before the next line
      // is gathered in it.
      line.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Ends every line with CR LF, the last one included, so that Lines gives the same list back, even
// with empty lines at the end. A line that itself contains a break comes back as several. An empty
// list writes empty contents, which count as null.
void TMemoField::Assign(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  SetAsString(text);
}

}  // namespace nuxtor
