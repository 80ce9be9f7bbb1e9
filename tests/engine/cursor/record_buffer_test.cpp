// Record buffers through the cursor: field access with its string, null and
// BLOB rules, defaults, constraints, auto-increment values, record IDs and
// the record hash.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/storage/bcd.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_header.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "tests/engine/cursor/cursor_fixture.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// Day number of the record form (1 January of year 1 is day 1) of a civil
// date, computed here independently: 1899-12-30 is day 693,594 and
// 2024-02-29 lies 45,351 days after it.
constexpr int32_t kDay20240229 = 693594 + 45351;

// Gives today's local date as a day number, without calling the engine, so a fault in the engine's
// own date code cannot hide itself. For 2024-02-29 the steps below give y 2023, era 5, yoe 23, doy
// 365 and doe 8,765, hence 730,485 + 8,765 - 305 = 738,945, which equals kDay20240229.
int32_t TodayDayNumber() {
  const time_t now = time(nullptr);
  tm local{};
  // The local date is taken, not UTC; near midnight the two can name different days.
  localtime_r(&now, &local);
  // Days from 1970-01-01 (day 719,163) by the proleptic Gregorian calendar.
  const int y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
  // The year counts from March, so January and February belong to the year before and a leap day
  // falls at the year's end. An era is 400 such years, always 146,097 days.
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int m = local.tm_mon + 1;
  // Month lengths from March on repeat as 153 days per five months, which the integer division
  // spreads correctly. February is month 11 here: (153 * 11 + 2) / 5 = 337 days precede it.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719,468 days lie between 1 March of year 0 and 1970-01-01; adding 719,163 moves the origin to
  // that of the record form.
  return era * 146097 + doe - 719468 + 719163;
}

// The tests below check raw bytes as well as the access methods. A record starts with a 25-byte
// header; at its Offset each field has a flag byte, 0 for null and 1 for a value, and its data
// starts at Offset + 1.
class RecordBufferTest : public CursorTest {
 protected:
  // Zero bytes mean that every field starts null. The size is the cursor's current one, so a
  // buffer must be made after any change of the field mapping, which can lengthen the record.
  std::vector<uint8_t> NewBuffer(TDataCursor& cursor) {
    return std::vector<uint8_t>(static_cast<size_t>(cursor.GetRecordSize()), 0);
  }

  // The text stored in field `name` ("<null>" when null).
  static std::string Text(TDataCursor& cursor, const std::vector<uint8_t>& record, const std::string& name) {
    // The target has the full DataSize, and the text ends at the first zero or at that size, so a
    // value without a terminator is not read past its end.
    std::vector<char> value(cursor.GetFieldDefinitionByName(name).DataSize, '\0');
    bool blank = false;
    cursor.GetFieldByName(name, record.data(), blank, reinterpret_cast<uint8_t*>(value.data()));
    return blank ? "<null>" : std::string(value.data(), strnlen(value.data(), value.size()));
  }

  // No length is passed along: the field write finds the end of the text by its zero byte. Text
  // with zeros inside, such as UTF-16, has to go through PutField with its own bytes.
  static void PutText(TDataCursor& cursor, std::vector<uint8_t>& record, const std::string& name,
                      const std::string& text) {
    cursor.PutFieldByName(name, record.data(), reinterpret_cast<const uint8_t*>(text.c_str()));
  }
};

// Checks what a string write does to its text. Subtype 0 loses trailing blanks but keeps leading
// ones, subtype 31 keeps both; text beyond the length is cut, and text that ends up empty makes
// the field null.
TEST_F(RecordBufferTest, StringsAreCutTrimmedCasedAndEmptyIsNull) {
  TFieldDefinition upper = Field(3, "Mayus", kFieldTypeString, 0, 10);
  upper.CharCase = fcUpperCase;
  TFieldDefinition lower = Field(4, "Minus", kFieldTypeString, 0, 10);
  lower.CharCase = fcLowerCase;
  TDataCursor& cursor = CreateOpen("Textos", Table({Field(1, "Nombre", kFieldTypeString, 0, 10),
                                                    Field(2, "Fijo", kFieldTypeString, 31, 6), upper, lower}));
  std::vector<uint8_t> record = NewBuffer(cursor);
  const struct {
    const char* field;
    std::string input;
    std::string stored;
  } cases[] = {
      {"Nombre", "", "<null>"},
      {"Nombre", "   ", "<null>"},
      {"Nombre", "abc   ", "abc"},
      {"Nombre", "  abc", "  abc"},
      {"Fijo", "ab  ", "ab  "},
      {"Nombre", "abcdefghijklmno", "abcdefghij"},
      {"Fijo", "abcdefgh", "abcdef"},
      {"Mayus", "a\xF1o", "A\xD1O"},  // Windows-1252 n with tilde
      {"Minus", "\xC1GUILA", "\xE1guila"},
  };
  // One record serves all cases, so each write also has to replace what an earlier case left in
  // the same field.
  for (const auto& c : cases) {
    PutText(cursor, record, c.field, c.input);
    EXPECT_EQ(Text(cursor, record, c.field), c.stored) << c.field << " '" << c.input << "'";
  }
  // The bytes behind a shortened value are zero, not left from before.
  const TFieldDefinition& nombre = cursor.GetFieldDefinitionByName("Nombre");
  // Nombre still holds "abcdefghij" from the last case that wrote it, so this shorter value has
  // eight old letters to clear.
  PutText(cursor, record, "Nombre", "xy");
  // The 11 bytes are the ten characters and the terminator: two letters, then nine zeros.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&record[nombre.Offset + 1]), 11), std::string("xy") + std::string(9, '\0'));
}

TEST_F(RecordBufferTest, WideTextIsKeptByItsLengthNotCutAtItsFirstZeroByte) {
  // The length 4 counts UTF-16 units, not bytes, so the text may take eight bytes.
  TDataCursor& cursor = CreateOpen("Anchos", Table({Field(1, "Ancho", kFieldTypeString, 32, 4)}));
  std::vector<uint8_t> record = NewBuffer(cursor);
  // "A€b  " in UTF-16LE: every other byte of "A" and "b" is zero; the
  // trailing blanks go, the fifth unit is past the length.
  const uint8_t value[] = {'A', 0, 0xAC, 0x20, 'b', 0, ' ', 0, 'z', 0, 0, 0};
  // The cut to four units has to come before the trim. "A€b z" has no trailing blank until the z
  // is gone; trimming first would leave the blank in the field.
  cursor.PutField(1, record.data(), value);
  uint8_t stored[9] = {};
  bool blank = true;
  cursor.GetField(1, record.data(), blank, stored);
  EXPECT_FALSE(blank);
  const uint8_t expected[9] = {'A', 0, 0xAC, 0x20, 'b', 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(stored, expected, sizeof expected));
  // A single blank followed by a zero unit: after the trim nothing is left, so wide text follows
  // the same rule as narrow text and becomes null.
  const uint8_t empty[] = {' ', 0, 0, 0};
  cursor.PutField(1, record.data(), empty);
  // Without a target buffer the call reports only whether the field is null.
  cursor.GetField(1, record.data(), blank);
  EXPECT_TRUE(blank);
}

// Follows the flag byte and the data bytes separately, because the types treat them differently: a
// null integer has its data cleared, while a null BLOB keeps its reference.
TEST_F(RecordBufferTest, OtherTypesNullsAndBlobs) {
  TDataCursor& cursor = CreateOpen("Varios", Table({Field(1, "Activo", kFieldTypeBoolean),
                                                    Field(2, "Codigo", kFieldTypeInteger),
                                                    Field(3, "Notas", kFieldTypeBlob, 22)}));
  std::vector<uint8_t> record = NewBuffer(cursor);
  const TFieldDefinition& activo = cursor.GetFieldDefinition(1);
  const TFieldDefinition& codigo = cursor.GetFieldDefinition(2);
  const TFieldDefinition& notas = cursor.GetFieldDefinition(3);

  const uint8_t seven[2] = {7, 0};
  cursor.PutField(1, record.data(), seven);
  EXPECT_EQ(record[activo.Offset], 1);
  EXPECT_EQ(ReadU16(std::span<const uint8_t>(record), activo.Offset + 1u), 1);  // any true becomes 1

  const uint8_t minus_one[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // The -1 is stored first so that the null write after it has nonzero bytes to clear.
  cursor.PutField(2, record.data(), minus_one);
  cursor.PutField(2, record.data(), nullptr);
  EXPECT_EQ(record[codigo.Offset], 0);
  EXPECT_EQ(ReadI32(std::span<const uint8_t>(record), codigo.Offset + 1u), 0);
  bool blank = false;
  // Starts with nines, so that the zeros expected below can only have come from the record.
  uint8_t value[4] = {9, 9, 9, 9};
  cursor.GetField(2, record.data(), blank, value);
  EXPECT_TRUE(blank);
  EXPECT_EQ(ReadI32(value, 0), 0);  // the data bytes are copied, null or not

  // An open BLOB buffer (negative): empty or not as the caller says. A
  // block number leaves the flag alone; null keeps the bytes.
  cursor.PutField(3, record.data(), minus_one, false, true);
  EXPECT_EQ(record[notas.Offset], 0);
  cursor.PutField(3, record.data(), minus_one, false, false);
  EXPECT_EQ(record[notas.Offset], 1);
  // The flag is 1 from the write before and stays so; on a null field a block number would
  // likewise leave it at 0.
  const uint8_t block[4] = {5, 0, 0, 0};
  cursor.PutField(3, record.data(), block);
  EXPECT_EQ(record[notas.Offset], 1);
  EXPECT_EQ(ReadI32(std::span<const uint8_t>(record), notas.Offset + 1u), 5);
  cursor.PutField(3, record.data(), nullptr);
  EXPECT_EQ(record[notas.Offset], 0);
  EXPECT_EQ(ReadI32(std::span<const uint8_t>(record), notas.Offset + 1u), 5);
  cursor.PutBlobSignature(3, record.data(), false, 77);
  EXPECT_EQ(cursor.GetBlobSignature(3, record.data(), true), 77);
  // Field 2 is an integer: a signature is refused by the field's type, though its number is valid.
  EXPECT_EQ(ErrorOf([&] { cursor.GetBlobSignature(2, record.data(), false); }), NUXTOR_NOTABLOB);
}

// Field number 65535 stands for the record ID and 65534 for the record hash, both kept in the
// header. They read like fields and are not null here.
TEST_F(RecordBufferTest, PseudoFieldsReadTheRecordHeaderAndAreNeverWritten) {
  TDataCursor& cursor = CreateOpen("Pseudo", Table({Field(1, "Codigo", kFieldTypeInteger)}));
  std::vector<uint8_t> record = NewBuffer(cursor);
  TDataCursor::PutRecordID(record.data(), 1234);
  uint8_t id[4] = {};
  bool blank = true;
  cursor.GetField(65535, record.data(), blank, id);
  EXPECT_FALSE(blank);
  EXPECT_EQ(ReadI32(id, 0), 1234);
  const uint8_t other[4] = {1, 0, 0, 0};
  // The write is ignored without an error, so the ID must still be 1234 afterwards.
  cursor.PutField(65535, record.data(), other);
  EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 1234);
  TMD5Digest hash{};
  hash[0] = 0xAB;
  TDataCursor::PutRecordHash(record.data(), hash);
  uint8_t read_hash[16] = {};
  cursor.GetPhysicalField(65534, record.data(), blank, read_hash);
  EXPECT_EQ(read_hash[0], 0xAB);
}

TEST_F(RecordBufferTest, UnknownFieldsRaise9985NamingFieldAndTable) {
  TDataCursor& cursor = CreateOpen("Buscar", Table({Field(1, "Codigo", kFieldTypeInteger)}));
  // Names match without regard to case, and the definition returned keeps the spelling it was
  // created with.
  EXPECT_EQ(cursor.GetFieldDefinitionByName("CODIGO").FieldName, "Codigo");
  EXPECT_TRUE(cursor.FieldExists("codigo"));
  // The whole name must match; a leading part is not enough.
  EXPECT_FALSE(cursor.FieldExists("Cod"));
  std::vector<uint8_t> record = NewBuffer(cursor);
  bool blank = false;
  // Field numbers start at 1 and the table has one field, so these are the values just below and
  // just above the range, and a negative one.
  for (int32_t number : {0, 2, -3}) {
    EXPECT_EQ(ErrorOf([&] { cursor.GetField(number, record.data(), blank); }), NUXTOR_OUTOFRANGE) << number;
  }
  // ErrorOf yields only the error code, so the exception is caught here to see the field and table
  // names it carries.
  try {
    cursor.PutFieldByName("Nombre", record.data(), nullptr);
    FAIL();
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_OUTOFRANGE);
    EXPECT_EQ(error.ErrorFieldName, "Nombre");
    EXPECT_EQ(error.ErrorTableName, "Buscar");
  }
  EXPECT_EQ(ErrorOf([&] { cursor.GetFieldDefinitionByNumber(9); }), NUXTOR_OUTOFRANGE);
  EXPECT_EQ(ErrorOf([&] { cursor.GetPhysicalFieldDefinitionByName("x"); }), NUXTOR_OUTOFRANGE);
}

// Damages a field definition in the file and expects two separate guards: the header check when
// the table opens, and a check at each field access for a cursor that skipped the first.
TEST_F(RecordBufferTest, AFieldPlacedOutsideItsRecordIsDamageNotAnOverflow) {
  CreateOpen("Danada", Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Nombre", kFieldTypeString, 0, 10)}))
      .CloseCursor();
  // The second definition's Offset (byte 172 of it) now points past the
  // 48-byte record.
  std::string bytes = storage_test::ReadWhole(dir_.File("Danada.dat"));
  // The definitions start at byte 512 and take 768 bytes each. Offset 40 itself is inside the
  // record, but the flag byte and 11 data bytes of Nombre would end at 52, past its 48 bytes.
  storage_test::PutU16(bytes, 512 + 768 + 172, 40);
  storage_test::WriteWhole(dir_.File("Danada.dat"), bytes);

  TDataCursor& checked = NewCursor("Danada");
  EXPECT_EQ(ErrorOf([&] { checked.OpenCursor(); }), NUXTOR_HEADERCORRUPT);
  // The failed open must leave the cursor closed, not half open.
  EXPECT_FALSE(checked.GetIsOpen());
  // A repair opens without header checks; the field access still refuses.
  TDataCursor& repair = NewCursor("Danada");
  // Has to be set before OpenCursor, whose header check would otherwise refuse the table.
  repair.SetRepairing(true);
  repair.OpenCursor();
  std::vector<uint8_t> record = NewBuffer(repair);
  bool blank = false;
  std::vector<uint8_t> value(64, 0);
  EXPECT_EQ(ErrorOf([&] { repair.GetField(2, record.data(), blank, value.data()); }), NUXTOR_HEADERCORRUPT);
  EXPECT_EQ(ErrorOf([&] { repair.PutField(2, record.data(), value.data()); }), NUXTOR_HEADERCORRUPT);
  // The access check looks at the field asked for, so an undamaged field of the same table can
  // still be read, as a repair needs.
  EXPECT_EQ(ErrorOf([&] { repair.GetField(1, record.data(), blank, value.data()); }), 0);
}

// Gives each field type a default as text and checks the binary form InitRecord stores. The
// variable index is one less than the field number: fields[13] is field 14.
TEST_F(RecordBufferTest, InitRecordStoresEveryDefault) {
  struct Default {
    TFieldDefinition field;
    const char* text;
  };
  std::vector<Default> defaults = {
      {Field(1, "Entero", kFieldTypeInteger), "42"},
      {Field(2, "Texto", kFieldTypeString, 0, 10), "hola"},
      {Field(3, "Guid", kFieldTypeString, 50, 38), "current_guid"},
      {Field(4, "Fecha", kFieldTypeDate), "2024-02-29"},
      {Field(5, "Hoy", kFieldTypeDate), "CURRENT_DATE"},
      {Field(6, "Hora", kFieldTypeTime), "13:45:30"},
      {Field(7, "Momento", kFieldTypeTimeStamp), "2024-02-29 12:00"},
      {Field(8, "Medianoche", kFieldTypeTimeStamp), "Current_Date"},
      {Field(9, "Activo", kFieldTypeBoolean), "TRUE"},
      {Field(10, "Corto", kFieldTypeSmallInt), "-5"},
      {Field(11, "Palabra", kFieldTypeWord), "65535"},
      {Field(12, "Grande", kFieldTypeLargeInt), "-9000000000"},
      {Field(13, "Real", kFieldTypeFloat), "1.5"},
      {Field(14, "Precio", kFieldTypeBCD), "12.345"},
      {Field(15, "Crudo", kFieldTypeBytes, 0, 4), "x"},
      {Field(16, "SinDefecto", kFieldTypeInteger), ""},
  };
  std::vector<TFieldDefinition> fields;
  for (Default& d : defaults) {
    d.field.Default = d.text;
    fields.push_back(d.field);
  }
  // Must precede the creation of the table, because the default is rounded to these decimals when
  // the record is filled.
  fields[13].Decimals = 2;
  TDataCursor& cursor = CreateOpen("Defectos", Table(fields));
  std::vector<uint8_t> record = NewBuffer(cursor);
  // Fills the buffer with nonzero bytes, so that anything InitRecord fails to set shows up.
  std::memset(record.data(), 0xEE, record.size());
  cursor.InitRecord(record.data());
  EXPECT_EQ(record[0], 0);  // zero-filled first

  // Also expects the field to have a value before it hands out the data behind the flag, so it
  // cannot be used for a field without a default.
  auto data = [&](int32_t n) {
    const TFieldDefinition& f = cursor.GetFieldDefinition(n);
    EXPECT_EQ(record[f.Offset], 1) << f.FieldName;
    return std::span<const uint8_t>(record).subspan(f.Offset + 1u, f.DataSize);
  };
  EXPECT_EQ(ReadI32(data(1), 0), 42);
  EXPECT_EQ(Text(cursor, record, "Texto"), "hola");
  const std::string guid = Text(cursor, record, "Guid");
  // A GUID is 36 characters with its hyphens, plus the two braces.
  ASSERT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  EXPECT_EQ(ReadI32(data(4), 0), kDay20240229);
  const int32_t today = TodayDayNumber();
  const int32_t stored_today = ReadI32(data(5), 0);
  EXPECT_TRUE(stored_today == today || stored_today == today + 1);  // the test may cross midnight
  // Times are milliseconds since midnight: 49,530 seconds give 49,530,000.
  EXPECT_EQ(ReadI32(data(6), 0), (13 * 3600 + 45 * 60 + 30) * 1000);
  // A timestamp is a double holding the day number times 86,400,000 plus the milliseconds of the
  // day. The default may omit the seconds.
  EXPECT_EQ(ReadDouble(data(7), 0), kDay20240229 * 86400000.0 + 12 * 3600000.0);
  EXPECT_EQ(ReadDouble(data(8), 0), stored_today * 86400000.0);
  EXPECT_EQ(ReadU16(data(9), 0), 1);
  EXPECT_EQ(ReadI16(data(10), 0), -5);
  EXPECT_EQ(ReadU16(data(11), 0), 65535);
  EXPECT_EQ(ReadI64(data(12), 0), -9000000000LL);
  EXPECT_EQ(ReadDouble(data(13), 0), 1.5);
  // The currency form is scaled by 10,000: 12.345 rounds to 12.35, hence 123500.
  EXPECT_EQ(TBCDToCurr(ReadTBCD(data(14), 0)), 123500);  // two decimals, half away from zero
  // The text given for a bytes field is not stored: the field counts as having a value, but its
  // data is zero.
  EXPECT_EQ(ReadU32(data(15), 0), 0u);
  const TFieldDefinition& none = cursor.GetFieldDefinition(16);
  EXPECT_EQ(record[none.Offset], 0);
}

// Each case spoils one field of a record that passes, then expects the matching code and field
// name from CheckRecordValidity, or no error at all. Limits are inclusive: age 120 passes and 121
// does not.
TEST_F(RecordBufferTest, ConstraintsRefuseTheFirstBadFieldInOrder) {
  TFieldDefinition required = Field(1, "Codigo", kFieldTypeInteger);
  required.Required = true;
  TFieldDefinition age = Field(2, "Edad", kFieldTypeSmallInt);
  age.Minimum = "0";
  age.Maximum = "120";
  TFieldDefinition name = Field(3, "Nombre", kFieldTypeString, 0, 10);
  // A null string is compared as empty text, which sorts below "B", so an empty name fails. The
  // null age, amount and date skip their limits.
  name.Minimum = "B";
  TFieldDefinition must_be_true = Field(4, "Acepta", kFieldTypeBoolean);
  must_be_true.Minimum = "TRUE";
  TFieldDefinition any = Field(5, "Cualquiera", kFieldTypeBoolean);
  any.Minimum = "FALSE";
  any.Maximum = "TRUE";
  TFieldDefinition amount = Field(6, "Monto", kFieldTypeBCD);
  amount.Decimals = 2;
  amount.Maximum = "100.50";
  TFieldDefinition when = Field(7, "Cuando", kFieldTypeDate);
  when.Minimum = "2000-01-01";
  TDataCursor& cursor = CreateOpen("Reglas", Table({required, age, name, must_be_true, any, amount, when}));

  auto small = [](int16_t v) {
    std::vector<uint8_t> b(2);
    WriteI16(b, 0, v);
    return b;
  };
  auto boolean = [](uint16_t v) {
    std::vector<uint8_t> b(2);
    WriteU16(b, 0, v);
    return b;
  };
  // A record that passes, then one fault at a time.
  auto valid = [&] {
    std::vector<uint8_t> record = NewBuffer(cursor);
    std::vector<uint8_t> code(4);
    WriteI32(code, 0, 1);
    cursor.PutField(1, record.data(), code.data());
    cursor.PutField(3, record.data(), reinterpret_cast<const uint8_t*>("C"));
    // The temporary vector lives until the end of the full statement, so its pointer stays valid
    // for the call.
    cursor.PutField(4, record.data(), boolean(1).data());
    return record;
  };
  std::vector<uint8_t> record = valid();
  EXPECT_EQ(ErrorOf([&] { cursor.CheckRecordValidity(record.data()); }), 0);  // null age, amount, date pass

  // An empty value writes null, except for fields 6 and 7, whose binary forms are built in the
  // loop. Code 0 means the record must pass.
  const struct {
    const char* what;
    int32_t field;
    std::vector<uint8_t> value;
    uint16_t code;
  } cases[] = {
      {"required null", 1, {}, NUXTOR_REQDERR},
      {"age -1", 2, small(-1), NUXTOR_MINVALERR},
      {"age 121", 2, small(121), NUXTOR_MAXVALERR},
      {"age 120", 2, small(120), 0},
      {"name A", 3, {'A', 0}, NUXTOR_MINVALERR},
      {"empty name is checked as empty text", 3, {0}, NUXTOR_MINVALERR},
      {"false below a minimum of true", 4, boolean(0), NUXTOR_MINVALERR},
      {"true within false .. true", 5, boolean(1), 0},
      {"false within false .. true", 5, boolean(0), 0},
      {"amount 100.51", 6, {}, NUXTOR_MAXVALERR},
      {"date 1999-12-31", 7, {}, NUXTOR_MINVALERR},
  };
  for (const auto& c : cases) {
    record = valid();
    std::vector<uint8_t> value = c.value;
    if (c.field == 6) {
      // 1005100 is 100.51 in units of 1/10,000, one cent above the maximum.
      value.assign(34, 0);
      WriteTBCD(value, 0, CurrToTBCD(1005100, 2));
    }
    if (c.field == 7) {
      value.assign(4, 0);
      // This is day 730,119; the minimum, 2000-01-01, is day 730,120.
      WriteI32(value, 0, 693594 + 36525);  // 1999-12-31
    }
    cursor.PutField(c.field, record.data(), value.empty() ? nullptr : value.data());
    // The copy shows that the check leaves the record as it was, whether it passes or raises.
    const std::vector<uint8_t> before = record;
    try {
      cursor.CheckRecordValidity(record.data());
      EXPECT_EQ(c.code, 0) << c.what;
    } catch (const ENUXTOREngineError& error) {
      // A case expecting 0 fails here if anything is raised, since a raised error has a nonzero
      // code.
      EXPECT_EQ(error.ErrorCode, c.code) << c.what;
      EXPECT_EQ(error.ErrorFieldName, cursor.GetFieldDefinition(c.field).FieldName) << c.what;
    }
    EXPECT_EQ(record, before) << c.what;
  }
}

// The boolean argument separates two steps: false fills in the next value without touching the
// table's counter, true also brings the counter up to date. The counter takes the largest value
// used and never falls back.
TEST_F(RecordBufferTest, AutoIncrementValuesAndRecordIDs) {
  TTableCreateParams params = Table({Field(1, "Numero", kFieldTypeInteger, 29), Field(2, "Otro", kFieldTypeInteger, 29)});
  // The last value used is 5, so the first field filled in gets 6.
  params.NewLastAutoIncID = 5;
  TDataCursor& cursor = CreateOpen("Contador", params);
  std::vector<uint8_t> record = NewBuffer(cursor);
  std::vector<uint8_t> hundred(4);
  WriteI32(hundred, 0, 100);
  cursor.PutField(2, record.data(), hundred.data());
  cursor.SetAutoIncFields(record.data(), false);
  uint8_t value[4] = {};
  bool blank = true;
  cursor.GetField(1, record.data(), blank, value);
  EXPECT_FALSE(blank);
  EXPECT_EQ(ReadI32(value, 0), 6);
  cursor.GetField(2, record.data(), blank, value);
  EXPECT_EQ(ReadI32(value, 0), 100);  // a given value stays
  EXPECT_EQ(cursor.GetLastAutoIncID(), 5);  // not counted before the write
  cursor.SetAutoIncFields(record.data(), true);
  // The record holds 6 and 100, and the counter moves to the larger, although 100 was supplied by
  // the caller.
  EXPECT_EQ(cursor.GetLastAutoIncID(), 100);
  EXPECT_EQ(session_->GetSessionLastAutoInc(), 100);

  // At the largest 32-bit value the next one starts again at 1 instead of overflowing to a
  // negative number.
  cursor.SetLastAutoIncID(INT32_MAX);
  std::vector<uint8_t> wrapped = NewBuffer(cursor);
  cursor.SetAutoIncFields(wrapped.data(), false);
  cursor.GetField(1, wrapped.data(), blank, value);
  EXPECT_EQ(ReadI32(value, 0), 1);

  cursor.SetLastRecordID(41);
  cursor.SetRecordID(record.data(), false);
  EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 42);
  EXPECT_EQ(cursor.GetLastRecordID(), 41);
  cursor.SetRecordID(record.data(), true);
  EXPECT_EQ(cursor.GetLastRecordID(), 42);
  cursor.SetLastRecordID(INT32_MAX);
  cursor.SetRecordID(record.data(), false);
  EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 1);
  cursor.SetRecordID(record.data(), true);
  EXPECT_EQ(cursor.GetLastRecordID(), INT32_MAX);  // the larger stays
  // With record IDs suppressed, the ID already in the buffer is kept instead of being replaced by
  // the next one.
  cursor.SetSuppressRecordIDs(true);
  TDataCursor::PutRecordID(record.data(), 777);
  cursor.SetRecordID(record.data(), false);
  EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 777);
}

TEST_F(RecordBufferTest, RecordHashCoversFieldBytesButNotBlobs) {
  TDataCursor& plain = CreateOpen("SinBlob", Table({Field(1, "Codigo", kFieldTypeInteger)}));
  std::vector<uint8_t> record = NewBuffer(plain);
  TDataCursor::PutRecordID(record.data(), 9);  // the header does not count
  const uint8_t one[4] = {1, 0, 0, 0};
  plain.PutField(1, record.data(), one);
  TMD5Digest digest{};
  plain.CalcRecordHash(record.data(), digest);
  // The hash runs from the end of the 25-byte header to the end of the record, so null flags count
  // as well as data.
  EXPECT_EQ(digest, MD5Buffer(record.data() + 25, record.size() - 25));

  TDataCursor& blobs = CreateOpen("ConBlob", Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Foto", kFieldTypeBlob, 26)}));
  std::vector<uint8_t> a = NewBuffer(blobs);
  blobs.PutField(1, a.data(), one);
  std::vector<uint8_t> b = a;
  const uint8_t block[4] = {3, 0, 0, 0};
  // A block number leaves the null flag alone, so a and b differ only in the four bytes of the
  // BLOB reference, and those must not affect the hash.
  blobs.PutField(2, b.data(), block);
  TMD5Digest hash_a{}, hash_b{};
  blobs.CalcRecordHash(a.data(), hash_a);
  blobs.CalcRecordHash(b.data(), hash_b);
  EXPECT_EQ(hash_a, hash_b);
  const uint8_t two[4] = {2, 0, 0, 0};
  // Shows that the hash still reacts to an ordinary field in a table with BLOBs.
  blobs.PutField(1, b.data(), two);
  blobs.CalcRecordHash(b.data(), hash_b);
  EXPECT_NE(hash_a, hash_b);
}

// A mapping reorders the stored fields and appends calculated ones behind the stored record.
// Access goes by position in the mapping, so field 2 is now Doble, whatever its own number 7 says.
TEST_F(RecordBufferTest, CalculatedFieldsOfAMappingFollowTheStoredRecord) {
  TDataCursor& cursor = CreateOpen("Mapa", Table({Field(1, "Codigo", kFieldTypeInteger),
                                                  Field(2, "Nombre", kFieldTypeString, 0, 10)}));
  ASSERT_EQ(cursor.GetRecordSize(), 48);
  // Nombre's definition is copied before the mapping is set; afterwards GetFieldDefinition(2)
  // returns the calculated field.
  std::vector<TFieldDefinition> fields = {cursor.GetFieldDefinition(2), Field(7, "Doble", kFieldTypeInteger),
                                          Field(8, "Texto", kFieldTypeString, 0, 20)};
  fields[1].ExpressionField = true;
  fields[2].ExpressionField = true;
  cursor.SetFieldMapping(fields);
  EXPECT_EQ(cursor.GetFieldCount(), 3);
  EXPECT_TRUE(cursor.GetHasExpressionFields());
  EXPECT_EQ(cursor.GetFieldDefinition(2).Offset, 48);
  EXPECT_EQ(cursor.GetFieldDefinition(3).Offset, 53);
  // The stored record is followed by a flag and four bytes for the integer, then a flag and 21
  // bytes for the string with its terminator: 48 + 5 + 22 = 75.
  EXPECT_EQ(cursor.GetRecordSize(), 48 + 5 + 22);

  std::vector<uint8_t> record = NewBuffer(cursor);
  const uint8_t seven[4] = {7, 0, 0, 0};
  cursor.PutField(2, record.data(), seven);  // only its owner writes it
  EXPECT_EQ(record[48], 0);
  // The fourth argument marks the caller as the owner of the calculated value; without it the
  // write above was ignored.
  cursor.PutField(2, record.data(), seven, true);
  uint8_t value[4] = {};
  bool blank = true;
  cursor.GetField(2, record.data(), blank, value);
  EXPECT_FALSE(blank);
  EXPECT_EQ(ReadI32(value, 0), 7);
  PutText(cursor, record, "Nombre", "ana");  // the stored field, by its logical position
  EXPECT_EQ(Text(cursor, record, "Nombre"), "ana");

  // Calculated fields past 65,534 bytes are refused in 32 bits, and the
  // mapping stays as it was.
  std::vector<TFieldDefinition> huge;
  // Each field takes 1 + 513 bytes, so 130 of them need 66,820. Summed in 16 bits that would wrap
  // to 1,284 and pass as a small record.
  for (uint16_t n = 1; n <= 130; ++n) {
    huge.push_back(Field(n, "C" + std::to_string(n), kFieldTypeString, 0, 512));
    huge.back().ExpressionField = true;
  }
  EXPECT_EQ(ErrorOf([&] { cursor.SetFieldMapping(huge); }), NUXTOR_RECTOOBIG);
  EXPECT_EQ(cursor.GetFieldCount(), 3);
  EXPECT_EQ(cursor.GetRecordSize(), 75);

  // A calculation the cursor cannot evaluate is refused, not guessed.
  const int token = 0;
  fields[1].ExpressionTokens = &token;
  // The mapping itself is accepted; the refusal comes with the next write to a stored field, which
  // sets off the calculation.
  cursor.SetFieldMapping(fields);
  EXPECT_EQ(ErrorOf([&] { PutText(cursor, record, "Nombre", "eva"); }), NUXTOR_UNSUPPORTED);
}

}  // namespace
