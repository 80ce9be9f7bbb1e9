/*
 * Checks two rules that depend on the field type: how many bytes a value takes in a record and in
 * an index key, and which texts are accepted as constants.
 */
#include "engine/storage/field_types.h"

#include <gtest/gtest.h>

using namespace nuxtor;

namespace {

TEST(FieldTypesTest, SizesAndConstantsFollowTheType) {
  struct SizeCase {
    uint8_t type, subtype;
    uint16_t length, data_size;
    int32_t indexed;
  };
  // A string takes one byte more than its length, 10 + 1 = 11, and with subtype 32 two bytes per
  // character, 2 x 10 + 1 = 21. A decimal takes 34 bytes in the record but 8 in a key.
  const SizeCase sizes[] = {
      {kFieldTypeString, 0, 10, 11, 11},  {kFieldTypeString, 32, 10, 21, 21}, {kFieldTypeDate, 0, 0, 4, 4},
      {kFieldTypeBlob, 22, 0, 8, 8},      {kFieldTypeBoolean, 0, 0, 2, 2},    {kFieldTypeBCD, 0, 0, 34, 8},
      {kFieldTypeBytes, 0, 20, 20, 20},   {kFieldTypeTimeStamp, 0, 0, 8, 8},  {kFieldTypeLargeInt, 0, 0, 8, 8},
  };
  for (const SizeCase& c : sizes) {
    TFieldDefinition f;
    f.DataType = c.type;
    f.SubType = c.subtype;
    f.Length = c.length;
    UpdateFieldSize(f);
    EXPECT_EQ(f.DataSize, c.data_size) << int{c.type};
    EXPECT_EQ(GetIndexedSize(f), c.indexed) << int{c.type};
  }
  struct TextCase {
    const char* text;
    uint8_t type;
    bool valid;
  };
  // 70000 exceeds the 16-bit limit of 32,767 but fits an INTEGER.
  const TextCase texts[] = {
      {"", kFieldTypeBlob, true},          {"x", kFieldTypeBlob, false},
      {"anything", kFieldTypeString, true}, {"current_date", kFieldTypeDate, true},
      {"2026-02-30", kFieldTypeDate, false}, {"CURRENT_TIME", kFieldTypeTimeStamp, true},
      {"70000", kFieldTypeSmallInt, false}, {"70000", kFieldTypeInteger, true},
      {"-1", kFieldTypeWord, false},        {"1.5", kFieldTypeFloat, true},
  };
  for (const TextCase& c : texts) EXPECT_EQ(VerifyBasicExpression(c.text, c.type), c.valid) << c.text;
}

}  // namespace
