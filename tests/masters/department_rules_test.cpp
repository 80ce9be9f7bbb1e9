// The department screen's rules without a window: the structure a save may
// keep, the structure put back under products that arrived meanwhile, the
// matrix permission, the products' statistics summed exactly, the printer
// choice, and the seller screen's button captions.
#include "masters/department_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "masters/seller_rules.h"

namespace {

struct TStructureCase {
  const char* Name;
  TDepartmentStructure Given;
  int Message;
  std::optional<bool> Depositos;  // after the check
};

TEST(DepartmentRulesTest, TheStructureIsCheckedInTheRulesOrder) {
  const TStructureCase cases[] = {
      {"composite by batches", {2, 1, false, false, false}, 6, false},
      {"service with serials", {1, 0, false, true, false}, 7, false},
      {"composite with warehouses", {2, 0, true, false, false}, 0, false},
      {"service with warehouses and expiry", {1, 0, true, false, true}, 8, false},
      {"product, average cost, expiry", {0, 0, false, false, true}, 8, false},
      {"product by batches with expiry", {0, 1, true, true, true}, 0, true},
      {"assembly with warehouses", {3, 0, true, false, false}, 0, true},
      {"no controls at all", {}, 0, std::nullopt},
  };
  for (const TStructureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDepartmentStructure s = c.Given;
    EXPECT_EQ(CheckDepartmentStructure(s), c.Message);
    if (c.Message == 0) {
      EXPECT_EQ(s.Depositos, c.Depositos);
    }
  }
}

TEST(DepartmentRulesTest, UnderProductsTheRememberedStructureComesBack) {
  const TDepartmentStructure remembered{0, 0, true, false, false};
  TDepartmentStructure current{0, 1, true, false, true};
  EXPECT_TRUE(RestoreDepartmentStructure(current, remembered));
  EXPECT_EQ(current.ManejoInventario, 0);
  EXPECT_EQ(current.Vencimiento, true);  // not structural: left as typed
  TDepartmentStructure same{0, 0, true, false, true};
  EXPECT_FALSE(RestoreDepartmentStructure(same, remembered));
  // A value never remembered (no such control) is not put back.
  TDepartmentStructure partial{2, 0, false, false, false};
  EXPECT_FALSE(RestoreDepartmentStructure(partial, TDepartmentStructure{}));
}

TEST(DepartmentRulesTest, MatricesAndTheirName) {
  EXPECT_TRUE(DepartmentAllowsMatrices(0));
  EXPECT_TRUE(DepartmentAllowsMatrices(3));
  EXPECT_FALSE(DepartmentAllowsMatrices(1));
  EXPECT_FALSE(DepartmentAllowsMatrices(2));
  EXPECT_TRUE(DepartmentAllowsMatrices(std::nullopt));
  EXPECT_EQ(ReviewMatrixItem("Matriz", "TIPO_DE_COSTO", "Tallas"), "Tallas");
  EXPECT_EQ(ReviewMatrixItem("por matriz", "tipo_de_costo", "Tallas"), "Tallas");
  EXPECT_EQ(ReviewMatrixItem("Lotes", "TIPO_DE_COSTO", "Tallas"), "Lotes");
  EXPECT_EQ(ReviewMatrixItem("Matriz", "EditClasificacion", "Tallas"), "Matriz");
}

TEST(DepartmentRulesTest, TheProductsStatisticsAreSummedExactlyInTheirThirteenColumns) {
  TDepartmentStatistics sum;
  TStatisticsRecord product;
  product.Set(0, 16, 4, 10.5);
  product.Set(1, 3, 12, 2);
  product.Set(0, 0, 13, 99);
  product.Set(2, 5, 0, 0.1);
  for (int i = 0; i < 10; ++i) sum.Add("P" + std::to_string(i), product);
  const TStatisticsRecord result = sum.Result();
  EXPECT_EQ(result.Get(0, 16, 4), 105.0);
  EXPECT_EQ(result.Get(1, 3, 12), 20.0);
  EXPECT_EQ(result.Get(0, 0, 13), 0.0);
  EXPECT_EQ(result.Get(2, 5, 0), 1.0);  // ten binary 0.1s would not make it
  // A figure that is not a number names its product and adds nothing.
  TStatisticsRecord bad;
  bad.Set(1, 1, 1, std::numeric_limits<double>::quiet_NaN());
  try {
    sum.Add("P9999", bad);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("P9999"), std::string::npos);
  }
  EXPECT_EQ(sum.Result().Get(0, 16, 4), 105.0);
  sum.Clear();
  EXPECT_EQ(sum.Result().Get(0, 16, 4), 0.0);
}

TEST(DepartmentRulesTest, AStoredPrinterIsKeptUnlessAnotherIsChosen) {
  const std::vector<std::string> items = DepartmentPrinterItems({"Caja", "Cocina"});
  EXPECT_EQ(items, (std::vector<std::string>{"<Ninguna>", "Caja", "Cocina"}));
  EXPECT_EQ(DepartmentPrinterIndex(items, "Cocina"), 2);
  EXPECT_EQ(DepartmentPrinterIndex(items, "Oficina"), 0);
  // Shown as "<Ninguna>", saved unchanged: the other station's printer stays.
  EXPECT_EQ(DepartmentPrinterToStore(items, 0, 0, "Oficina"), "Oficina");
  EXPECT_EQ(DepartmentPrinterToStore(items, 1, 0, "Oficina"), "Caja");
  EXPECT_EQ(DepartmentPrinterToStore(items, 0, 2, "Cocina"), "<Ninguna>");
  EXPECT_EQ(DepartmentPrinterToStore(items, 0, -1, ""), "<Ninguna>");
}

TEST(DepartmentRulesTest, SellerButtonsTakeTheCommissionName) {
  EXPECT_EQ(SellerButtonCaption(10, "Bonos:", "x"), "Ventas Bonos");
  EXPECT_EQ(SellerButtonCaption(11, "Bonos:", "x"), "Cobranzas Bonos");
  EXPECT_EQ(SellerButtonCaption(12, "Bonos:", "x"), "Bonos por Volúmen");
  EXPECT_EQ(SellerButtonCaption(13, "Bonos:", "x"), "Utilidad Bonos");
  EXPECT_EQ(SellerButtonCaption(9, "Bonos:", "Clientes"), "Clientes");
}

}  // namespace
