/*
 * Checks the rules behind the sales and purchases filter without opening a window. A context gives
 * the side, the mode, the series and the currency setting. The model built from it answers which
 * rows, groups and criteria are offered. Choosing a group then changes what else is available, so
 * the order of the calls matters in those tests. The last test covers the reading of typed hours,
 * which is a separate function with no state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reports/sales_filter_model.h"

namespace {

using ::testing::ElementsAre;
using R = TSalesFilterRow;

TEST(SalesFilterModelTest, TheModeFlagsBySideAndMode) {
  struct Case {
    bool Compras;
    int Mode;
    const char* Flags;  // HideCategorias, HideGroups, HideZonas, HideAutorizados, ActivarSeries, HideProveedores
  };
  // Sales modes 0 and 3 are the ones here that turn the series on, the fifth digit. Purchases give
  // 100000 in mode 0 and 100001 in mode 100, so the difference between the two is the hidden
  // supplier.
  const Case cases[] = {{false, 0, "100010"}, {false, 1, "011100"}, {false, 2, "000000"}, {false, 3, "100010"},
                        {false, 4, "110101"}, {true, 4, "110000"},  {true, 0, "100000"},  {true, 5, "110000"},
                        {true, 100, "100001"}, {true, 101, "011101"}, {true, 102, "000001"}};
  for (const Case& c : cases) {
    const TSalesFilterFlags f = SalesFilterFlags(c.Compras, c.Mode);
    std::string flags;
    // This order must match the order of the digits in Flags, or the table would be compared with
    // the wrong flags.
    for (const bool on : {f.HideCategorias, f.HideGroups, f.HideZonas, f.HideAutorizados, f.ActivarSeries,
                          f.HideProveedores})
      flags += on ? '1' : '0';
    EXPECT_EQ(flags, c.Flags) << (c.Compras ? "compras " : "ventas ") << c.Mode;
  }
}

// Walks the rows in the order of their values, so the expected lists must follow the enumeration
// and not the screen.
std::vector<R> Visible(const TSalesFilterModel& model) {
  std::vector<R> rows;
  for (int i = 0; i < kSalesFilterRows; ++i)
    if (model.RowVisible(static_cast<R>(i))) rows.push_back(static_cast<R>(i));
  return rows;
}

TEST(SalesFilterModelTest, SalesModeZeroOffersTheSeriesWithAllChosen) {
  TSalesFilterContext context;
  context.SeriesKeys = {"A"};  // SSistema holds two records
  TSalesFilterModel model(context);
  EXPECT_EQ(model.Caption(), "Filtro Operaciones de Ventas");
  EXPECT_THAT(Visible(model), ElementsAre(R::Cliente, R::Autorizado, R::Deposito, R::Vendedor, R::Zonas,
                                          R::Tarjetas, R::Serie));
  EXPECT_THAT(model.SeriesItems(), ElementsAre("<Ninguna>", "A", "Todas"));
  // One key gives three items, with "<Ninguna>" before it and "Todas" after it. Index 2 is
  // therefore "Todas".
  EXPECT_EQ(model.SeriesChosen(), 2);
  EXPECT_EQ(model.RowLabel(R::Cliente), "Clientes : ");
  // The numbers are group tags, not positions. 8, 10 and 11 are not offered here, so tag 9 is the
  // eighth button.
  EXPECT_THAT(model.OfferedGroups(), ElementsAre(1, 2, 3, 4, 5, 6, 7, 9, 12));
  // The second column starts after the third button shown.
  EXPECT_EQ(model.GroupColumn(3), 0);
  EXPECT_EQ(model.GroupColumn(4), 1);
  EXPECT_EQ(model.Criteria().size(), 7u);

  // One SSistema record: "<Ninguna>" only, and no series row.
  context.SeriesKeys.clear();
  const TSalesFilterModel single(context);
  EXPECT_FALSE(single.RowVisible(R::Serie));
  EXPECT_THAT(single.SeriesItems(), ElementsAre("<Ninguna>"));
  EXPECT_EQ(single.SeriesChosen(), 0);
}

TEST(SalesFilterModelTest, PurchasesAndInventoryOperations) {
  TSalesFilterContext purchases;
  purchases.Compras = true;
  purchases.ManageMonedas = true;
  TSalesFilterModel model(purchases);
  EXPECT_EQ(model.Caption(), "Filtro Operaciones de Compras");
  EXPECT_THAT(Visible(model), ElementsAre(R::Proveedor, R::Deposito));
  EXPECT_EQ(model.GroupCaption(7), "Proveedores");
  EXPECT_THAT(model.Criteria(), ElementsAre("Sin Ordenar", "Monto Compras", "Descuentos Compras",
                                            "Saldo Pendiente", "No.Operaciones"));
  model.ActivarOtros(true, true);
  EXPECT_THAT(model.OfferedGroups(), ElementsAre(1, 2, 3, 4, 7, 10, 11));

  TSalesFilterContext operations = purchases;
  // Mode 100 hides the supplier, as the flags table shows, which leaves the warehouse as the one
  // visible row of the two that purchases had.
  operations.Mode = 100;
  TSalesFilterModel inventory(operations);
  inventory.ActivarOtros(false, false);  // the inventory-operations launcher
  EXPECT_THAT(Visible(inventory), ElementsAre(R::Deposito));
  EXPECT_THAT(inventory.OfferedGroups(), ElementsAre(1, 2, 3, 4));
}

TEST(SalesFilterModelTest, DetailingEachTransactionHidesTheCriterionAndTheSubtotals) {
  TSalesFilterModel model{TSalesFilterContext{}};
  model.ChooseGroup(6);
  EXPECT_TRUE(model.SubtotalsEnabled());
  model.SetSubtotals(true);
  EXPECT_TRUE(model.Subtotals());
  EXPECT_TRUE(model.CriterionVisible());
  // Group 1 does more than disable the subtotals: it also unticks the box set above and hides the
  // criterion.
  model.ChooseGroup(1);
  EXPECT_FALSE(model.SubtotalsEnabled());
  EXPECT_FALSE(model.Subtotals());
  EXPECT_FALSE(model.CriterionVisible());
  // These tags refuse subtotals as group 1 does, but keep the criterion.
  for (const int tag : {2, 9, 10}) {
    model.ChooseGroup(tag);
    EXPECT_FALSE(model.SubtotalsEnabled()) << tag;
    EXPECT_TRUE(model.CriterionVisible()) << tag;
  }
  // The previous loop ended with the subtotals disabled, so the first step also proves that they
  // come back.
  for (const int tag : {3, 4, 5, 7, 8, 11, 12}) {
    model.ChooseGroup(tag);
    EXPECT_TRUE(model.SubtotalsEnabled()) << tag;
  }
}

}  // namespace

#include "reports/report_hours.h"

namespace {

TEST(NormalizeHoraTest, HoursAndMinutesAreReadAndBounded) {
  // Parts above the limit are capped, so 25:70 becomes 12:59. A part that is not a whole number
  // counts as zero, as in ab:3, 7.5 and 09:x1, a missing part is zero too, and single digits are
  // padded.
  const std::pair<const char*, const char*> cases[] = {
      {"25:70", "12:59"}, {"ab:3", "00:03"}, {"04:00", "04:00"}, {"4", "04:00"},
      {"", "00:00"},      {"12:60", "12:59"}, {"7.5", "00:00"}, {"09:x1", "09:00"}};
  for (const auto& [typed, shown] : cases) EXPECT_EQ(NormalizeHora(typed), shown) << typed;
}

}  // namespace
