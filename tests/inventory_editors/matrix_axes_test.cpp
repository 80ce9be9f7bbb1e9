// A category's size and colour axes: the stored bytes, written and read
// back, the rules a typed value passes, and the cells the axes give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/matrix_cells.h"

namespace {

using AxisValues = std::vector<std::string>;

TEST(MatrixAxesTest, StoredBytesAreWindows1252ValuesEachEndedByCrLf) {
  struct Case {
    AxisValues values;
    std::string bytes;
  } cases[] = {
      {{"S", "M", "L"}, std::string("\x53\x0D\x0A\x4D\x0D\x0A\x4C\x0D\x0A")},
      {{"Niño"}, std::string("\x4E\x69\xF1\x6F\x0D\x0A")},
      {{"Talla €"}, std::string("Talla \x80\r\n")},
      {{}, std::string()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeAxis(c.values), c.bytes);
    EXPECT_EQ(DecodeAxis(c.bytes), c.values);
  }
  // Read leniently: a last value without its line end, bare LF, empty lines.
  EXPECT_EQ(DecodeAxis("S\nM\r\n\r\nL"), (AxisValues{"S", "M", "L"}));
}

TEST(MatrixAxesTest, TypedValuesFollowTheAxisRules) {
  const AxisValues axis = {"ml", "Niño"};
  struct Case {
    const char* typed;
    const char* added;  // nullptr: refused
  } cases[] = {
      {"m,l", nullptr},           // "ml" is there already
      {"ML", nullptr},            // case-blind
      {"NIÑO", nullptr},          // accented letters too
      {"x,l", "xl"},              // commas dropped
      {",,", nullptr},            // nothing left
      {"", nullptr},
      {"中", nullptr},            // Windows-1252 cannot hold it: no "?" stored
      {"a\r\nb", nullptr},        // a line break would split the list
      {"1234567890123456789012345678901234", "123456789012345678901234567890"},  // 30 at most
      {"Señoría", "Señoría"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> added = AxisValueToAdd(axis, c.typed);
    if (c.added == nullptr) {
      EXPECT_FALSE(added.has_value()) << c.typed;
    } else {
      EXPECT_EQ(added.value_or("<refused>"), c.added) << c.typed;
    }
  }
  EXPECT_EQ(FindAxisValue(axis, "M,L"), 0);
  EXPECT_EQ(FindAxisValue(axis, "niño"), 1);
  EXPECT_EQ(FindAxisValue(axis, "S"), -1);
}

TEST(MatrixAxesTest, CellsAreXMajor) {
  EXPECT_EQ(MatrixCellTitles({"S", "M"}, {"Rojo", "Azul"}), (AxisValues{"S/Rojo", "S/Azul", "M/Rojo", "M/Azul"}));
  EXPECT_EQ(MatrixCellTitles({"S", "M"}, {}), (AxisValues{"S", "M"}));
  EXPECT_EQ(MatrixCellTitles({}, {"Rojo"}), (AxisValues{"Rojo"}));
  EXPECT_TRUE(MatrixCellTitles({}, {}).empty());
}

}  // namespace
