/*
 * Checks the arithmetic that turns a field definition into data, record and key sizes. Definitions
 * go through UpdateFieldSize first, and the results are then compared with the size functions and
 * with the stored 16-bit DataSize. Key sizes are built from such fields and tested against the
 * largest size that an index page allows, on both sides of the limit.
 */
#include "engine/cursor/field_sizes.h"

#include <gtest/gtest.h>

#include "engine/storage/error_codes.h"
#include "engine/storage/index_definition.h"
#include "tests/engine/storage/storage_test_helpers.h"

using namespace nuxtor;
using storage_test::ErrorOf;

namespace {

// Type, subtype and length are set before UpdateFieldSize, which derives the stored DataSize from
// them.
TFieldDefinition SizedField(uint8_t type, uint16_t length = 0, uint8_t subtype = 0) {
  TFieldDefinition f;
  f.DataType = type;
  f.SubType = subtype;
  f.Length = length;
  UpdateFieldSize(f);
  return f;
}

TEST(FieldSizesTest, DefaultDataSizeFollowsTheTypeAndSubtype) {
  struct Case {
    uint8_t type, subtype;
    int32_t size;
  };
  const Case cases[] = {
      {kFieldTypeString, 0, 513},    {kFieldTypeString, 31, 513},  {kFieldTypeString, 32, 256},
      {kFieldTypeString, 50, 39},    {kFieldTypeBlob, 22, 513},    {kFieldTypeBytes, 0, 513},
      {kFieldTypeVarBytes, 0, 513},  {kFieldTypeDate, 0, 4},       {kFieldTypeBoolean, 0, 2},
      {kFieldTypeSmallInt, 0, 2},    {kFieldTypeInteger, 29, 4},   {kFieldTypeFloat, 21, 8},
      {kFieldTypeBCD, 0, 34},        {kFieldTypeTime, 0, 4},       {kFieldTypeTimeStamp, 0, 8},
      {kFieldTypeWord, 0, 2},        {kFieldTypeLargeInt, 0, 8},   {13, 0, 0},
  };
  // The type is printed as an int because a uint8_t would be streamed as a character. Type 13 in
  // the table has no default size and yields 0.
  for (const Case& c : cases) EXPECT_EQ(GetDefaultDataSize(c.type, c.subtype), c.size) << int{c.type};
}

// Sizes past 16 bits are counted, not wrapped; the stored DataSize is held
// at its largest value so a record-length check still refuses the field.
TEST(FieldSizesTest, LargeFieldsAreNeverWrapped) {
  const TFieldDefinition wide = SizedField(kFieldTypeString, 40000, kWideStringSubType);
  // 40,000 two-byte characters plus one byte make 80,001, and the record adds a flag byte for
  // 80,002. Wrapped to 16 bits the size would read 14,465, small enough to slip through a length
  // check.
  EXPECT_EQ(CalculateFieldDataSize(wide), 80001);
  EXPECT_EQ(GetFieldRecordSize(wide), 80002);
  EXPECT_EQ(wide.DataSize, 65535);
  const TFieldDefinition text = SizedField(kFieldTypeString, 65535);
  // The string's extra byte takes 65,535 to 65,536, which would wrap to 0 in 16 bits.
  EXPECT_EQ(CalculateFieldDataSize(text), 65536);
  EXPECT_EQ(text.DataSize, 65535);
  const TFieldDefinition bytes = SizedField(kFieldTypeBytes, 65535);
  EXPECT_EQ(GetFieldRecordSize(bytes), 65536);
  // 100 fields of 30,000 bytes: the running total stays exact.
  int64_t total = 25;
  for (int i = 0; i < 100; ++i) total += GetFieldRecordSize(SizedField(kFieldTypeBytes, 30000));
  // 25 + 100 × 30,001 is 3,000,125, where 25 stands for the bytes ahead of the first field.
  EXPECT_EQ(total, 25 + 100 * 30001);
}

TEST(FieldSizesTest, KeySizesAndTheirLimits) {
  const TFieldDefinition integer = SizedField(kFieldTypeInteger);
  const TFieldDefinition decimal = SizedField(kFieldTypeBCD);
  const TFieldDefinition text = SizedField(kFieldTypeString, 20);
  // A key column is one flag byte plus its value: 1 + 4 for the integer, 1 + 8 for the BCD column,
  // and 1 + 20 + 1 for the string.
  EXPECT_EQ(GetKeyFieldSize(1, &integer), 5);
  EXPECT_EQ(GetKeyFieldSize(2, &decimal), 9);
  EXPECT_EQ(GetKeyFieldSize(3, &text), 22);
  // The record ID and hash key columns have fixed sizes and need no field definition, hence the
  // null pointer.
  EXPECT_EQ(GetKeyFieldSize(kRecordIDKeyField, nullptr), 5);
  EXPECT_EQ(GetKeyFieldSize(kRecordHashKeyField, nullptr), 17);
  EXPECT_EQ(GetKeySize(5, true), 5);
  EXPECT_EQ(GetKeySize(5, false), 9);

  EXPECT_EQ(GetMaxKeyFieldsSize(1024), 337);
  EXPECT_EQ(GetMaxKeyFieldsSize(16384), 4106);
  struct Case {
    int32_t size, page_size;
    uint16_t error;
  };
  // Each limit is tried at its last accepted size and one byte above. The 32,768-byte page has the
  // same 4,106 limit as the 16,384-byte one, and a size of 0 is refused too.
  const Case cases[] = {{337, 1024, 0}, {338, 1024, NUXTOR_INVALIDKEY}, {0, 1024, NUXTOR_INVALIDKEY},
                        {4106, 32768, 0}, {4107, 32768, NUXTOR_INVALIDKEY}};
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { CheckKeyFieldsSize(c.size, c.page_size, "ByName", "customers", "db"); }), c.error)
        << c.size << " on " << c.page_size;
  }
  // The exception itself is caught here because the index and table names it carries are checked,
  // not only its code.
  try {
    CheckKeyFieldsSize(338, 1024, "ByName", "customers", "db");
    FAIL();
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorIndexName, "ByName");
    EXPECT_EQ(error.ErrorTableName, "customers");
  }
}

}  // namespace
