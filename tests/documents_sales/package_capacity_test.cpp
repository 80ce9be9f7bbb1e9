// The package pick list's rows and what the sales line takes from it.
#include <gtest/gtest.h>

#include "documents/sales/package_capacity.h"
#include "tests/core/core_fixture.h"

namespace {

using PackageCapacityTest = CoreTest;

TEST_F(PackageCapacityTest, RowsAndChoice) {
  const std::vector<TNodoCapacity> rows = LoadCapacidad(Curr("12"));
  ASSERT_EQ(rows.size(), 250u);
  EXPECT_EQ(CantidadText(rows[0]), "001");
  EXPECT_EQ(CapacidadText(rows[0]), "        12.000");
  EXPECT_EQ(CantidadText(rows[249]), "250");
  EXPECT_EQ(CapacidadText(rows[249]), "      3000.000");

  const std::vector<TNodoCapacity> halves = LoadCapacidad(Curr("0.5"));
  EXPECT_EQ(CapacidadText(halves[2]), "         1.500");
  // Enter on row 5 keeps origin 0: five packages; origin 1 takes 2.5.
  EXPECT_EQ(ChosenQuantity(halves, 4, 0), Curr("5"));
  EXPECT_EQ(ChosenQuantity(halves, 4, 1), Curr("2.5"));
  EXPECT_EQ(ChosenQuantity(halves, -1, 0), Curr("0"));
}

}  // namespace
