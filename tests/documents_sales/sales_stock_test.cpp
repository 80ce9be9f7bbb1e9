// The stock rules of a sale: quantities in the document, the quantity
// check at acceptance with packages and loose units, the minimum-stock
// warning, lines cut to the stock when taken from an earlier document,
// consumed source lines and products built outside the entry row.
#include <gtest/gtest.h>

#include "documents/framework/document_lines.h"
#include "documents/sales/sales_stock.h"
#include "tests/core/core_fixture.h"

namespace {

// Checks the stock arithmetic of a sale on lines and input structs built in memory. InsideTheList
// and InsideCompuesto add up what the document already holds; the acceptance checks take such sums
// as input fields, which the tests fill by hand. CheckExistenciaItems and PuedeIncluirElProducto
// only judge a quantity, while OkChequeo rewrites the line it is given and IsOrdenCompra also
// answers through two output flags. Lines made here carry DetalleItem -1, meaning no variant, and
// count one unit per quantity unless told otherwise.
std::shared_ptr<RegItemsProducto> StockItem(const char* code, const char* quantity, int32_t warehouse = 1,
                                       bool loose = false, const char* units = "1") {
  auto line = std::make_shared<RegItemsProducto>();
  line->Code = line->RealCode = code;
  line->Cantidad = Curr(quantity);
  line->CantDescarga = Curr(units);
  line->DepositoUpdateS = warehouse;
  line->VentaDetallada = loose;
  line->DetalleItem = -1;
  return line;
}

TEST(SalesStockTest, TheDocumentCountsUnitsPerKindWarehouseAndVariant) {
  TDocumentLines lines;
  lines.AddLine("a", StockItem("P1", "3", 1, false, "2"));  // a presentation of 2 units
  lines.AddLine("b", StockItem("P1", "5", 1, true));        // loose units
  lines.AddLine("c", StockItem("P1", "4", 2));              // another warehouse
  // A line marked SameNodo is left out of the count; otherwise its 9 units would raise the first
  // total below from 7 to 16.
  auto repeated = StockItem("P1", "9");
  repeated->SameNodo = true;
  lines.AddLine("d", repeated);
  auto variant = StockItem("P1", "1");
  variant->DetalleItem = 3;
  lines.AddLine("e", variant);
  // Asking for variant -1 takes in every variant, so the line with DetalleItem 3 supplies the last
  // unit. Asking for 3, two checks down, finds that line alone.
  EXPECT_EQ(TSalesStock::InsideTheList(lines, "P1", -1, 0, 1), Curr("7"));  // 3 x 2 + 1
  EXPECT_EQ(TSalesStock::InsideTheList(lines, "P1", -1, 1, 1), Curr("5"));
  EXPECT_EQ(TSalesStock::InsideTheList(lines, "P1", 3, 0, 1), Curr("1"));
  EXPECT_EQ(TSalesStock::InsideTheList(lines, "P2", -1, 0, 1), Currency());

  // A part counts only while its composite line is in the document.
  auto composite = StockItem("K1", "1");
  // This key ties a part to its composite line: it must equal the part's RandomTrans.
  composite->RandomPosTran = 77;
  lines.AddLine("k", composite);
  auto part = [](int32_t key, const char* quantity) {
    TNodosCompuestos node;
    node.ProductoOrigen = "K1";
    node.SubProducto = "P1";
    node.RandomTrans = key;
    node.ParteXcantidad = Curr(quantity);
    node.DepOrigenComp = 1;
    return node;
  };
  const std::vector<TNodosCompuestos> parts = {part(77, "2.5"), part(78, "9")};  // 78: its line was removed
  EXPECT_EQ(TSalesStock::InsideCompuesto(parts, lines, "P1", 1), Curr("2.5"));
  EXPECT_EQ(TSalesStock::InsideCompuesto(parts, lines, "P1", 2), Currency());

  // The second amount joins the sum only when the last flag is on: 2, then 2 + 3.
  EXPECT_EQ(TSalesStock::ExistenciaEnOtrasOperaciones(Curr("2"), Curr("3"), true, false), Curr("2"));
  EXPECT_EQ(TSalesStock::ExistenciaEnOtrasOperaciones(Curr("2"), Curr("3"), true, true), Curr("5"));
}

TEST(SalesStockTest, TheQuantityCheckComparesWhatIsLeft) {
  // 5 in stock: a line of 3 passes, a second of 3 finds 2 left.
  TStockCheckInput in;
  in.Kind = 0;
  in.Available = Curr("5");
  in.Quantity = Curr("3");
  TStockCheckResult r = TSalesStock::CheckExistenciaItems(in);
  EXPECT_TRUE(r.Passes);
  // Remaining is what is left before the new quantity: 5 − 3 = 2, too little for 3.
  in.InList = Curr("3");
  r = TSalesStock::CheckExistenciaItems(in);
  EXPECT_FALSE(r.Passes);
  EXPECT_EQ(r.Remaining, Curr("2"));
  // A service keeps no stock.
  in.Kind = 1;
  // The quantity is still 3 against nothing available, so only the kind can make this pass.
  in.Available = in.InList = Currency();
  EXPECT_TRUE(TSalesStock::CheckExistenciaItems(in).Passes);

  // Boxes of 12, 5 loose in stock and 7 loose in the list: one more box.
  in = TStockCheckInput{};
  in.Available = Curr("3");
  in.InList = Curr("1");
  in.LooseInList = Curr("7");
  in.LooseStock = Curr("5");
  in.LooseCapacity = Curr("12");
  in.Quantity = Curr("1");
  // The list needs 7 loose units and 5 are in stock, so the missing 2 open one box: 3 − 1 − 1 = 1
  // box left.
  r = TSalesStock::CheckExistenciaItems(in);
  EXPECT_EQ(r.Remaining, Curr("1"));
  EXPECT_TRUE(r.Passes);
  in.Quantity = Curr("2");
  EXPECT_FALSE(TSalesStock::CheckExistenciaItems(in).Passes);
  // Sold loose from that option: everything in loose units, 5 + 12 x 3 −
  // (7 + 12 x 1) = 22.
  in.OptionLoose = true;
  in.OptionCapacity = Curr("12");
  // Exactly what is left; an equal quantity passes.
  in.Quantity = Curr("22");
  r = TSalesStock::CheckExistenciaItems(in);
  EXPECT_EQ(r.Remaining, Curr("22"));
  EXPECT_TRUE(r.Passes);
  // A presentation of 6 units per sale needs 6 x the quantity.
  in = TStockCheckInput{};
  in.Available = Curr("11");
  in.Quantity = Curr("2");
  in.CantidadPromocion = Curr("6");
  // 2 x 6 = 12 units against 11. Comparing the bare quantity of 2 would let it through.
  EXPECT_FALSE(TSalesStock::CheckExistenciaItems(in).Passes);

  // Boxes are rounded up: 25 loose units open a third box, while 24 fill exactly two. A capacity
  // of zero gives zero rather than a division.
  EXPECT_EQ(TSalesStock::PaquetesExcedidos(Curr("25"), Curr("0"), Curr("12")), Curr("3"));
  EXPECT_EQ(TSalesStock::PaquetesExcedidos(Curr("24"), Curr("0"), Curr("12")), Curr("2"));
  EXPECT_EQ(TSalesStock::PaquetesExcedidos(Curr("24"), Curr("0"), Currency()), Currency());
}

TEST(SalesStockTest, AnInvoiceFromAnOpenDeliveryNoteTestsOnlyTheExcess) {
  RegItemsProducto line;
  line.OrigenStatus = 4;
  line.OrigenTrans = 13;
  line.CantOrigen = Curr("4");
  // The 4 units that came with the open note are not tested again: 6 − 4 = 2. With 3 units the
  // difference would be negative and is held at zero.
  EXPECT_EQ(CantidadAProbar(11, &line, Curr("6")), Curr("2"));
  EXPECT_EQ(CantidadAProbar(11, &line, Curr("3")), Currency());
  // The deduction is for the invoice window (11) and an open source (status 4); with either one
  // changed, the whole quantity is tested.
  EXPECT_EQ(CantidadAProbar(13, &line, Curr("6")), Curr("6"));
  line.OrigenStatus = 1;
  EXPECT_EQ(CantidadAProbar(11, &line, Curr("6")), Curr("6"));
}

TEST(SalesStockTest, TheMinimumStockWarningAndTheTexts) {
  // The limit is inclusive: 10 + 2 = 12 warns and 13 does not. A zero in either of the first two
  // arguments turns the warning off.
  EXPECT_TRUE(TSalesStock::WarningExistencia(Curr("10"), 2, Curr("12")));
  EXPECT_FALSE(TSalesStock::WarningExistencia(Curr("10"), 2, Curr("13")));
  EXPECT_FALSE(TSalesStock::WarningExistencia(Curr("10"), 0, Curr("1")));
  EXPECT_FALSE(TSalesStock::WarningExistencia(Currency(), 2, Curr("1")));
  // The label's closing colon is dropped before it goes into the text. The break is a lone
  // carriage return, which stays even when the warehouse part is left out, as in the next check.
  EXPECT_EQ(AvisoExistenciaVentasText("Existencia:", true, "Principal", Curr("2")),
            "La cantidad supera Existencia Disponible.\rDisponible en Principal: 2");
  EXPECT_EQ(AvisoExistenciaVentasText("Existencia", false, "Principal", Curr("2.5")),
            "La cantidad supera Existencia Disponible.\r");
  EXPECT_EQ(AvisoExistenciaVentasText("Existencia", true, "Principal", Curr("-1.25")),
            "La cantidad supera Existencia Disponible.\rDisponible en Principal: -1.25");
  EXPECT_EQ(ItemSinExistenciaText("Existencia:"), "Item sin Existencia. Transacción no autorizada.");
  // The name is padded with blanks on its left, and they are part of the expected text.
  EXPECT_EQ(NoCumplePoliticasText("Harina"), "El producto <         Harina> no cumple las políticas establecidas.");
}

TEST(SalesStockTest, ALineFromAnEarlierDocumentIsCutToTheStock) {
  RegItemsProducto line;
  line.Cantidad = Curr("10");
  line.CantDescarga = Curr("1");
  TChequeoInput in;
  in.Stock = Curr("6");
  // A cut is still a success: the call returns true and writes 6 into the line. That is why the
  // quantity is put back to 10 before the next cases.
  EXPECT_TRUE(TSalesStock::OkChequeo(line, in));
  EXPECT_EQ(line.Cantidad, Curr("6"));
  line.Cantidad = Curr("10");
  in.Stock = Currency();
  EXPECT_FALSE(TSalesStock::OkChequeo(line, in));
  line.Cantidad = Curr("10");
  // The stock is still zero, but with negatives allowed the line is neither refused nor cut.
  in.NegativeAllowed = true;
  EXPECT_TRUE(TSalesStock::OkChequeo(line, in));
  EXPECT_EQ(line.Cantidad, Curr("10"));
  // A presentation of 6 units, 15 units left: 2.5 presentations.
  in = TChequeoInput{};
  in.Stock = Curr("15");
  line.CantDescarga = Curr("6");
  // The line still asks for 10 presentations, or 60 units; 15 ÷ 6 = 2.5, and the fraction is kept.
  EXPECT_TRUE(TSalesStock::OkChequeo(line, in));
  EXPECT_EQ(line.Cantidad, Curr("2.5"));
  // Sold loose from boxes of 12: 2 boxes and 3 loose, 20 loose in the list.
  line = RegItemsProducto{};
  line.Cantidad = Curr("10");
  line.CantDescarga = Curr("1");
  line.VentaDetallada = true;
  line.Capacity = Curr("12");
  in = TChequeoInput{};
  in.Stock = Curr("2");
  in.LooseStock = Curr("3");
  in.LooseInList = Curr("20");
  // The boxes are turned into loose units first: 2 x 12 + 3 = 27.
  EXPECT_TRUE(TSalesStock::OkChequeo(line, in));
  EXPECT_EQ(line.Cantidad, Curr("7"));  // 27 − 20
}

TEST(SalesStockTest, ConsumedSourceLinesByWindowAndSource) {
  struct Case {
    int32_t window, source;
    bool consumed, answer, partial;
  };
  // The return value and the consumed flag are separate answers: a delivery note (13) taken into
  // window 11 or 12 answers true without being marked consumed. Partial is false only in the two
  // rows whose source is a quote (9).
  const Case cases[] = {
      {11, 9, true, true, false},   {11, 10, true, true, true},  {13, 14, true, true, true},
      {11, 13, false, true, true},  {12, 13, false, true, true}, {10, 9, true, true, false},
      {10, 13, false, false, true}, {9, 10, false, false, true},
  };
  for (const Case& c : cases) {
    RegItemsProducto line;
    line.DocumentoOrigen = "00000012";
    line.OrigenStatus = 4;
    line.OrigenTrans = c.source;
    bool consumed = false, partial = false;
    EXPECT_EQ(TSalesStock::IsOrdenCompra(c.window, line, true, consumed, partial), c.answer) << c.window << "/" << c.source;
    EXPECT_EQ(consumed, c.consumed) << c.window << "/" << c.source;
    EXPECT_EQ(partial, c.partial) << c.window << "/" << c.source;
  }
  RegItemsProducto closed;
  closed.DocumentoOrigen = "00000012";
  closed.OrigenStatus = 1;
  closed.OrigenTrans = 9;
  // Both start as true, so the false checked below for partial must have been written by the call,
  // even though the source is closed.
  bool consumed = true, partial = true;
  EXPECT_FALSE(TSalesStock::IsOrdenCompra(11, closed, false, consumed, partial));
  EXPECT_FALSE(partial);
}

TEST(SalesStockTest, ProductsOutsideTheEntryRowFollowTheSaleRules) {
  TInclusionInput in;
  in.PorDeposito = true;
  in.WarehouseFieldVisible = true;
  in.Kind = 0;
  in.Available = Curr("5");
  in.InList = Curr("2");
  in.Quantity = Curr("3");
  in.CantDescarga = Curr("1");
  // 2 in the list plus 3 wanted use up the 5 exactly and pass; 4 would make 6.
  EXPECT_TRUE(TSalesStock::PuedeIncluirElProducto(in));
  in.Quantity = Curr("4");
  EXPECT_FALSE(TSalesStock::PuedeIncluirElProducto(in));
  in.AllowNegative = true;
  EXPECT_TRUE(TSalesStock::PuedeIncluirElProducto(in));
  // Negative stock is still allowed here, so the refusal can only come from the hidden warehouse
  // field.
  in.WarehouseFieldVisible = false;  // the warehouse rule comes first
  EXPECT_FALSE(TSalesStock::PuedeIncluirElProducto(in));
  in = TInclusionInput{};
  in.ProductosSinDeposito = true;
  in.Kind = 5;
  EXPECT_FALSE(TSalesStock::PuedeIncluirElProducto(in));  // not a sellable kind
  in.Kind = 1;
  EXPECT_TRUE(TSalesStock::PuedeIncluirElProducto(in));
  // Kind 1 has just passed with the same input, so the refusal comes from these two fields.
  in.StatusP = true;
  in.Active = false;
  EXPECT_FALSE(TSalesStock::PuedeIncluirElProducto(in));
  // A composite: every stock-keeping part must be there.
  in = TInclusionInput{};
  in.ProductosSinDeposito = true;
  in.Kind = 2;
  // Each part gives its stock, the amount in the list and the amount needed. The first has just
  // enough, 4 − 1 = 3; the second has 2 for 3, and one short part refuses the whole composite.
  in.Partes = {{Curr("4"), Curr("1"), Curr("3")}, {Curr("2"), Curr("0"), Curr("3")}};
  EXPECT_FALSE(TSalesStock::PuedeIncluirElProducto(in));
  in.Partes.pop_back();
  EXPECT_TRUE(TSalesStock::PuedeIncluirElProducto(in));
  // Loose units: (5 − 2) x 12 + 4 − 10 = 30 loose units.
  in = TInclusionInput{};
  in.ProductosSinDeposito = true;
  in.LineLoose = true;
  in.Capacity = Curr("12");
  in.Available = Curr("5");
  in.InList = Curr("2");
  in.LooseStock = Curr("4");
  in.LooseInList = Curr("10");
  in.CantDescarga = Curr("1");
  // Exactly the limit, which passes; one more unit is refused.
  in.Quantity = Curr("30");
  EXPECT_TRUE(TSalesStock::PuedeIncluirElProducto(in));
  in.Quantity = Curr("31");
  EXPECT_FALSE(TSalesStock::PuedeIncluirElProducto(in));
}

}  // namespace
