// The inventory documents' rules without a window: the stock check in
// detailed units, the quantity already in a document, the line's detailed
// completion and the charge's status line.
#include <gtest/gtest.h>

#include "documents/framework/detailed_units.h"
#include "documents/framework/document_lines.h"
#include "documents/inventory/cargo_rules.h"
#include "documents/inventory/detailed_stock.h"

namespace {

TEST(CheckDetalladoTest, CountsUnitsAndOpensPackages) {
  // Capacity 12, 2 packages and 5 loose units in stock.
  struct Case {
    const char* name;
    bool detallado;
    const char* paquetes;
    const char* unidades;
    const char* cantidad;
    int clasificacion;
    const char* disponible;
    bool pasa;
  };
  // Counted in units, the stock is 2 x 12 + 5 = 29, less the units in the document. Counted in
  // packages it is 2, less the packages in the document and those opened for loose units: 17 - 5 =
  // 12 opens one, 18 - 5 = 13 opens two and leaves 0. A line passes while its quantity is at most
  // what is available, except that classifications 1 and 2 pass here with less.
  const Case cases[] = {
      // 24 + 5 - 20 = 9 units left.
      {"10 more units refused", true, "0", "20", "10", 0, "9", false},
      {"9 more units accepted", true, "0", "20", "9", 0, "9", true},
      // Loose units beyond the 5 loose in stock open whole packages.
      {"8 loose count 1 package", false, "0", "8", "1", 0, "1", true},
      {"17 loose count 1 package", false, "0", "17", "1", 0, "1", true},
      {"18 loose count 2 packages", false, "0", "18", "1", 0, "0", false},
      {"5 loose open none", false, "1", "5", "1", 0, "1", true},
      {"an assembly is checked", false, "2", "0", "1", 3, "0", false},
      {"a composite always passes", true, "0", "20", "100", 2, "9", true},
      {"classification 1 carries no stock", false, "2", "0", "5", 1, "0", true},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that no field carries over from the one before.
    TDetalladoStockInput in;
    in.Capacity = Curr("12");
    in.Existencia = Curr("2");
    in.ExistenciaDetallada = Curr("5");
    in.Detallado = c.detallado;
    in.Paquetes = Curr(c.paquetes);
    in.Unidades = Curr(c.unidades);
    in.Cantidad = Curr(c.cantidad);
    in.Clasificacion = c.clasificacion;
    const TDetalladoStock out = CheckDetallado(in);
    EXPECT_EQ(out.Disponible, Curr(c.disponible)) << c.name;
    EXPECT_EQ(out.Pasa, c.pasa) << c.name;
  }
  TDetalladoStockInput none;  // capacity 0: loose units never open packages
  none.Capacity = Currency();
  none.Existencia = Curr("3");
  none.Unidades = Curr("50");
  // The 50 loose units leave the 3 packages whole, so a quantity of exactly 3 still passes.
  none.Cantidad = Curr("3");
  EXPECT_TRUE(CheckDetallado(none).Pasa);
}

TEST(DetailedUnitsTest, TheDocumentCountsPackagesAndUnitsApart) {
  TDocumentLines lines;
  auto add = [&](const char* code, const char* quantity, bool detailed, int32_t warehouse, int32_t lot,
                 bool same = false) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = code;
    line->Cantidad = Curr(quantity);
    // With one unit discharged per item, the totals below are plain sums of Cantidad.
    line->CantDescarga = kUno;
    line->VentaDetallada = detailed;
    line->DepositoUpdateS = warehouse;
    line->DetalleItem = lot;
    line->SameNodo = same;
    lines.AddLine(code, line);
  };
  add("P0008", "2", false, 1, 0);
  add("P0008", "14", true, 1, 0);
  add("P0008", "3", true, 1, 0, true);  // being edited: not counted
  add("P0008", "7", true, 2, 0);        // another warehouse
  add("P0008", "4", true, 1, 1);        // another lot
  add("P0001", "9", true, 1, 0);
  EXPECT_EQ(InsideTheListDetallado(lines, "P0008", -1, 1, false), Curr("2"));
  // Lot -1 takes in every lot: 14 of lot 0 and 4 of lot 1 make 18. Asking for lot 0, as the next
  // check does, drops the 4.
  EXPECT_EQ(InsideTheListDetallado(lines, "P0008", -1, 1, true), Curr("18"));
  EXPECT_EQ(InsideTheListDetallado(lines, "P0008", 0, 1, true), Curr("14"));
  EXPECT_EQ(InsideTheListDetallado(lines, "P0008", -1, 2, true), Curr("7"));
  // The combined count must agree with the two separate ones above.
  const TEnLista both = InsideTheListAmbas(lines, "P0008", -1, 1);
  EXPECT_EQ(both.Paquetes, Curr("2"));
  EXPECT_EQ(both.Unidades, Curr("18"));

  RegItemsProducto line;
  line.CostoPrecio = line.CostoReal = Curr("24");
  Currency cost = line.CostoPrecio;
  // With the cost passed in, the cost of the package is spread over its units, 24 / 12 = 2, in
  // both cost fields.
  CompletarLineaDetallada(line, true, Curr("12"), cost);
  EXPECT_EQ(line.CostoPrecio, Curr("2"));
  EXPECT_EQ(line.CostoReal, Curr("2"));
  EXPECT_EQ(line.CantDescarga, kUno);
  EXPECT_TRUE(line.VentaDetallada);
  RegItemsProducto charged;  // the charge's typed cost is per unit already
  charged.CostoPrecio = Curr("2.5");
  // Without the fourth argument nothing is divided: 2.5 stays 2.5, while the detailed mode and the
  // capacity are still set.
  CompletarLineaDetallada(charged, true, Curr("12"));
  EXPECT_EQ(charged.CostoPrecio, Curr("2.5"));
  EXPECT_TRUE(charged.VentaDetallada);
  EXPECT_EQ(charged.Capacity, Curr("12"));
}

TEST(CargoRulesTest, TheStatusLineCostsTheTypedCost) {
  // The third entry keeps a null item, like the closing entry of a document, and must add nothing.
  TDocumentEntries entries(3);
  auto line = [](const char* quantity, const char* cost) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Cantidad = Curr(quantity);
    item->CostoPrecio = Curr(cost);
    item->CostoReal = Curr("99");  // the product's cost plays no part
    return item;
  };
  entries[0].Item = line("2", "5.50");
  entries[1].Item = line("1", "3.25");
  const TCostoStatus status = CargoCostoStatus(entries, 2);
  // 2 x 5.50 + 1 x 3.25 = 14.25. The items label adds up quantities, not lines, so two lines show
  // 2 + 1 = 3.
  EXPECT_EQ(status.Costo, Curr("14.25"));
  EXPECT_EQ(status.LabelCosto, "14.25");
  EXPECT_EQ(status.LabelItems, "Items: 3");
  entries[1].Item = line("0.5", "3.3334");
  EXPECT_EQ(CargoCostoStatus(entries, 2).Costo, Curr("12.6667"));  // 11 + 1.6667
  // 2 + 0.5 is shown with two decimals, where the whole 3 above had none.
  EXPECT_EQ(CargoCostoStatus(entries, 2).LabelItems, "Items: 2.50");
}

}  // namespace
