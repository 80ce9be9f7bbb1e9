// The product screen's rules without display: department changes, matrix
// cells, department margins, codes, the initial-stock cost and the check of
// a new product's costs.
#include "masters/product_rules.h"

#include <gtest/gtest.h>

#include "core/matrix_cells.h"
#include "masters/auto_code.h"
#include "masters/product_store.h"

namespace {

// Builds settings from the fields that the comparison rules look at; the defaults mean no
// warehouses, no serials and classification 0.
TDepartmentSettings Department(const char* code, int cost_kind, bool warehouses = false, bool serials = false,
                               int classification = 0) {
  TDepartmentSettings d;
  d.Codigo = code;
  d.TipoCosto = cost_kind;
  d.Depositos = warehouses;
  d.Seriales = serials;
  d.TipoProducto = classification;
  return d;
}

// A change is compatible when the cost kind and warehouses match, no serials are lost and the old
// department is not of kind 2. Operation 2 snaps back when it is not, operation 1 clears and
// applies, and 0 and 3 apply either way.
TEST(ProductRulesTest, DepartmentChanges) {
  const TDepartmentSettings d0 = Department("D0", 0), d1 = Department("D1", 1), d0b = Department("D0B", 0);
  const TDepartmentSettings m = Department("M", 2), m2 = Department("M2", 2);
  struct Case {
    int operation;
    TDepartmentSettings from, to;
    TDepartmentChange expected;
  };
  const Case cases[] = {
      {2, d0, d1, TDepartmentChange::SnapBack},
      {2, d0, d0b, TDepartmentChange::Apply},
      {1, d0, d1, TDepartmentChange::ClearAndApply},
      {0, d0, d1, TDepartmentChange::Apply},
      {3, d0, d1, TDepartmentChange::Apply},
      // From a matrix, never compatible, even to the same settings.
      {2, m, m2, TDepartmentChange::SnapBack},
      {1, m, m2, TDepartmentChange::ClearAndApply},
      // Warehouses must match; serials may be added, not dropped.
      {2, d0, Department("W", 0, true), TDepartmentChange::SnapBack},
      {2, Department("S", 0, false, true), d0b, TDepartmentChange::SnapBack},
      {2, d0, Department("S", 0, false, true), TDepartmentChange::Apply},
      {2, m, m, TDepartmentChange::Apply},  // the same department
  };
  for (const Case& c : cases) {
    // Names the pair and the mode in a failure, since the cases share one assertion.
    SCOPED_TRACE(c.from.Codigo + " -> " + c.to.Codigo + " in mode " + std::to_string(c.operation));
    EXPECT_EQ(OnDepartmentChange(c.operation, c.from, c.to), c.expected);
  }
  // The save's check compares with what was loaded, classification too.
  EXPECT_TRUE(DepartmentKeepsLoaded(d0, d0b));
  EXPECT_FALSE(DepartmentKeepsLoaded(d0, Department("C", 0, false, false, 2)));
  // Stricter than the check above: adding serials is allowed when the department is chosen, but
  // here it counts as a difference from what was loaded.
  EXPECT_FALSE(DepartmentKeepsLoaded(d0, Department("S", 0, false, true)));
  EXPECT_EQ(DepartmentRefusalText(),
            "La modificación hecha en Departamentos  no es permitida, revise la configuración de Departamentos .");
  EXPECT_EQ(NoWarehousesText(), "No existen Depositos  creados.");
}

TEST(ProductRulesTest, MatrixCellsAndMargins) {
  // The first axis is the outer loop, so all cells of "a" come before those of "b". With one axis
  // empty the other's values stand alone, without a slash.
  EXPECT_EQ(MatrixCellTitles({"a", "b"}, {"c", "d"}), (std::vector<std::string>{"a/c", "a/d", "b/c", "b/d"}));
  EXPECT_EQ(MatrixCellTitles({"S", "M", "L"}, {}), (std::vector<std::string>{"S", "M", "L"}));
  EXPECT_EQ(MatrixCellTitles({}, {"Rojo"}), (std::vector<std::string>{"Rojo"}));
  EXPECT_EQ(MatrixDescription("Tallas", "Colores"), "Tallas/Colores");
  EXPECT_EQ(MatrixDescription("Tallas", ""), "Tallas");
  // Blank lines are dropped, and a last line without a line end still counts.
  EXPECT_EQ(AxisValues("S\r\nM\r\n\r\nL"), (std::vector<std::string>{"S", "M", "L"}));

  TDepartmentSettings d;
  d.Margins = {Curr("30"), Curr("12.5"), Curr("0"), Curr("0"), Curr("0"), Curr("0")};
  // Bit 0 belongs to margin index 0, so only the 30 is a percentage. Margin texts drop trailing
  // zeros, giving "30%" and "12.5".
  d.IndexPorcent = 1;  // price 1 in percent
  EXPECT_EQ(DepartmentMargin(d, 0).Text, "30%");
  EXPECT_TRUE(DepartmentMargin(d, 0).Percent);
  EXPECT_EQ(DepartmentMargin(d, 1).Text, "12.5");
  EXPECT_FALSE(DepartmentMargin(d, 1).Percent);
}

TEST(ProductRulesTest, Codes) {
  EXPECT_EQ(ProductCodeLength(0), 10);  // a code edit without a maximum
  EXPECT_EQ(ProductCodeLength(15), 15);
  // The number after the letter, 5, goes up by one and is filled with zeros to 10 places. The old
  // "P" is not kept, because the prefix passed is empty.
  EXPECT_EQ(NextAutoCode(std::string("P0005"), "", 10, true, 1), "0000000006");  // the preview
  EXPECT_EQ(ProductCodePrefix("AB", 10), "AB");
  // Two letters leave eight of the ten places for the number.
  EXPECT_EQ(AutoCodeFromNumber(1, ProductCodePrefix("AB", 10), 10, true), "AB00000001");
  EXPECT_EQ(ProductCodePrefix("ABCDEFGH", 10), "");  // two characters left: dropped
  // Seven letters leave three places for the number, which is still enough to keep the prefix.
  EXPECT_EQ(ProductCodePrefix("ABCDEFG", 10), "ABCDEFG");
  EXPECT_EQ(FillCodigoCeros("123", 10), "0000000123");

  bool hide = false;
  // Button 9 is visible with either character; the character only sets the hide flag, '0' to true
  // and '1' to false.
  EXPECT_TRUE(UserButtonVisible(9, '0', false, hide));
  EXPECT_TRUE(hide);
  EXPECT_TRUE(UserButtonVisible(9, '1', false, hide));
  EXPECT_FALSE(hide);
  EXPECT_FALSE(UserButtonVisible(18, '1', false, hide));
  // Button 18 also depends on the boolean, while button 13 follows the character whatever the
  // boolean says.
  EXPECT_TRUE(UserButtonVisible(18, '1', true, hide));
  EXPECT_FALSE(UserButtonVisible(13, '0', true, hide));
  EXPECT_TRUE(UserButtonVisible(13, '1', false, hide));
}

// The initial cost is the total cost of the stock plus the detail units at their own cost: 240 + 6
// × 2 = 252. The second figure is the total without the detail units.
TEST(ProductRulesTest, InitialStockCost) {
  // Capacity 12, 10 units at 24.00, 6 detail units: d = 24 / 12 = 2.
  TStockFigures stock;
  stock.Existencia = Curr("10");
  stock.Detallada = Curr("6");
  stock.TotalCostoInv = Curr("240");
  // 240 / 10 is also 24, so the unit cost is the same whichever way it is obtained, and both
  // settings must agree.
  for (bool list : {true, false}) {
    const TInitialCost cost = InitialCost(stock, Curr("12"), list, Curr("24"));
    EXPECT_EQ(cost.CostoInicialInv, Curr("252")) << list;
    EXPECT_EQ(cost.InventarioInicialCosto, Curr("240")) << list;
  }
  // No stock or no capacity: the divisions give 0, never a failure.
  stock.Existencia = Curr("0");
  // With a unit cost or capacity that cannot be divided, a detail unit costs 0 and only the total
  // of 240 is left.
  EXPECT_EQ(InitialCost(stock, Curr("12"), true, Curr("24")).CostoInicialInv, Curr("240"));
  stock.Existencia = Curr("10");
  EXPECT_EQ(InitialCost(stock, Curr("0"), false, Curr("24")).CostoInicialInv, Curr("240"));
}

// The checks on one object build on each other, so each one depends on the fields set before it.
TEST(ProductRulesTest, IncludeCosts) {
  TIncludeCosts in;
  // All figures are zero by default, which counts as missing.
  EXPECT_TRUE(CheckIncludeCosts(in).Missing);
  in.CostoPromedio = Curr("5");
  EXPECT_FALSE(CheckIncludeCosts(in).OpenEditor());
  in.CostoPromedio = Curr("0");
  // With every cost at zero, the exemption of price 1 is enough on its own.
  in.Exempt1 = true;
  EXPECT_FALSE(CheckIncludeCosts(in).Missing);
  in.HideCostos = true;  // hidden costs: only price 1 counts
  EXPECT_TRUE(CheckIncludeCosts(in).Missing);
  // The exemption no longer helps once costs are hidden; an amount in price 1 does.
  in.SinImpuesto1 = Curr("7");
  EXPECT_FALSE(CheckIncludeCosts(in).Missing);
  in.Impuesto1 = in.Impuesto2 = true;
  in.Tax1 = Curr("16");
  // Both taxes are switched on but the second rate is still 0, so it does not count as two rates.
  EXPECT_FALSE(CheckIncludeCosts(in).TwoRates);
  in.Tax2 = Curr("2");
  EXPECT_TRUE(CheckIncludeCosts(in).TwoRates);
  // Cost kind 1 is judged by its lots: none is missing, one is enough, although the cost figures
  // stay at zero.
  TIncludeCosts lots;
  lots.CostKind = 1;
  EXPECT_TRUE(CheckIncludeCosts(lots).Missing);
  lots.LotCount = 1;
  EXPECT_FALSE(CheckIncludeCosts(lots).Missing);
  TIncludeCosts other;
  // For kind 3 the editor stays closed even with every figure at zero.
  other.CostKind = 3;
  EXPECT_FALSE(CheckIncludeCosts(other).OpenEditor());
}

}  // namespace
