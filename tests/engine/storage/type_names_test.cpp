/*
 * Pins the texts that numeric type, optimize level, join and merge codes turn into. Field types
 * run through one table of cases, and a code without a name must give an empty string.
 */
#include "engine/storage/type_names.h"

#include <gtest/gtest.h>

namespace nuxtor {
namespace {

TEST(TypeNames, SqlTypeOfEveryFieldType) {
  struct Case {
    uint16_t type, sub_type;
    uint32_t size;
    uint16_t decimals;
    const char* expected;
  };
  // Text sizes count one more than the printed length, so 41 gives VARCHAR(40), while BYTES and
  // VARBYTES print the size as it is. A sub type can replace the base name, as 29 turns type 6
  // into AUTOINC.
  const Case cases[] = {
      {1, 0, 41, 0, "VARCHAR(40)"}, {1, 31, 11, 0, "CHAR(10)"},  {1, 32, 21, 0, "WIDECHAR(20)"},
      {1, 50, 39, 0, "GUID"},       {2, 0, 4, 0, "DATE"},        {3, 22, 8, 0, "MEMO"},
      {3, 26, 8, 0, "GRAPHIC"},     {3, 0, 8, 0, "BLOB"},        {4, 0, 2, 0, "BOOLEAN"},
      {5, 0, 2, 0, "SMALLINT"},     {6, 29, 4, 0, "AUTOINC"},    {6, 0, 4, 0, "INTEGER"},
      {7, 21, 8, 0, "MONEY"},       {7, 0, 8, 0, "FLOAT"},       {8, 0, 34, 2, "DECIMAL(0,2)"},
      {9, 0, 16, 0, "BYTES(16)"},   {10, 0, 4, 0, "TIME"},       {11, 0, 8, 0, "TIMESTAMP"},
      {12, 0, 2, 0, "WORD"},        {15, 0, 30, 0, "VARBYTES(30)"}, {18, 0, 8, 0, "LARGEINT"},
      {13, 0, 8, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeDataTypeToSQLString(c.type, c.sub_type, c.size, c.decimals), c.expected) << c.type;
  }
}

TEST(TypeNames, PlanTexts) {
  EXPECT_EQ(GetOptimizeLevelText(1), "PARTIALLY-OPTIMIZED");
  EXPECT_EQ(GetOptimizeLevelText(3), "");
  EXPECT_EQ(GetJoinTypeText(2), "LEFT OUTER JOIN");
  EXPECT_EQ(GetJoinTypeText(-1), "");
  // The index is the code itself; 0 and 7 lie just outside the named range.
  const char* merges[] = {"", "UNION", "UNION ALL", "INTERSECT", "INTERSECT ALL", "EXCEPT", "EXCEPT ALL", ""};
  for (int type = 0; type <= 7; ++type) EXPECT_EQ(GetMergeTypeText(type), merges[type]) << type;
}

}  // namespace
}  // namespace nuxtor
