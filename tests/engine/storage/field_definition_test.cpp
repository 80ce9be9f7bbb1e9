#include "engine/storage/field_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nuxtor;

namespace {

TEST(FieldDefinition, StoredFormKeepsOnlyTheStoredFieldsAndCutsLongTexts) {
  TFieldDefinition d;
  d.FieldNum = 3;
  d.FieldName = std::string(70, 'N');
  d.DataType = 1;
  d.Length = 20;
  d.DataSize = 21;
  d.Offset = 30;
  d.Compression = 6;
  d.Hidden = true;
  d.ExpressionField = true;
  d.FieldOrigin = "orders.Name";
  d.FieldPos = 9;
  std::vector<uint8_t> area(768, 0xEE);
  PackFieldDefinition(d, area.data(), TFieldPacking::Stored);
  EXPECT_EQ(area[2], 60);     // name cut to its capacity
  EXPECT_EQ(area[479], 6);    // compression
  EXPECT_EQ(area[485], 1);    // hidden
  EXPECT_EQ(area[480], 0);    // expression flag not stored
  EXPECT_EQ(area[486], 0);    // nor the origin
  EXPECT_EQ(area[767], 0);    // reserved bytes zero

  const TFieldDefinition stored = UnpackFieldDefinition(area.data(), TFieldPacking::Stored);
  EXPECT_EQ(stored.FieldName, std::string(60, 'N'));
  EXPECT_EQ(stored.Offset, 30);
  EXPECT_FALSE(stored.ExpressionField);
  EXPECT_EQ(stored.FieldPos, 0);

  PackFieldDefinition(d, area.data(), TFieldPacking::Complete);
  area[63] = 200;  // a description length beyond its capacity is cut, not trusted
  const TFieldDefinition complete = UnpackFieldDefinition(area.data(), TFieldPacking::Complete);
  EXPECT_EQ(complete.FieldOrigin, "orders.Name");
  EXPECT_EQ(complete.FieldPos, 9);
  EXPECT_TRUE(complete.ExpressionField);
  EXPECT_EQ(complete.Description.size(), 100u);
}

}  // namespace
